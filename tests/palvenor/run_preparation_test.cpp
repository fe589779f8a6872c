// Preparation of the selected object's measurements and the object's console summary.
#include <gtest/gtest.h>

#include <string>

#include "palvenor/astro/light_time.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

// A run with an empty store and an object named `name`, as the reader leaves it.
void StartObject(const std::string& name) {
  // Whatever an earlier case left in the records must go first, because tests call this again
  // inside their loops. Fields a case needs beyond these are set after this call.
  ResetRunRecords();
  ResetPreparationRecords();
  CreateObservationStore(observationStore);
  objectInfo.name = name;
  // With the alias equal to the name, the summary has no alias line unless a test changes one of
  // the two.
  objectInfo.alias = name;
  objectInfo.period = 0.25;
}

// The count goes up before it serves as index, so measurements sit at 1 to count and slot 0 stays
// unused. The returned reference points into the store, so a test can still fill a field such as
// the reduction before the preparation runs. The packet number is left to the preparation, which
// derives it from packetKey.
Observation& Add(double time, float sigma, char flag = ' ', uint8_t packetKey = 1) {
  Observation& o = observationStore.observation[++observationStore.count];
  o.time = time;
  o.magnitude = 12.5f;
  o.sigma = sigma;
  o.symbol = 1;
  o.flag = flag;
  o.packetKey = packetKey;
  return o;
}

// Runs the preparation and returns what it wrote on the console (CP437).
std::string Prepare() {
  // The capture must be open before the preparation writes. Tests that look at the records alone
  // drop the returned text.
  ConsoleCaptureBegin();
  PrepareObservations();
  return ConsoleCaptureEnd();
}

}  // namespace

// Keys 7, 3, 7 become packets 1, 2, 1: a new key takes the next number and a known key gets its
// old one back, whatever the size of the keys.
TEST(PrepareObservations, PacketsByFirstAppearance) {
  StartObject("Eros");
  Add(2451000.1, 0.01, ' ', 7);
  Add(2451000.2, 0.01, ' ', 3);
  Add(2451000.3, 0.01, ' ', 7);
  Prepare();
  // A wrong count stops the test here, before the table entries are read.
  ASSERT_EQ(packetTable.count, 2);
  EXPECT_EQ(packetTable.keys[1], 7);
  EXPECT_EQ(packetTable.keys[2], 3);
  EXPECT_EQ(observationStore.observation[1].packet, 1);
  EXPECT_EQ(observationStore.observation[2].packet, 2);
  EXPECT_EQ(observationStore.observation[3].packet, 1);
}

TEST(PrepareObservations, SixteenthPacketJoinsPacketFifteen) {
  StartObject("Eros");
  // The keys run from 101 to 116, one more than the table takes, so that key 116 finds it full.
  for (int k = 1; k <= 16; ++k) Add(2451000 + k, 0.01, ' ', static_cast<uint8_t>(100 + k));
  Add(2451020, 0.01, ' ', 116);  // the sixteenth key again
  Add(2451021, 0.01, ' ', 101);  // the first key again
  Prepare();
  EXPECT_EQ(packetTable.count, 15);
  for (int k = 1; k <= 15; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(packetTable.keys[k], 100 + k);
    EXPECT_EQ(observationStore.observation[k].packet, k);
  }
  // Key 116 gets no entry of its own, and its measurements share packet 15 with key 115. The last
  // check shows that a full table is still searched: key 101 is found again as packet 1.
  EXPECT_EQ(observationStore.observation[16].packet, 15);
  EXPECT_EQ(observationStore.observation[17].packet, 15);
  EXPECT_EQ(observationStore.observation[18].packet, 1);
}

TEST(PrepareObservations, FlagsAndWeights) {
  // An excluded measurement has the fixed weight 0.01 whatever its sigma, while a kept one has
  // 1/sigma^2, here 1/0.0016 = 625.
  struct Case { char flag; char after; float weight; };
  const Case cases[] = {
      {'x', 'X', 0.01f},           // lower case is excluded
      {'X', 'X', 0.01f},
      {'a', 'X', 0.01f},
      {'z', 'X', 0.01f},
      {' ', ' ', 1 / (0.04f * 0.04f)},
      {'T', 'T', 1 / (0.04f * 0.04f)},
      {'t', 'X', 0.01f},           // light time, then excluded
      {'Z', 'Z', 1 / (0.04f * 0.04f)},
  };
  StartObject("Eros");
  for (const Case& c : cases) Add(2451000.5, 0.04f, c.flag);
  Prepare();
  for (int i = 1; i <= observationStore.count; ++i) {
    // The case array starts at 0 and the store at 1.
    const Case& c = cases[i - 1];
    SCOPED_TRACE(c.flag);
    EXPECT_EQ(observationStore.observation[i].flag, c.after);
    EXPECT_FLOAT_EQ(observationStore.workRow[i].weight, c.weight);
  }
  // The loop above tolerates a few units in the last place. This check and the one on row 5 demand
  // the exact 32-bit value, rounded once from extended precision.
  EXPECT_EQ(observationStore.workRow[1].weight, static_cast<float>(1.0L / 100));
  // 1/sigma^2 of the stored 32-bit sigma, kept as a 32-bit real.
  const long double sigma = 0.04f;
  EXPECT_EQ(observationStore.workRow[5].weight, static_cast<float>(1 / (sigma * sigma)));
}

// Both degrees are clamped independently of each other: 20 becomes 15 and -7 becomes 1, while
// values within the limits stay as given.
TEST(PrepareObservations, DegreesAreLimitedToOneToFifteen) {
  struct Case { int16_t fit, search, fitAfter, searchAfter; };
  const Case cases[] = {
      {0, 1, 1, 1}, {20, 2, 15, 2}, {4, -3, 4, 1}, {15, 15, 15, 15}, {-7, 16, 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fit << " " << c.search);
    StartObject("Eros");
    objectInfo.fitDegree = c.fit;
    objectInfo.searchDegree = c.search;
    Add(2451000.5, 0.01);
    Prepare();
    EXPECT_EQ(objectInfo.fitDegree, c.fitAfter);
    EXPECT_EQ(objectInfo.searchDegree, c.searchAfter);
  }
}

// The weights are 1/sigma, not 1/sigma^2: 100 and 50 give (1000 + 1000) / 150 = 13.333, where
// squared errors would give 12. The fixed weight 0.01 of an excluded point plays no part here.
TEST(PrepareObservations, EpochWeightedByTheInverseError) {
  StartObject("Eros");
  Add(10, 0.01);
  Add(20, 0.02, 'x');  // excluded points count too
  Prepare();
  // In 32 bits the second sigma is still exactly twice the first, so their rounding cancels in the
  // mean. Other sigmas could need a wider tolerance than 1e-9.
  EXPECT_NEAR(objectInfo.epoch, (10 / 0.01 + 20 / 0.02) / (1 / 0.01 + 1 / 0.02), 1e-9);
  EXPECT_NEAR(objectInfo.epoch, 13.3333333333, 1e-9);
  EXPECT_EQ(firstTime, 10);
  EXPECT_EQ(lastTime, 20);
}

TEST(PrepareObservations, GivenEpochIsKept) {
  StartObject("Eros");
  objectInfo.epoch = 2451984.0;
  // The times are out of order, so the first and last time must come from a search for the
  // extremes. Their mean is about 2451985.37, which shows that the given epoch was not recomputed.
  Add(2451990.3, 0.01);
  Add(2451980.7, 0.01);
  Add(2451985.1, 0.01);
  Prepare();
  EXPECT_EQ(objectInfo.epoch, 2451984.0);
  EXPECT_EQ(EpochText, "2001-03-15.50000");
  EXPECT_EQ(EpochDateText, "2001-03-15");  // noon: 2451984.5 goes to the even 2451984
  EXPECT_EQ(firstTime, 2451980.7);
  EXPECT_EQ(lastTime, 2451990.3);
}

// The date is that of day number t + 0.5 rounded to an integer, halves to even. For 2451984.9 this
// is 2451985.4, so 2451985, the day that starts at 2451984.5: March 16. An evening measurement
// thus carries the date of the following day.
TEST(PrepareObservations, DatesOfTheNearestMidnight) {
  struct Case { double time; const char* date; };
  const Case cases[] = {
      {2451985.0, "2001-03-17"},   // exactly noon: 2451985.5 is even-rounded up to 2451986
      {2451984.9, "2001-03-16"},
      {2451984.0, "2001-03-15"},   // noon of the 15th: 2451984.5 is even-rounded down
      {2451985.4, "2001-03-17"},
      {2451985.6, "2001-03-17"},
      {2451545.0, "2000-01-02"},   // noon of January 1st: 2451545.5 is even-rounded up
      {2451544.9167, "2000-01-01"},  // 10 p.m. on December 31st
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    StartObject("Eros");
    // A single measurement is at once the first, the last and the weighted mean, so one expected
    // date serves all three texts.
    Add(c.time, 0.01);
    Prepare();
    EXPECT_EQ(FirstDateText, c.date);
    EXPECT_EQ(LastDateText, c.date);
    EXPECT_EQ(EpochDateText, c.date);
  }
}

// Unlike the rounded dates, this text counts the fraction from midnight, so noon reads .50000. A
// fraction of .999999 becomes 1.00000 at five decimals and has to carry into the day, month or
// year; .99999 still fits.
TEST(PrepareObservations, EpochTextWithFiveDecimals) {
  struct Case { double epoch; const char* text; };
  const Case cases[] = {
      {2451984.0, "2001-03-15.50000"},
      {2451544.5, "2000-01-01.00000"},
      {2451545.25, "2000-01-01.75000"},
      {2455368.123456, "2010-06-20.62346"},
      {2451984.499999, "2001-03-16.00000"},  // rounds up to the following midnight
      {2452000.499999, "2001-04-01.00000"},  // the end of March is not read as March 32
      {2451179.499997, "1999-01-01.00000"},  // nor the end of the year as December 32
      {2452000.49999, "2001-03-31.99999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StartObject("Eros");
    objectInfo.epoch = c.epoch;
    Add(2451984.0, 0.01);
    Prepare();
    EXPECT_EQ(EpochText, c.text);
  }
}

TEST(PrepareObservations, LightTimeWithAPositionOnly) {
  const double ra = 1.2, dec = -0.3, t = 2451990.25;
  // The expected shift comes from the same function the preparation relies on, so this test covers
  // when the correction is applied and with which sign, not its size.
  const double correction = LightTimeCorrection(t, ra, dec);
  // A correction near zero would let the cases pass without being applied.
  ASSERT_GT(std::abs(correction), 0.001);
  struct Case { double ra, dec; char flag; double time; };
  const Case cases[] = {
      {ra, dec, 'T', t - correction},
      {ra, dec, 't', t - correction},
      {ra, dec, ' ', t},
      {ra, dec, 'X', t},
      {0, 0, 'T', t},   // no position: no correction
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ra << " " << c.flag);
    StartObject("Eros");
    objectInfo.rightAscension = c.ra;
    objectInfo.declination = c.dec;
    Add(t, 0.01, c.flag);
    Prepare();
    EXPECT_EQ(observationStore.observation[1].time, c.time);
    // The first time must be taken after the correction, or it would still be t.
    EXPECT_EQ(firstTime, c.time);
  }
  // A declination alone is a position.
  StartObject("Eros");
  // The right ascension stays 0 here: a position counts as missing when both coordinates are 0.
  objectInfo.declination = dec;
  Add(t, 0.01, 'T');
  Prepare();
  EXPECT_EQ(observationStore.observation[1].time, t - LightTimeCorrection(t, 0, dec));
}

TEST(PrepareObservations, MagnitudeCorrectionIn32Bits) {
  StartObject("Eros");
  Observation& o = Add(2451000.5, 0.01);
  o.magnitude = 14.37f;
  o.reduction = 1.91f;
  Prepare();
  // The comparison is exact, so the expected value is also a difference of two 32-bit reals.
  EXPECT_EQ(observationStore.observation[1].magnitude, 14.37f - 1.91f);
}

// Final digits become a subscript when a letter stands just before them. Accented CP437 letters
// turn into HTML entities.
TEST(PrepareObservations, HtmlNameSubscript) {
  struct Case { const char* name; const char* html; };
  const Case cases[] = {
      {"1999 JM8", "1999 JM<SUB>8</SUB>"},
      {"2000 AB12", "2000 AB<SUB>12</SUB>"},
      {"1998 SF36", "1998 SF<SUB>36</SUB>"},
      {"433", "433"},                    // all digits
      {"Eros", "Eros"},                  // no final digits
      {"Comet-12", "Comet-12"},          // after "-"
      {"Objet 2", "Objet 2"},            // after a blank
      {"A+12", "A+12"},
      {"Lune/3", "Lune/3"},
      {"", ""},
      {"C\x82r\x8As1", "C&eacute;r&egrave;s<SUB>1</SUB>"},
      {"(433) Eros", "(433) Eros"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartObject(c.name);
    Add(2451000.5, 0.01);
    Prepare();
    EXPECT_EQ(objectInfo.htmlName, c.html);
  }
  // The HTML name keeps at most 50 characters, with or without the subscript.
  StartObject(std::string(20, '\x82') + "12");
  Add(2451000.5, 0.01);
  Prepare();
  // Each accent grows to the eight characters of its entity, so the twenty letters alone would
  // need 160.
  EXPECT_EQ(objectInfo.htmlName.size(), 50u);
}

// The literals are split after an accent followed by b or e, since these are hexadecimal digits
// and would be read as part of the escape.
static const char kMinimalSummary[] =
    "\n"
    "B\x82" "b\x88" "te: 1999 JM8\n"
    "Entr\x82" "e: 2\n"
    "Sorties: jm8\n"
    "Degr\x82 de recherche: 1\n"
    "Degr\x82 d'am\x82lioration: 2\n"
    "Nombre d'observations: 2/768\n"
    "Nombre d'observateurs: 1\n"
    "Nombre de paquets coh\x82rents: 1\n"
    "Epoque: 2001-03-16.12500\n"
    "Intervalle: 2001-03-16 \x85 2001-03-17\n"
    "P\x82riode nominale: 0.25000\n";

TEST(PrepareObservations, SummaryOfAPlainObject) {
  StartObject("1999 JM8");
  runOptions.selectedNumber = 2;
  objectInfo.outputName = "jm8";
  observerTable.count = 1;
  // Equal errors put the epoch midway, at 2451984.625, which prints as March 16.12500.
  Add(2451984.25, 0.01);
  Add(2451985.0, 0.01);
  EXPECT_EQ(Prepare(), kMinimalSummary);
}

// Alias, remark, zero harmonic and bisector lines each have a fixed place among the permanent
// ones. An empty output name keeps its line, trailing blank included.
static const char kFullSummary[] =
    "\n"
    "B\x82" "b\x88" "te: (433) Eros\n"
    "Alias: Eros\n"
    "Entr\x82" "e: 433\n"
    "Sorties: \n"
    "Remarque: A v\x82rifier !\n"
    "Degr\x82 de recherche: 1\n"
    "Harmonique 0: nulle\n"
    "Degr\x82 d'am\x82lioration: 15\n"
    "Nombre d'observations: 4/768\n"
    "Nombre d'observateurs: 3\n"
    "Nombre de paquets coh\x82rents: 3\n"
    "Bisecteur: 0.00\n"
    "Epoque: 2001-03-15.50000\n"
    "Intervalle: 2001-03-10 \x85 2001-04-02\n"
    "P\x82riode nominale: 0.21963\n";

TEST(PrepareObservations, SummaryWithEveryOptionalLine) {
  StartObject("Eros");
  objectInfo.replacementName = "(433) Eros";
  runOptions.selectedNumber = 433;
  objectInfo.remark = "A v\x82rifier !";
  objectInfo.noFundamental = true;
  objectInfo.bisector = 0;
  // The summary prints the degrees after clamping, so 20 and -3 appear as 15 and 1.
  objectInfo.fitDegree = 20;
  objectInfo.searchDegree = -3;
  objectInfo.epoch = 2451984.0;
  objectInfo.period = 0.2196251;
  observerTable.count = 3;
  // Keys 4, 5, 9, 4 make three packets; the excluded measurement counts both among the four
  // observations and as the sole member of its packet.
  Add(2451978.7, 0.01, ' ', 4);
  Add(2452001.6, 0.02, ' ', 5);
  Add(2451990.2, 0.01, 'x', 9);
  Add(2451991.2, 0.01, ' ', 4);
  EXPECT_EQ(Prepare(), kFullSummary);
}

// The replacement name takes over the name before the alias is compared, so an unchanged alias
// then differs and gets its line. In the last case the alias equals the replacement and the line
// is absent.
TEST(PrepareObservations, AliasLineOnlyWhenItDiffersFromTheName) {
  struct Case { const char* nom; const char* noc; const char* ano; const char* bebete;
                const char* alias; };
  const Case cases[] = {
      {"Eros", "Eros", "", "Eros", nullptr},
      {"Eros", "Amour", "", "Eros", "Amour"},
      {"Eros", "Eros", "(433) Eros", "(433) Eros", "Eros"},       // ANO without NOC
      {"Eros", "Amour", "(433) Eros", "(433) Eros", "Amour"},     // ANO with NOC
      {"Eros", "(433) Eros", "(433) Eros", "(433) Eros", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nom << "/" << c.noc << "/" << c.ano);
    StartObject(c.nom);
    objectInfo.alias = c.noc;
    objectInfo.replacementName = c.ano;
    Add(2451000.5, 0.01);
    const std::string out = Prepare();
    EXPECT_EQ(objectInfo.name, c.bebete);
    EXPECT_NE(out.find(std::string("\nB\x82" "b\x88" "te: ") + c.bebete + "\n"), std::string::npos);
    if (c.alias == nullptr) {
      EXPECT_EQ(out.find("Alias: "), std::string::npos);
    } else {
      // The text on both sides pins the whole line and its place just before the input number.
      EXPECT_NE(out.find(std::string("\nAlias: ") + c.alias + "\nEntr"), std::string::npos);
    }
  }
}

// The line appears for values above -100, judged before rounding: -99.995 is shown although it
// prints as -100.00.
TEST(PrepareObservations, BisectorLine) {
  struct Case { double bisector; const char* line; };
  const Case cases[] = {
      {-101, nullptr},   // BIS absent
      {-100, nullptr},
      {0, "Bisecteur: 0.00\n"},
      {-99.995, "Bisecteur: -100.00\n"},
      {123.456, "Bisecteur: 123.46\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bisector);
    StartObject("Eros");
    objectInfo.bisector = c.bisector;
    Add(2451000.5, 0.01);
    const std::string out = Prepare();
    if (c.line == nullptr) {
      EXPECT_EQ(out.find("Bisecteur"), std::string::npos);
    } else {
      // The search string also fixes the order, between the packet count and the epoch.
      EXPECT_NE(out.find(std::string("paquets coh\x82rents: 1\n") + c.line + "Epoque: "),
                std::string::npos);
    }
  }
}
