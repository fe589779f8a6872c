// The observation file reader: keywords, measurement lines, observers, publications, selection
// and the object list on the console.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "palvenor/measurements/object_settings.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"
#include "palvenor/io/text_lines.h"

namespace {

// Used to build the expected angles: right ascension and declination are held in radians.
constexpr double kPi = 3.14159265358979323846;
// One second as a fraction of a day. Times in the store are day counts, so a shift in seconds is
// multiplied by this before it is compared.
constexpr double kSecond = 1.0 / 86400.0;

// Holds just what a reading returns and prints. The tests look up everything else in the run-wide
// records (objectInfo, observationStore, observerTable, publicationTable, runOptions), which hold
// the latest reading until the next ReadText clears them.
struct ReadResult {
  ReadOutcome outcome;
  std::string console;  // CP437
};

// Reads `text` as an observation file with fresh run-wide records.
ReadResult ReadText(const std::string& text, int32_t selected, const std::string& selector = "") {
  // The reset comes before the options are set, so the reader sees the selection of this call.
  // Toggling keywords such as COU also depend on it: a value left by an earlier case would come
  // out inverted.
  ResetRunRecords();
  CreateObservationStore(observationStore);
  runOptions.selectedNumber = selected;
  runOptions.selectorText = selector;
  ConsoleCaptureBegin();
  // The outcome goes into a local first because the capture may end only once the reading is over;
  // ending it also yields the text.
  const ReadOutcome outcome = ReadObservationText(text);
  return {outcome, ConsoleCaptureEnd()};
}

// The last line gets a line end as well. An empty list gives an empty text, which the object list
// test uses as a file without objects.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A measurement line in the columns of the file: symbol 1-2, packet 3-4, date 6-20 (written from
// column 6), flag 21, magnitude 23-28, error 30-34, reduction 36-41.
std::string Measurement(int symbol, int packet, const char* date, char flag = ' ',
                        const char* magnitude = "14.500", const char* error = "0.010",
                        const char* reduction = " 0.000") {
  // The format below fills 2+2+1+15+1+1+6+1+5+1+6 = 41 characters, so 64 leaves room to spare.
  char line[64];
  // The widths are minimums. A date longer than 15 characters would push the flag, magnitude,
  // error and reduction out of their columns, so callers keep to 15, as "20010332:120000" does.
  std::snprintf(line, sizeof line, "%2d%2d %-15s%c %6s %5s %6s", symbol, packet, date, flag,
                magnitude, error, reduction);
  return line;
}

// The single object "Test" with `lines`, selected by number.
ReadResult ReadObject(const std::vector<std::string>& lines) {
  // NOM has to come first: with a selection by number, setting and measurement lines ahead of the
  // first object are skipped. A second NOM in `lines` starts object 2, whose lines are then not
  // stored.
  std::vector<std::string> all = {"NOM Test"};
  all.insert(all.end(), lines.begin(), lines.end());
  return ReadText(Lines(all), 1);
}

// Entries count from 1 to observationStore.count. Tests that depend on the count assert it first,
// so that they don't look at entries that were not filled.
const Observation& Stored(int k) { return observationStore.observation[k]; }

}  // namespace

// ---- Keyword lines ---------------------------------------------------------------------------

TEST(ReadObservationFile, EachKeywordSetsItsField) {
  // The lines of a case follow "NOM Test", and `check` looks at the run-wide records afterwards. A
  // lambda that needs longText captures it by reference, so longText is declared before the table
  // and outlives it.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::function<void()> check;
  };
  // Longer than each limit tested with it: 25 characters for ANO, 51 for TRV and 127 for COM.
  const std::string longText(140, 'x');
  // ASC 12.3045 packs 12 h 30 min 45 s: 12 + 30/60 + 45/3600 = 12.5125 hours, times pi/12. DEC
  // packs degrees, minutes and seconds the same way, and its sign covers the whole sum, not the
  // degrees alone. EPO takes a day count or a calendar date: 15 March 2001 begins at 2451983.5, so
  // 20010315.5 is 2451984.0. H0Z, PMA, COU and SSP toggle, hence the cases that give them twice.
  const Case cases[] = {
      {"name and alias", {}, [] {
         // With no NOC line the alias takes the NOM name.
         EXPECT_EQ(objectInfo.name, "Test");
         EXPECT_EQ(objectInfo.alias, "Test");
       }},
      {"ANO", {"ANO Autre nom"}, [] { EXPECT_EQ(objectInfo.replacementName, "Autre nom"); }},
      {"ANO cut to 25", {"ANO " + longText},
       [&] { EXPECT_EQ(objectInfo.replacementName, longText.substr(0, 25)); }},
      {"NOC", {"NOC (433) Eros"}, [] { EXPECT_EQ(objectInfo.alias, "(433) Eros"); }},
      {"FIS columns 5-10", {"FIS eros01xyz"}, [] { EXPECT_EQ(objectInfo.outputName, "eros01"); }},
      {"FIS first counts", {"FIS first", "FIS second"},
       [] { EXPECT_EQ(objectInfo.outputName, "first"); }},
      {"FIS made safe", {"FIS ../a b"}, [] { EXPECT_EQ(objectInfo.outputName, ".._a_b"); }},
      {"FIS keeps + - _ .", {"FIS A+b-_."}, [] { EXPECT_EQ(objectInfo.outputName, "A+b-_."); }},
      {"ASC", {"ASC 12.3045"},
       [] { EXPECT_NEAR(objectInfo.rightAscension, 12.5125 * kPi / 12, 1e-14); }},
      {"DEC", {"DEC -12.3010"},
       [] { EXPECT_NEAR(objectInfo.declination, -(12 + 30 / 60.0 + 10 / 3600.0) * kPi / 180, 1e-14); }},
      {"EPO as a Julian day", {"EPO 2451984.0"}, [] { EXPECT_EQ(objectInfo.epoch, 2451984.0); }},
      {"EPO as a date", {"EPO 20010315.5"}, [] { EXPECT_EQ(objectInfo.epoch, 2451984.0); }},
      {"EPO as a date with hours", {"EPO 20010315.75"}, [] { EXPECT_EQ(objectInfo.epoch, 2451984.25); }},
      {"DER", {"DER 3"}, [] { EXPECT_EQ(objectInfo.searchDegree, 3); }},
      {"DER with a point", {"DER 2.0"}, [] { EXPECT_EQ(objectInfo.searchDegree, 0); }},
      {"DEA", {"DEA 5"}, [] { EXPECT_EQ(objectInfo.fitDegree, 5); }},
      {"defaults", {}, [] {
         // These values hold for an object whose lines set nothing. Period and epoch 0 mean that
         // none was given, which is why an unreadable "PER h" is expected to give 0 as well.
         EXPECT_EQ(objectInfo.searchDegree, 1);
         EXPECT_EQ(objectInfo.fitDegree, 2);
         EXPECT_EQ(objectInfo.bisector, -101);
         EXPECT_EQ(objectInfo.fluxExponent, 1.0);
         EXPECT_EQ(objectInfo.period, 0);
         EXPECT_EQ(objectInfo.epoch, 0);
         // VER exchanges the first four letters and leaves xyz. A digit without a set of its own,
         // such as 7, brings this default back even after a VER 5.
         EXPECT_EQ(plotLetterSet, "abcdxyz");
       }},
      {"PER in days", {"PER 0.2291"}, [] { EXPECT_EQ(objectInfo.period, 0.2291); }},
      {"PER in hours", {"PER 5.5h"}, [] { EXPECT_DOUBLE_EQ(objectInfo.period, 5.5 / 24); }},
      {"PER in hours, upper case", {"PER 6H"}, [] { EXPECT_DOUBLE_EQ(objectInfo.period, 0.25); }},
      {"PER h alone is no period", {"PER h"}, [] { EXPECT_EQ(objectInfo.period, 0); }},
      {"H0Z", {"H0Z"}, [] { EXPECT_TRUE(objectInfo.noFundamental); }},
      {"H0Z twice", {"H0Z", "h0z"}, [] { EXPECT_FALSE(objectInfo.noFundamental); }},
      {"POP", {"POP"}, [] { EXPECT_TRUE(objectInfo.keepPeriod); }},
      {"PMA", {"PMA"}, [] { EXPECT_TRUE(objectInfo.manualOnly); }},
      {"PMA twice", {"PMA", "PMA"}, [] { EXPECT_FALSE(objectInfo.manualOnly); }},
      {"COU", {"COU"}, [] { EXPECT_TRUE(runOptions.colour); }},
      {"COU twice", {"COU", "COU"}, [] { EXPECT_FALSE(runOptions.colour); }},
      {"EXP", {"EXP 2.5"}, [] { EXPECT_EQ(objectInfo.fluxExponent, 2.5); }},
      {"EXP 0", {"EXP 0"}, [] { EXPECT_EQ(objectInfo.fluxExponent, 1.0); }},
      {"COM", {"COM Forme allong\x82" "e", "COM " + longText}, [&] {
         // The literal is split after \x82 because a hex escape takes as many hex digits as
         // follow, and the "e" would become part of it.
         EXPECT_EQ(objectInfo.comments[1], "Forme allong\x82" "e");
         EXPECT_EQ(objectInfo.comments[2], longText.substr(0, 127));
         EXPECT_EQ(objectInfo.comments[3], "");
       }},
      {"ninth COM", {"COM 1", "COM 2", "COM 3", "COM 4", "COM 5", "COM 6", "COM 7", "COM 8", "COM 9"},
       [] {
         // Comments fill entries 1 to 8 in order. A ninth is dropped and overwrites neither the
         // first nor the last.
         EXPECT_EQ(objectInfo.comments[1], "1");
         EXPECT_EQ(objectInfo.comments[8], "8");
       }},
      {"REM", {"REM Provisoire"}, [] { EXPECT_EQ(objectInfo.remark, "Provisoire"); }},
      {"TRV cut to 51", {"TRV " + longText},
       [&] { EXPECT_EQ(objectInfo.discoveryCredit, longText.substr(0, 51)); }},
      {"CAL", {"CAL 2"}, [] { EXPECT_EQ(objectInfo.callStatus, "2"); }},
      {"VER 2", {"VER 2"}, [] { EXPECT_EQ(plotLetterSet, "efghxyz"); }},
      {"VER 3", {"VER 3"}, [] { EXPECT_EQ(plotLetterSet, "ijklxyz"); }},
      {"VER 4", {"VER 4"}, [] { EXPECT_EQ(plotLetterSet, "mnopxyz"); }},
      {"VER 5", {"VER 5"}, [] { EXPECT_EQ(plotLetterSet, "qrstxyz"); }},
      {"VER other", {"VER 5", "VER 7"}, [] { EXPECT_EQ(plotLetterSet, "abcdxyz"); }},
      {"VER column 5 only", {"VER 23"}, [] { EXPECT_EQ(plotLetterSet, "efghxyz"); }},
      {"CAT", {"CAT 3"}, [] { EXPECT_EQ(objectInfo.category, 3); }},
      {"CAT low byte", {"CAT 258"}, [] { EXPECT_EQ(objectInfo.category, 2); }},
      {"BIS", {"BIS 45.5"}, [] { EXPECT_EQ(objectInfo.bisector, 45.5); }},
      {"lower-case keyword", {"rem petit"}, [] { EXPECT_EQ(objectInfo.remark, "petit"); }},
      {"UTM 0 stops storing", {"UTM 0", Measurement(1, 1, "2451984.5")},
       [] { EXPECT_EQ(observationStore.count, 0); }},
      {"UTM 1 stores again", {"UTM 0", Measurement(1, 1, "2451984.5"), "UTM 1", Measurement(1, 1, "2451985.5")},
       [] {
         // The line under UTM 0 is lost for good, so the one read after UTM 1 becomes entry 1.
         ASSERT_EQ(observationStore.count, 1);
         EXPECT_EQ(Stored(1).time, 2451985.5);
       }},
      {"MES resets UTM", {"UTM 0", "MES Anne", Measurement(1, 1, "2451984.5")},
       [] { EXPECT_EQ(observationStore.count, 1); }},
      {"COT on a calendar date", {"COT 0.5", Measurement(1, 1, "20010315.00000")},
       [] { EXPECT_EQ(Stored(1).time, 2451983.5 + 0.5); }},
      {"COT not on a Julian day", {"COT 0.5", Measurement(1, 1, "2451984.25")},
       [] { EXPECT_EQ(Stored(1).time, 2451984.25); }},
      {"NOM resets COT", {"COT 0.5", "NOM Autre", Measurement(1, 1, "20010315.00000")},
       [] { EXPECT_EQ(observationStore.count, 0); }},
      {"SSP lowers the flag", {"SSP", Measurement(1, 1, "2451984.5", 'T')},
       [] { EXPECT_EQ(Stored(1).flag, 't'); }},
      {"SSP twice", {"SSP", "SSP", Measurement(1, 1, "2451984.5", 'T')},
       [] { EXPECT_EQ(Stored(1).flag, 'T'); }},
      {"SSP leaves t", {Measurement(1, 1, "2451984.5", 't')},
       [] { EXPECT_EQ(Stored(1).flag, 't'); }},
      {"MES resets SSP", {"SSP", "MES Anne", Measurement(1, 1, "2451984.5", 'X')},
       [] { EXPECT_EQ(Stored(1).flag, 'X'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from cleared records, so the order of the table does not matter and a
    // toggle always starts from its default.
    ReadObject(c.lines);
    c.check();
  }
}

// ---- Measurement lines -----------------------------------------------------------------------

TEST(ReadObservationFile, MeasurementColumns) {
  //           1234567890123456789012345678901234567890
  ReadObject({" 3 7 20010315.12345 T 14.654 0.015 -0.123",
              "12 2 2451984.12345  X  9.5           0.5",
              " 1 1 20010315:213045  15.000",
              " 0 1 2451984.5        14.000",
              "xx 1 2451984.5        14.000",
              "",
              "ZZZ unknown keyword"});
  // Symbol 0, a symbol that is not a number, an empty line and an unknown keyword store nothing
  // and do not stop the reading.
  ASSERT_EQ(observationStore.count, 3);
  const Observation& a = Stored(1);
  EXPECT_EQ(a.symbol, 3);
  EXPECT_EQ(a.packetKey, 7);
  // A calendar day begins at .5 of the day count, so the decimals of the date are added to
  // 2451983.5. The tolerance of 1e-9 day is about two steps of a double of this size.
  EXPECT_NEAR(a.time, 2451983.5 + 0.12345, 1e-9);
  EXPECT_EQ(a.flag, 'T');
  // Compared with float literals: the double 14.654 differs from its single-precision value, and
  // an exact comparison with it would fail.
  EXPECT_EQ(a.magnitude, 14.654f);
  EXPECT_EQ(a.sigma, 0.015f);
  EXPECT_EQ(a.reduction, -0.123f);
  const Observation& b = Stored(2);
  EXPECT_EQ(b.symbol, 12);
  EXPECT_EQ(b.packetKey, 2);
  // A day count is taken as written, with no calendar arithmetic, so it can be compared exactly.
  EXPECT_EQ(b.time, 2451984.12345);
  EXPECT_EQ(b.flag, 'X');
  EXPECT_EQ(b.magnitude, 9.5f);
  EXPECT_EQ(b.sigma, 0.02f);  // blank error
  EXPECT_EQ(b.reduction, 0.5f);
  const Observation& c = Stored(3);
  // After a colon the time is hhmmss: 213045 is 75600 + 1800 + 45 = 77445 seconds of the day.
  EXPECT_NEAR(c.time, 2451983.5 + (21 * 3600 + 30 * 60 + 45) * kSecond, 1e-9);
  EXPECT_EQ(c.flag, ' ');
  EXPECT_EQ(c.sigma, 0.02f);
}

// FSI attaches to the symbol and packet of the first measurement after it and ends as soon as
// either changes. Going back to the first packet does not revive it, so the fourth line keeps its
// plain 0.010 although it matches the first.
TEST(ReadObservationFile, ErrorFactorFollowsSymbolAndPacket) {
  ReadObject({"FSI 2", Measurement(1, 1, "2451984.1", ' ', "14.000", "0.010"),
              Measurement(1, 1, "2451984.2", ' ', "14.000", "0.010"),
              Measurement(1, 2, "2451984.3", ' ', "14.000", "0.010"),
              Measurement(1, 1, "2451984.4", ' ', "14.000", "0.010")});
  ASSERT_EQ(observationStore.count, 4);
  EXPECT_EQ(Stored(1).sigma, 0.02f);
  EXPECT_EQ(Stored(2).sigma, 0.02f);
  EXPECT_EQ(Stored(3).sigma, 0.01f);
  EXPECT_EQ(Stored(4).sigma, 0.01f);
}

TEST(ReadObservationFile, ErrorFactorAppliesToTheDefaultError) {
  // An error of 0.000 counts as not given and becomes 0.02 before the factor is applied: 3 x 0.02
  // = 0.06. With the two steps the other way round the result would stay 0.02.
  ReadObject({"FSI 3", Measurement(2, 1, "2451984.1", ' ', "14.000", "0.000"), "MES Anne",
              Measurement(2, 1, "2451984.2", ' ', "14.000", "0.000")});
  ASSERT_EQ(observationStore.count, 2);
  // The product may be rounded in its last bits, so this comparison allows for that, while the
  // plain default below is compared exactly.
  EXPECT_FLOAT_EQ(Stored(1).sigma, 0.06f);
  EXPECT_EQ(Stored(2).sigma, 0.02f);  // MES ends the factor
}

TEST(ReadObservationFile, ExposureTiming) {
  ReadObject({Measurement(1, 1, "20010315.50000"), Measurement(1, 1, "2451984.25"),
              "POS +1 30", Measurement(1, 1, "20010315.50000"), Measurement(1, 1, "2451984.25"),
              "POS -1 30", "POS -1 30", Measurement(1, 1, "20010315.50000"),
              "COT 1", "POS 0", Measurement(1, 1, "20010315.50000"),
              "POS x 30", Measurement(1, 1, "20010315:120000")});
  ASSERT_EQ(observationStore.count, 7);
  EXPECT_EQ(Stored(1).time, 2451984.0);
  EXPECT_EQ(Stored(2).time, 2451984.25);
  EXPECT_NEAR(Stored(3).time, 2451984.0 - 15 * kSecond, 1e-9);  // 15 seconds earlier
  EXPECT_EQ(Stored(4).time, 2451984.25);                        // a Julian day is not moved
  EXPECT_NEAR(Stored(5).time, 2451984.0 + 15 * kSecond, 1e-9);  // -15 + 15 + 15 seconds
  EXPECT_EQ(Stored(6).time, 2451984.0);                         // POS 0 clears COT too
  EXPECT_EQ(Stored(7).time, 2451984.0);
}

TEST(ReadObservationFile, The769thMeasurementIsIgnored) {
  std::vector<std::string> lines;
  // Each line has its own day, 2451000 + k, so the times show which lines were kept: entry k must
  // hold line k.
  for (int k = 1; k <= kStoreCapacity + 1; ++k) {
    lines.push_back(Measurement(1, 1, std::to_string(2451000 + k).c_str()));
  }
  const ReadResult result = ReadObject(lines);
  // A full store is no failure. The extra line is dropped and the outcome stays the ordinary one.
  EXPECT_EQ(result.outcome, ReadOutcome::kRead);
  ASSERT_EQ(observationStore.count, kStoreCapacity);
  EXPECT_EQ(Stored(1).time, 2451001);
  EXPECT_EQ(Stored(kStoreCapacity).time, 2451000 + kStoreCapacity);
}

// Dates outside the years 1 to 9999 or that no calendar has: the line is not read, and it is
// named after the list of objects.
TEST(ReadObservationFile, ImpossibleDatesAreRefusedAndNamed) {
  // This date is sound, so a case that refuses it does so because of the lines ahead of it, as
  // with COT 1e9.
  const std::string good = Measurement(1, 1, "20010315.50000");
  // `stored` is 1 if the closing `good` line is kept and 0 if the last line is itself the refused
  // one. `epoch` is what EPO must leave behind, 0 when no sound EPO came before.
  struct Case { const char* what; std::vector<std::string> lines; int stored; double epoch; };
  const Case cases[] = {
      {"year 0001, read as a Julian day", {Measurement(1, 1, "00010315.50000")}, 0, 0},
      {"Julian day 0 of an unreadable date", {Measurement(1, 1, "2001 3 15.5")}, 0, 0},
      {"beyond 9999-12-31", {Measurement(1, 1, "5373484.5")}, 0, 0},
      {"month 13", {Measurement(1, 1, "20011301.50000")}, 0, 0},
      {"February 30th", {Measurement(1, 1, "20010230.50000")}, 0, 0},
      {"a day skipped in 1582", {Measurement(1, 1, "15821010.50000")}, 0, 0},
      {"day 32 with hours", {Measurement(1, 1, "20010332:120000")}, 0, 0},
      {"a time offset beyond the calendar", {"COT 1e9", good}, 0, 0},
      {"EPO 99999999", {"EPO 99999999", good}, 1, 0},
      {"EPO of a February 30th", {"EPO 20010230.5", good}, 1, 0},
      {"EPO of a negative day", {"EPO -3", good}, 1, 0},
      {"a refused EPO keeps the one before", {"EPO 2451984.0", "EPO 99999999", good}, 1, 2451984.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = c.lines;
    // A day count is put first. It is stored whatever the case does, which shows that a refused
    // line leaves earlier measurements alone, hence the 1 in the expected count.
    lines.insert(lines.begin(), Measurement(1, 1, "2451984.25"));
    const ReadResult result = ReadObject(lines);
    EXPECT_EQ(observationStore.count, 1 + c.stored);
    EXPECT_EQ(objectInfo.epoch, c.epoch);
    // Finds the line that must be named: the last one if nothing is stored after it, else the one
    // before `good`. For the final case, 3 - 1 - 1 = 1 gives "EPO 99999999".
    const std::string& refused = c.lines[c.lines.size() - 1 - c.stored];
    // The list pads "Test" to 21 characters, hence 17 blanks. The refused line is repeated as it
    // stood in the file, with the columns unchanged.
    EXPECT_EQ(result.console, "  1 Test" + std::string(17, ' ') + "\n" +
                                  "Date impossible, ligne ignor\x82" "e: " + refused + "\n");
  }
  // Sound dates are read without a word: the first day (a Julian day: a calendar date below
  // 1000-01-01 reads as one), the last, a leap day, EPO 0.
  const ReadResult result = ReadObject({Measurement(1, 1, "1721423.5"), Measurement(1, 1, "99991231.99999"),
                                        Measurement(1, 1, "20240229:235959"), "EPO 0", "EPO 20010315.5"});
  // The three measurements count; the EPO lines store none. EPO 0 is accepted silently and then
  // replaced by the later date.
  EXPECT_EQ(observationStore.count, 3);
  EXPECT_EQ(objectInfo.epoch, 2451984.0);
  EXPECT_EQ(result.console, "  1 Test" + std::string(17, ' ') + "\n");
}

TEST(ReadObservationFile, ImpossibleDatesBeyondTheTenthAreCounted) {
  std::vector<std::string> lines;
  // Gives month 13 with days 11 to 23, so 13 lines are refused, each with its own text.
  for (int k = 1; k <= 13; ++k) lines.push_back(Measurement(1, 1, ("200113" + std::to_string(10 + k) + ".5").c_str()));
  lines.push_back(Measurement(1, 1, "2451984.25"));
  const ReadResult result = ReadObject(lines);
  EXPECT_EQ(observationStore.count, 1);
  const std::string named = "Date impossible, ligne ignor\x82" "e: ";
  // lines[9] is the tenth refused line. The summary must follow it directly and count the rest, 13
  // - 10 = 3. The leading line break ties the message to the start of a line.
  EXPECT_NE(result.console.find("\n" + named + lines[9] + "\nDates impossibles: 3 autres lignes ignor\x82" "es\n"),
            std::string::npos)
      << result.console;
  std::size_t count = 0;
  // Counts the messages by searching on from one character past each hit. The summary begins with
  // "Dates", so it does not match and the total stays 10.
  for (std::size_t at = result.console.find(named); at != std::string::npos; at = result.console.find(named, at + 1)) ++count;
  EXPECT_EQ(count, 10u);
  // Without a selected object the lines ahead of the first object are nobody's: not named.
  EXPECT_EQ(ReadText(Lines({lines[0], "NOM Test"}), 0).console, "  1 Test" + std::string(17, ' ') + "\n");
}

// ---- Observers -------------------------------------------------------------------------------

TEST(ReadObservationFile, ObserversAndTheirSymbols) {
  // A symbol belongs to the first observer who uses it. Symbol 1 stays with entry 1 although it is
  // used again under "Paul ". Symbols 4 and 5 are met before any MES line, which claims nothing,
  // so symbol 4 can still be taken later.
  ReadObject({Measurement(4, 1, "2451984.1"), Measurement(5, 1, "2451984.1"), "MES H\x82l\x8Ane", Measurement(1, 1, "2451984.2"),
              "MES Paul ", Measurement(2, 1, "2451984.3"), Measurement(1, 1, "2451984.3"),
              "MES H\x82l\x8Ane", Measurement(3, 1, "2451984.4"), Measurement(4, 1, "2451984.5"),
              "MES Paul", Measurement(20, 1, "2451984.6")});
  // Naming the first observer a second time finds entry 1 again and adds no new one, so three
  // different names give three entries.
  EXPECT_EQ(observerTable.count, 3);
  EXPECT_EQ(observerTable.names[1], "H\x82l\x8Ane");
  EXPECT_EQ(observerTable.names[2], "Paul ");  // blanks count
  EXPECT_EQ(observerTable.names[3], "Paul");
  EXPECT_EQ(observerTable.current, 3);
  EXPECT_EQ(observerTable.symbolObserver[1], 1);
  EXPECT_EQ(observerTable.symbolObserver[2], 2);
  EXPECT_EQ(observerTable.symbolObserver[3], 1);
  EXPECT_EQ(observerTable.symbolObserver[4], 1);  // still free when the first observer used it
  EXPECT_EQ(observerTable.symbolObserver[5], 0);  // only met before any MES line
  // All eight measurements are kept, including the two that have no observer.
  EXPECT_EQ(observationStore.count, 8);
  EXPECT_EQ(Stored(8).symbol, 20);
}

TEST(ReadObservationFile, TheSixteenthObserverJoinsOtherPeople) {
  std::vector<std::string> lines;
  // The table holds 15 names. The sixteenth turns entry 15 into the collective one, and the name
  // that stood there is lost. "Observateur 15" is therefore not found afterwards and falls into
  // the collective entry, while "Observateur 3" still has its own.
  for (int k = 1; k <= 16; ++k) lines.push_back("MES Observateur " + std::to_string(k));
  lines.push_back("MES Observateur 15");
  lines.push_back("MES Observateur 3");
  ReadObject(lines);
  EXPECT_EQ(observerTable.count, 15);
  EXPECT_EQ(observerTable.names[14], "Observateur 14");
  EXPECT_EQ(observerTable.names[15], "Autres personnes");
  EXPECT_EQ(observerTable.current, 3);
  ReadObject({"MES A", "MES B", "MES C", "MES D", "MES E", "MES F", "MES G", "MES H", "MES I",
              "MES J", "MES K", "MES L", "MES M", "MES N", "MES O", "MES P", "MES A", "MES O"});
  EXPECT_EQ(observerTable.current, 15);  // O, formerly entry 15, is one of the others now
  EXPECT_EQ(observerTable.names[15], "Autres personnes");
}

TEST(ReadObservationFile, ObserverNamesAreCutTo50) {
  // Both names agree in their first 50 characters. They share one entry only if the name is cut
  // before it is looked up; cutting it on storing alone would give two.
  const std::string name(60, 'n');
  ReadObject({"MES " + name, "MES " + name.substr(0, 50)});
  EXPECT_EQ(observerTable.count, 1);
  EXPECT_EQ(observerTable.names[1], name.substr(0, 50));
}

// ---- Publications ----------------------------------------------------------------------------

TEST(ReadObservationFile, PublicationsAndCitations) {
  // PUB defines a publication ahead of the first object and cites one inside an object. The
  // definitions are read even though the object is selected by number. Number 0 takes no entry, so
  // publication 2 lands in entry 2. In "PUB 123 9 1 x 2" the 9 and the x match nothing and are
  // passed over.
  ReadText(Lines({"PUB 1 Bulletin, n\xF8 12", "PUB 0 ignored", "PUB 2  Minor Planet Bulletin",
                  "PUB 1234 Long number", "NOM Test", "PUB 123 9 1 x 2", "NOM Other", "PUB 2"}),
           1);
  const PublicationTable& p = publicationTable;
  EXPECT_EQ(p.entry[1].number, 1);
  EXPECT_EQ(p.entry[1].text, "Bulletin, n\xF8 12");
  EXPECT_EQ(p.entry[2].number, 2);
  // One blank goes with the number word, and the second stays at the head of the text.
  EXPECT_EQ(p.entry[2].text, " Minor Planet Bulletin");
  EXPECT_EQ(p.entry[3].number, 123);  // the number word is cut to 3 characters
  EXPECT_EQ(p.entry[3].text, "Long number");
  EXPECT_EQ(p.entry[4].number, 0);
  EXPECT_TRUE(p.entry[1].cited);
  EXPECT_FALSE(p.entry[2].cited);  // fifth word, and the other object's line
  EXPECT_TRUE(p.entry[3].cited);
}

TEST(ReadObservationFile, AFifthPublicationStopsTheRun) {
  // There is room for four publications. The fifth ends the reading before the object list is
  // printed, so the message is the whole console output.
  const ReadResult result =
      ReadText(Lines({"PUB 1 a", "PUB 2 b", "PUB 3 c", "PUB 4 d", "PUB 5 e", "NOM Test"}), 1);
  EXPECT_EQ(result.outcome, ReadOutcome::kStopRun);
  EXPECT_EQ(result.console, "Pas assez de r\x82" "f\x82" "rences\n");
}

// ---- Selection and the object list -----------------------------------------------------------

TEST(ReadObservationFile, ObjectListLayout) {
  // Names are padded to 21 characters, so a one-letter name takes 20 blanks. The third name of a
  // row gets a line end instead of padding, and one more line end closes the list. A full last row
  // is thus followed by an empty line, and a file without objects prints a bare line end.
  const std::string pad20(20, ' ');
  struct Case { std::vector<std::string> names; std::string want; };
  const Case cases[] = {
      {{"A"}, "  1 A" + pad20 + "\n"},
      {{"A", "B", "C"}, "  1 A" + pad20 + "  2 B" + pad20 + "  3 C\n\n"},
      {{"A", "B", "C", "D"}, "  1 A" + pad20 + "  2 B" + pad20 + "  3 C\n  4 D" + pad20 + "\n"},
      {{"123456789012345678901234"}, "  1 123456789012345678901\n"},  // cut to 21
      {{}, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.size());
    std::vector<std::string> lines;
    for (const std::string& name : c.names) lines.push_back("NOM " + name);
    const ReadResult result = ReadText(Lines(lines), 0);
    EXPECT_EQ(result.console, c.want);
    // Listing the objects without a selector selects none of them.
    EXPECT_EQ(runOptions.selectedNumber, 0);
  }
}

TEST(ReadObservationFile, SelectionByNameAndByNumber) {
  // PER stands ahead of the first object to show whether such lines are handled: the period is 0.5
  // if they are and 0.0 if they are skipped.
  const std::string file = Lines({"PER 0.5", "NOM 433 Eros", Measurement(1, 1, "2451984.1"),
                                  "NOM 1 C\x82r\x8As", Measurement(1, 1, "2451984.2"),
                                  Measurement(1, 1, "2451984.3"), "NOM 2 Ceres bis",
                                  Measurement(1, 1, "2451984.4")});
  // `number` and `selector` go in; the other members are the state expected afterwards. The
  // objects hold one, two and one measurements.
  struct Case { int32_t number; const char* selector; int32_t selected; int count;
                double period; const char* name; };
  const Case cases[] = {
      {0, "CERES", 2, 2, 0.5, "1 C\x82r\x8As"},    // accents fold; first match wins; lines
                                                  // ahead of the first object count
      {0, "EROS", 1, 1, 0.5, "433 Eros"},
      {0, "0", 0, 0, 0.5, ""},                    // no name holds the digit 0
      {0, "VESTA", 0, 0, 0.5, ""},
      {0, "", 0, 0, 0.5, ""},                     // no selector: lines ahead are handled
      {3, "", 3, 1, 0.0, "2 Ceres bis"},          // by number: lines ahead are skipped
      {4, "", 4, 0, 0.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " " << c.selector);
    ReadText(file, c.number, c.selector);
    EXPECT_EQ(runOptions.selectedNumber, c.selected);
    EXPECT_EQ(observationStore.count, c.count);
    EXPECT_EQ(objectInfo.period, c.period);
    EXPECT_EQ(objectInfo.name, c.name);
    // Once a name has been found, its number takes over and the selector text is emptied.
    if (c.selected != 0 && c.number == 0) {
      EXPECT_EQ(runOptions.selectorText, "");
    }
  }
}

// Objects are counted beyond 65535: in a file of 65540 objects, object 4 and object 65540 are
// two objects, and 65541 is none.
TEST(ReadObservationFile, ObjectsBeyond65535AreCountedOn) {
  // 65540 is 65536 + 4, so a 16-bit counter would give objects 4 and 65540 the same number. They
  // hold one and two measurements, and the count shows if they were mixed up or merged.
  std::string file;
  for (int k = 1; k <= 65540; ++k) {
    file += "NOM O" + std::to_string(k) + "\n";
    if (k == 4) file += Measurement(1, 1, "2451984.1") + "\n";
    if (k == 65540) file += Measurement(1, 1, "2451984.2") + "\n" + Measurement(1, 1, "2451984.3") + "\n";
  }
  struct Case { int32_t number; int count; const char* name; bool found; };
  const Case cases[] = {{4, 1, "O4", true}, {65540, 2, "O65540", true}, {65541, 0, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const ReadResult read = ReadText(file, c.number);
    EXPECT_EQ(observationStore.count, c.count);
    EXPECT_EQ(objectInfo.name, c.name);
    // rfind with position 0 tests whether the console starts with the message, without searching
    // the long object list.
    EXPECT_EQ(read.console.rfind("Objet introuvable: " + std::to_string(c.number), 0) == 0, !c.found);
  }
}

// A selector that names no object of the file is said, as typed, before the list.
TEST(ReadObservationFile, ObjectNotFoundIsSaidBeforeTheList) {
  // The names have 8 and 5 characters, so 13 and 16 blanks fill them to 21. The commented NOM is
  // neither listed nor numbered, and Ceres is object 2.
  const std::string file = Lines({"NOM 433 Eros", "; NOM Vesta, a comment", "NOM Ceres"});
  const std::string list = "  1 433 Eros" + std::string(13, ' ') + "  2 Ceres" + std::string(16, ' ') + "\n";
  // `selector` is the text the search uses, and `typed` is the user's own spelling, which the
  // message prefers. When `typed` is empty, the message shows the number or the selector.
  struct Case { int32_t number; const char* selector; const char* typed; std::string console; };
  const Case cases[] = {
      {0, "ZZZZ", "zzzz", "Objet introuvable: zzzz\n" + list},
      {0, "VESTA", "Vesta", "Objet introuvable: Vesta\n" + list},   // not in a comment line
      {3, "", "3", "Objet introuvable: 3\n" + list},
      {99, "", "", "Objet introuvable: 99\n" + list},               // no typed text: the number
      {0, "/AUT", "", "Objet introuvable: /AUT\n" + list},
      {0, "EROS", "eros", list},
      {0, "CER", "cer", list},
      {2, "", "2", list},
      {0, "", "", list},                                           // no selector: the list alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.console);
    // The preparation is written out here because ReadText does not set selectorArgument.
    ResetRunRecords();
    CreateObservationStore(observationStore);
    runOptions.selectedNumber = c.number;
    runOptions.selectorText = c.selector;
    runOptions.selectorArgument = c.typed;
    ConsoleCaptureBegin();
    ReadObservationText(file);
    EXPECT_EQ(ConsoleCaptureEnd(), c.console);
  }
}

// ---- Lines and files -------------------------------------------------------------------------

TEST(ReadObservationFile, CommentsLongLinesAndLineEnds) {
  const std::string longLine = "REM " + std::string(251, 'r') + "TAIL";
  ReadObject({"; a comment line", "COM kept", std::string("COM ") + std::string(300, 'c'),
              "DEA 4\r", longLine, "; last line"});
  EXPECT_EQ(objectInfo.comments[1], "kept");
  EXPECT_EQ(objectInfo.comments[2], std::string(127, 'c'));
  // Had the CR stayed in the field, "4\r" would not be entirely a number and the degree would read
  // as 0.
  EXPECT_EQ(objectInfo.fitDegree, 4);  // CR LF line ends
  EXPECT_EQ(objectInfo.remark, std::string(25, 'r'));
  EXPECT_EQ(observationStore.count, 0);
  // Only the first 255 characters of a line count: a PER value past column 255 is lost.
  ReadObject({"PER" + std::string(252, ' ') + "1.5"});
  EXPECT_EQ(objectInfo.period, 0);
  // 3 + 249 characters put "1.5" in columns 253 to 255, the last that count. With 252 blanks, as
  // above, it starts at column 256 and is lost.
  ReadObject({"PER" + std::string(249, ' ') + "1.5"});
  EXPECT_EQ(objectInfo.period, 1.5);
}

TEST(ReadObservationFile, DosEndOfFileAndMissingLineEnd) {
  // The byte 1A ends the text as under DOS, so the second REM is not reached.
  ReadText("NOM Test\r\nREM one\r\n\x1AREM two\r\n", 1);
  EXPECT_EQ(objectInfo.remark, "one");
  // A last line without a line end is read like the others.
  ReadText("NOM Test\nREM last", 1);
  EXPECT_EQ(objectInfo.remark, "last");
}

// A CRLF file converted to CRLF once more, a Macintosh file of lone CRs and a Unix file read
// the same: every setting and every measurement, nothing left inside a line.
TEST(ReadObservationFile, EveryLineEndGivesTheSameObject) {
  const std::vector<std::string> lines = {"NOM Test", "PER 0.25", "DER 3",  "DEA 4",
                                          "BIS 1.5",  Measurement(1, 1, "20260102.50000"),
                                          Measurement(1, 2, "20260103.50000")};
  // The third is a CRLF whose LF was converted again, the fourth a lone CR. A CR left behind would
  // spoil the number fields and give a period of 0.
  for (const char* end : {"\n", "\r\n", "\r\r\n", "\r"}) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    ReadText(text, 1);
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    EXPECT_EQ(objectInfo.period, 0.25);
    EXPECT_EQ(objectInfo.searchDegree, 3);
    EXPECT_EQ(objectInfo.fitDegree, 4);
    EXPECT_EQ(observationStore.count, 2);
  }
}

TEST(NextTextLine, LineEndsOfEverySystem) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // CRs directly before an LF belong to that one line end, but two CRs without an LF are two ends
  // with an empty line between them. A line end at the close of the text adds no further line, so
  // "" gives none and "\n" gives a single empty one.
  const Case cases[] = {
      {"a\nb", {"a", "b"}},          {"a\r\nb\r\n", {"a", "b"}}, {"a\r\r\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},        {"a\r\rb", {"a", "", "b"}},   {"a\n\nb", {"a", "", "b"}},
      {"", {}},                       {"\n", {""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    std::string line;
    // The position carries the progress from one call to the next and must start at 0 for each
    // text.
    std::size_t position = 0;
    while (NextTextLine(c.text, position, line, 255)) got.push_back(line);
    EXPECT_EQ(got, c.lines) << testing::PrintToString(std::string(c.text));
  }
  std::size_t position = 0;
  std::string line;
  ASSERT_TRUE(NextTextLine("abcdef\nx", position, line, 3));
  EXPECT_EQ(line, "abc");  // cut, and the rest of the line is not a line of its own
  ASSERT_TRUE(NextTextLine("abcdef\nx", position, line, 3));
  EXPECT_EQ(line, "x");
}

TEST(ReadObservationFile, Utf8FileIsTranscoded) {
  // The byte order mark must go, or the first line would not begin with NOM and the object would
  // be missed.
  const ReadResult result =
      ReadText("\xEF\xBB\xBFNOM 1 C\xC3\xA9r\xC3\xA8s\nMES H\xC3\xA9l\xC3\xA8ne \xE2\x82\xAC\n", 0,
               "CERES");
  EXPECT_EQ(runOptions.selectedNumber, 1);
  EXPECT_EQ(objectInfo.name, "1 C\x82r\x8As");
  EXPECT_EQ(observerTable.names[1], "H\x82l\x8Ane ?");  // no euro sign in CP437
  EXPECT_EQ(result.console, "  1 1 C\x82r\x8As" + std::string(14, ' ') + "\n");
  // A CP437 file with the same bytes is no UTF-8 and stays as it is.
  ReadText("NOM 1 C\x82r\x8As\n", 0, "CERES");
  // 82 and 8A are continuation bytes in UTF-8 and can't start a character, which tells this text
  // from a UTF-8 one.
  EXPECT_EQ(objectInfo.name, "1 C\x82r\x8As");
}

TEST(ReadObservationFile, ReadsTheNamedFile) {
  // The process number in the name keeps test processes running at the same time out of each
  // other's directory.
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("palvenor_reader_" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::string name = (directory / "objets.obs").string();
  // Binary mode writes the line ends exactly as given on each system.
  std::FILE* file = std::fopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("NOM Test\nDEA 7\n", file);
  // Closed before the reading, since the text may still sit in the stream's buffer until then.
  std::fclose(file);
  ResetRunRecords();
  CreateObservationStore(observationStore);
  runOptions.observationFile = name;
  runOptions.selectedNumber = 1;
  ConsoleCaptureBegin();
  EXPECT_EQ(ReadObservationFile(), ReadOutcome::kRead);
  EXPECT_EQ(ConsoleCaptureEnd(), "  1 Test" + std::string(17, ' ') + "\n");
  EXPECT_EQ(objectInfo.fitDegree, 7);
  runOptions.observationFile = (directory / "absent.obs").string();
  ConsoleCaptureBegin();
  // A missing file is reported on the console and still gives the ordinary outcome, so the caller
  // can't tell from the outcome that nothing was read.
  EXPECT_EQ(ReadObservationFile(), ReadOutcome::kRead);
  EXPECT_EQ(ConsoleCaptureEnd(), "Fichier d'observations introuvable: " + runOptions.observationFile + "\n");
  std::filesystem::remove_all(directory);
}

TEST(SafeOutputName, OnlyHarmlessCharacters) {
  struct Case { const char* stem; const char* want; };
  // Each character outside the accepted set becomes one underscore, so the length stays the same:
  // "$(rm)" turns into "__rm_". Accented CP437 letters are replaced too, and an empty stem stays
  // empty.
  const Case cases[] = {
      {"eros", "eros"}, {"A-b_+.", "A-b_+."}, {"a/b\\c", "a_b_c"}, {"x y\t", "x_y_"},
      {"$(rm)", "__rm_"}, {"\x82t\x82", "_t_"}, {"a;b&c", "a_b_c"}, {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    EXPECT_EQ(SafeOutputName(c.stem), c.want);
  }
}
