// /ALCDEF= on small ALCDEF files. The first cases convert a file made for one rule of the lines
// and compare the observation-file lines byte for byte with the lines worked out by hand
// (2452000.5 is 2001 April 1.0; measurement columns as /FORM= writes them, CR LF line ends;
// an error of 0.012 is written with the import's floor of 0.010 in quadrature, 0.016);
// each block there holds five points over 0.04 d so that it is a session of its own. The
// session rules are then checked on the measurements read back from the converted file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formconv_scratch.h"
#include "palvenor/astro/calendar.h"
#include "palvenor/formconv/alcdef_import.h"
#include "palvenor/io/console.h"

namespace {

const std::string kSettings =
    "PER\r\nDER 2\r\nDEA 3\r\nBIM\r\nDRA\r\nSEP\r\nEXP 1.0\r\nREM Provisoire\r\nCAT 1\r\n";
const std::string kEros = "NOM (433) Eros\r\nFIS 000433\r\n" + kSettings;

// A metadata block of (433) Eros; `extra` holds further KEYWORD=value lines.
std::string Block(const std::string& observers, const std::string& extra,
                  const std::string& data) {
  return "STARTMETADATA\nOBJECTNUMBER=433\nOBJECTNAME=Eros\nOBSERVERS=" + observers +
         "\nDELIMITER=PIPE\nLTCAPP=NONE\n" + extra + "ENDMETADATA\n" + data + "ENDDATA\n";
}

// Four more data lines at 0.01 d steps after a first point at 2452000.5 + day (magnitude 14.0):
// the session reaches five points over 0.04 d.
std::string Rest(int day) {
  std::string data;
  for (int k = 1; k <= 4; ++k) {
    data += "DATA=" + std::to_string(2452000 + day) + ".5" + std::to_string(k) + "|14.0\n";
  }
  return data;
}

// Their measurement lines, on April 1 + day.
std::string RestLines(const std::string& columns, int day, char flag = 'T') {
  std::string lines;
  for (int k = 1; k <= 4; ++k) {
    lines += columns + " 200104" + (day < 9 ? "0" : "") + std::to_string(day + 1) + ".0" +
             std::to_string(k) + "000 " + flag + " 14.000\r\n";
  }
  return lines;
}

struct Converted {
  std::string output;
  std::string console;
};

Converted Import(const std::string& input) {
  const std::filesystem::path dir = MakeScratchDirectory();
  WriteWholeFile(dir / "in.txt", input);
  ConsoleCaptureBegin();
  ImportAlcdef((dir / "in.txt").string(), (dir / "out.obs").string());
  Converted result;
  result.console = ConsoleCaptureEnd();
  result.output = ReadWholeFile(dir / "out.obs");
  std::filesystem::remove_all(dir);
  return result;
}

struct AlcdefCase {
  const char* what;
  std::string input;
  std::string expected;
};

const AlcdefCase kCases[] = {
    {"pipe delimiter, error and air mass",
     Block("D. K. Ravell", "", "DATA=2452000.5|14.321|0.012|1.583\n" + Rest(0)),
     kEros + "MES D. K. Ravell\r\n 1 1 20010401.00000 T 14.321 0.016\r\n" + RestLines(" 1 1", 0)},
    {"trailing delimiter, blanks around values, CR LF",
     "STARTMETADATA\r\nOBJECTNUMBER = 433 \r\nOBJECTNAME=Eros\r\nOBSERVERS= D. K. Ravell \r\n"
     "DELIMITER=PIPE\r\nLTCAPP=NONE\r\nENDMETADATA\r\nDATA= 2452000.5 | -0.913 |0.012|\r\n" +
         Rest(0) + "ENDDATA\r\n",
     kEros + "MES D. K. Ravell\r\n 1 1 20010401.00000 T -0.913 0.016\r\n" + RestLines(" 1 1", 0)},
    {"an empty error field writes no error column; a tiny error is written as the floor, 0.010",
     Block("Ravell", "", "DATA=2452000.5|14.321||1.2\nDATA=2452000.505|14.3|0.0002\n" + Rest(0)),
     kEros + "MES Ravell\r\n 1 1 20010401.00000 T 14.321\r\n 1 1 20010401.00500 T 14.300 0.010\r\n" +
         RestLines(" 1 1", 0)},
    {"tab delimiter",
     "STARTMETADATA\nOBJECTNUMBER=433\nOBJECTNAME=Eros\nOBSERVERS=Ravell\nDELIMITER=TAB\n"
     "LTCAPP=NONE\nENDMETADATA\nDATA=2452000.5\t14.321\t0.012\n"
     "DATA=2452000.51\t14.0\nDATA=2452000.52\t14.0\nDATA=2452000.53\t14.0\nDATA=2452000.54\t14.0\n"
     "ENDDATA\n",
     kEros + "MES Ravell\r\n 1 1 20010401.00000 T 14.321 0.016\r\n" + RestLines(" 1 1", 0)},
    {"light time applied: blank flag",
     Block("Ravell", "LTCAPP=AVG\n", "DATA=2452000.5|14.321|0.012\n" + Rest(0)) +
         Block("Ravell", "LTCAPP=POINT\n", "DATA=2452001.5|14.321|0.012\n" + Rest(1)) +
         Block("Ravell", "LTCAPP=AVERAGE\n", "DATA=2452002.5|14.321|0.012\n" + Rest(2)),
     kEros + "MES Ravell\r\n 1 1 20010401.00000   14.321 0.016\r\n" + RestLines(" 1 1", 0, ' ') +
         "MES Ravell\r\n 1 2 20010402.00000   14.321 0.016\r\n" + RestLines(" 1 2", 1, ' ') +
         "MES Ravell\r\n 1 3 20010403.00000   14.321 0.016\r\n" + RestLines(" 1 3", 2, ' ')},
    {"MAGADJUST added to differential magnitudes only",
     Block("Ravell", "DIFFERMAGS=TRUE\nMAGADJUST=12.5\n", "DATA=2452000.5|-0.913|0.012\n" +
           std::string("DATA=2452000.51|1.5\nDATA=2452000.52|1.5\nDATA=2452000.53|1.5\n"
                       "DATA=2452000.54|1.5\n")) +
         Block("Ravell", "DIFFERMAGS=FALSE\nMAGADJUST=12.5\n", "DATA=2452001.5|14.321\n" + Rest(1)),
     kEros + "MES Ravell\r\n 1 1 20010401.00000 T 11.587 0.016\r\n" + RestLines(" 1 1", 0) +
         "MES Ravell\r\n 1 2 20010402.00000 T 14.321\r\n" + RestLines(" 1 2", 1)},
    {"MAGADJUST at -99 and below is not given: the magnitudes stay as written",
     Block("Ravell", "DIFFERMAGS=TRUE\nMAGADJUST=-99.9\n", "DATA=2452000.5|-0.913|0.012\n" + Rest(0)) +
         Block("Ravell", "DIFFERMAGS=TRUE\nMAGADJUST=-99.99\n", "DATA=2452001.5|0.250\n" + Rest(1)),
     kEros + "MES Ravell\r\n 1 1 20010401.00000 T -0.913 0.016\r\n" + RestLines(" 1 1", 0) +
         "MES Ravell\r\n 1 2 20010402.00000 T  0.250\r\n" + RestLines(" 1 2", 1)},
    {"observers give the symbols, sessions the packets",
     Block("Ravell", "", "DATA=2452000.5|14.1\n" + Rest(0)) +
         Block("Tosh", "", "DATA=2452001.5|14.2\n" + Rest(1)) +
         Block("Ravell", "", "DATA=2452002.5|14.3\n" + Rest(2)),
     kEros + "MES Ravell\r\n 1 1 20010401.00000 T 14.100\r\n" + RestLines(" 1 1", 0) +
         "MES Tosh\r\n 2 2 20010402.00000 T 14.200\r\n" + RestLines(" 2 2", 1) +
         "MES Ravell\r\n 1 3 20010403.00000 T 14.300\r\n" + RestLines(" 1 3", 2)},
    {"two objects; an unnumbered one keeps its name",
     Block("Ravell", "", "DATA=2452000.5|14.1\n" + Rest(0)) +
         "STARTMETADATA\nOBJECTNUMBER=0\nOBJECTNAME=2003 RP8\nOBSERVERS=Tosh\n"
         "DELIMITER=PIPE\nLTCAPP=NONE\nENDMETADATA\nDATA=2452001.5|16.2|0.05\n" +
         Rest(1) + "ENDDATA\n",
     kEros + "MES Ravell\r\n 1 1 20010401.00000 T 14.100\r\n" + RestLines(" 1 1", 0) +
         "NOM 2003 RP8\r\nFIS 03r08p\r\n" + kSettings +
         "MES Tosh\r\n 1 1 20010402.00000 T 16.200 0.051\r\n" + RestLines(" 1 1", 1)},
    {"the first position given becomes ASC and DEC, ahead of the sessions",
     Block("Ravell", "OBJECTRA=\nOBJECTDEC=\n", "DATA=2452000.5|14.1\n" + Rest(0)) +
         Block("Ravell", "OBJECTRA=12:30:45\nOBJECTDEC=-06 22\n", "DATA=2452001.5|14.2\n" + Rest(1)) +
         Block("Ravell", "OBJECTRA=03:30.3\nOBJECTDEC=+03 11\n", "DATA=2452002.5|14.3\n" + Rest(2)),
     kEros + "ASC 12.3045\r\nDEC -6.2200\r\n" +
         "MES Ravell\r\n 1 1 20010401.00000 T 14.100\r\n" + RestLines(" 1 1", 0) +
         "MES Ravell\r\n 1 2 20010402.00000 T 14.200\r\n" + RestLines(" 1 2", 1) +
         "MES Ravell\r\n 1 3 20010403.00000 T 14.300\r\n" + RestLines(" 1 3", 2)},
    {"decimal minutes and fractions of seconds",
     Block("Ravell", "OBJECTRA=03:30.3\nOBJECTDEC=-00:30:45.25\n", "DATA=2452000.5|14.1\n" + Rest(0)),
     kEros + "ASC 3.3018\r\nDEC -0.304525\r\nMES Ravell\r\n 1 1 20010401.00000 T 14.100\r\n" +
         RestLines(" 1 1", 0)},
    {"a position that does not read is left out",
     Block("Ravell", "OBJECTRA=12h30m\nOBJECTDEC=+91:75\n", "DATA=2452000.5|14.1\n" + Rest(0)),
     kEros + "MES Ravell\r\n 1 1 20010401.00000 T 14.100\r\n" + RestLines(" 1 1", 0)},
    {"malformed lines are skipped",
     "DATA=2452000.5|14.0\n" +
         Block("Ravell", "EXTENDEDBLOCKS\n",
               "DATA=2452000.5|bright|0.01\nDATA=2452000.5\nDATA=|14.0\nDATA=0|14.0\n"
               "garbage line\nDATA=2452000.5|14.321|x\n" + Rest(0)) +
         "DATA=2452001.5|14.0\n",
     kEros + "MES Ravell\r\n 1 1 20010401.00000 T 14.321\r\n" + RestLines(" 1 1", 0)},
    {"no OBSERVERS: the contact's name",
     Block("", "CONTACTNAME=D. K. Ravell\n", "DATA=2452000.5|14.1\n" + Rest(0)),
     kEros + "MES D. K. Ravell\r\n 1 1 20010401.00000 T 14.100\r\n" + RestLines(" 1 1", 0)},
    {"UTF-8 observer names become CP437",
     Block("J\xC3\xA9r\xC3\xB4me", "", "DATA=2452000.5|14.1\n" + Rest(0)),
     kEros + "MES J\x82r\x93me\r\n 1 1 20010401.00000 T 14.100\r\n" + RestLines(" 1 1", 0)},
};

TEST(AlcdefImport, Lines) {
  for (const AlcdefCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const Converted converted = Import(c.input);
    EXPECT_EQ(converted.output, c.expected);
  }
}

TEST(AlcdefImport, ConsoleLinesPerObject) {
  const std::string input = Block("Ravell", "", "DATA=2452000.5|14.1\n" + Rest(0)) +
                            Block("Tosh", "", "DATA=2452001.5|14.2\n" + Rest(1)) +
                            "STARTMETADATA\nOBJECTNUMBER=1\nOBJECTNAME=Ceres\nENDMETADATA\n";
  EXPECT_EQ(Import(input).console,
            "-> (433) Eros - 000433\nRien d'omis; 2 sessions, 10 mesures\n"
            "-> (1) Ceres - 000001\nOmis: 1 session trop courte (0 mesure); 0 session, 0 mesure\n");
}

// Placeholders are said once per file, after the objects, with the first value met and the
// count of blocks; the floor of the errors is said on the line of an object whose points state
// errors.
TEST(AlcdefImport, ConsoleSaysThePlaceholdersOnceAndTheFloor) {
  const std::string input =
      Block("Ravell", "DIFFERMAGS=TRUE\nMAGADJUST=-99.9\n", "DATA=2452000.5|0.1|0.004\n" + Rest(0)) +
      Block("Ravell", "DIFFERMAGS=FALSE\nMAGADJUST=-99.99\n", "DATA=2452001.5|14.2\n" + Rest(1)) +
      "STARTMETADATA\nOBJECTNUMBER=1\nOBJECTNAME=Ceres\nOBSERVERS=Tosh\nOBSLONGITUDE=-100.5\n"
      "OBSLATITUDE=-99.9\nDIFFERMAGS=TRUE\nMAGADJUST=-98.5\nCOMPNAME1=A\nENDMETADATA\n"
      "DATA=2452002.5|112.5\n" + Rest(2) + "ENDDATA\n";
  const Converted converted = Import(input);
  EXPECT_EQ(converted.console,
            "-> (433) Eros - 000433\nRien d'omis; 2 sessions, 10 mesures; erreurs + 0.010 mag en "
            "quadrature\n"
            "-> (1) Ceres - 000001\nRien d'omis; 1 session, 5 mesures\n"
            "MAGADJUST=-99.9 lu comme non donn\x82 (2 blocs): magnitudes telles qu'\x82" "crites\n"
            "OBSLATITUDE=-99.9 lu comme non donn\x82 (1 bloc)\n");
  // -98.5 is an adjustment: 112.5 - 98.5.
  EXPECT_NE(converted.output.find(" 1 1 20010403.00000   14.000\r\n"), std::string::npos)
      << converted.output;
}

// ---- The session rules, on the measurements read back ----------------------------------------

struct Measurement {
  int symbol = 0, packet = 0;
  double time = 0;       // Julian day
  double magnitude = 0;
  double error = 0;
};

// The measurement lines of a converted file (date, magnitude and error columns as written).
std::vector<Measurement> Measurements(const std::string& output) {
  std::vector<Measurement> result;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 28 || line.compare(0, 4, "MES ") == 0 || line[1] < '0' || line[1] > '9') {
      continue;
    }
    Measurement m;
    m.symbol = std::stoi(line.substr(0, 2));
    m.packet = std::stoi(line.substr(2, 2));
    const double date = std::stod(line.substr(4, 15));
    const double year = std::floor(date / 10000), month = std::floor(date / 100) - year * 100;
    m.time = JulianDay(year, month, date - year * 10000 - month * 100);
    m.magnitude = std::stod(line.substr(21, 7));
    if (line.size() >= 34) m.error = std::stod(line.substr(28, 6));
    result.push_back(m);
  }
  return result;
}

// A block of `count` points from Julian day `first` on at `step` days: magnitude `magnitude`
// plus a ramp of 0.001 mag per point, error 0.010.
std::string Session(const std::string& observer, double first, int count, double step,
                    double magnitude) {
  std::string data;
  for (int k = 0; k < count; ++k) {
    char line[80];
    std::snprintf(line, sizeof line, "DATA=%.6f|%.3f|0.010\n", first + k * step,
                  magnitude + 0.001 * k);
    data += line;
  }
  return Block(observer, "", data);
}

int PacketCount(const std::vector<Measurement>& measurements) {
  int count = 0;
  for (const Measurement& m : measurements) count = std::max(count, m.packet);
  return count;
}

std::vector<Measurement> OfPacket(const std::vector<Measurement>& measurements, int packet) {
  std::vector<Measurement> result;
  for (const Measurement& m : measurements) {
    if (m.packet == packet) result.push_back(m);
  }
  return result;
}

TEST(AlcdefSessions, BlocksOutOfTimeOrderAreWrittenInTimeOrder) {
  // Third night first in the file, then the first night, then the second night (its points
  // listed backwards).
  std::string backwards;
  for (int k = 5; k >= 0; --k) {
    backwards += "DATA=" + std::to_string(2452001.5 + 0.01 * k) + "|13.0|0.01\n";
  }
  const Converted converted = Import(Session("C", 2452002.5, 6, 0.01, 12.0) +
                                     Session("A", 2452000.5, 6, 0.01, 10.0) +
                                     Block("B", "", backwards));
  const std::vector<Measurement> m = Measurements(converted.output);
  ASSERT_EQ(m.size(), 18u);
  for (std::size_t k = 1; k < m.size(); ++k) {
    EXPECT_LT(m[k - 1].time, m[k].time) << k;
    EXPECT_LE(m[k - 1].packet, m[k].packet) << k;
  }
  EXPECT_EQ(m.front().packet, 1);
  EXPECT_NEAR(m.front().magnitude, 10.0, 1e-9);
  EXPECT_EQ(m[6].packet, 2);
  EXPECT_NEAR(m[6].magnitude, 13.0, 1e-9);
  EXPECT_EQ(m.back().packet, 3);
  // Symbols follow the observers in the order written.
  EXPECT_EQ(m.front().symbol, 1);
  EXPECT_EQ(m[6].symbol, 2);
  EXPECT_EQ(m.back().symbol, 3);
  EXPECT_NE(converted.console.find("Rien d'omis; 3 sessions, 18 mesures"), std::string::npos)
      << converted.console;
}

TEST(AlcdefSessions, RepeatedPointAtABlockBoundaryIsLeftOut) {
  // The second block starts with the last point of the first one (as published, 0.05 s apart),
  // with another magnitude: the point already taken stays.
  const std::string first = Session("A", 2452000.5, 6, 0.01, 10.0);
  const std::string second =
      Block("A", "", "DATA=2452000.5500005|20.000|0.010\n" +
                         std::string("DATA=2452000.56|20.0\nDATA=2452000.57|20.0\n"
                                     "DATA=2452000.58|20.0\nDATA=2452000.59|20.0\n"
                                     "DATA=2452000.60|20.0\n"));
  const Converted converted = Import(first + second);
  const std::vector<Measurement> m = Measurements(converted.output);
  ASSERT_EQ(m.size(), 11u);
  EXPECT_EQ(OfPacket(m, 1).size(), 6u);
  EXPECT_NEAR(OfPacket(m, 1).back().magnitude, 10.005, 1e-9);
  EXPECT_EQ(OfPacket(m, 2).size(), 5u);
  EXPECT_NEAR(OfPacket(m, 2).front().time, 2452000.56, 1e-5);
  EXPECT_NE(converted.console.find("Omis: 1 mesure r\x82p\x82t\x82" "e; 2 sessions, 11 mesures"),
            std::string::npos)
      << converted.console;
}

TEST(AlcdefSessions, SessionsTooShortForAZeroPointAreLeftOut) {
  struct ShortCase {
    const char* what;
    std::string block;
    const char* console;
  };
  const ShortCase cases[] = {
      {"a block of three points", Session("B", 2452001.5, 3, 0.02, 11.0),
       "Omis: 1 session trop courte (3 mesures); 2 sessions, 12 mesures"},
      {"five points within 0.016 d", Session("B", 2452001.5, 5, 0.004, 11.0),
       "Omis: 1 session trop courte (5 mesures); 2 sessions, 12 mesures"},
  };
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted converted = Import(Session("A", 2452000.5, 6, 0.01, 10.0) + c.block +
                                       Session("C", 2452002.5, 6, 0.01, 12.0));
    const std::vector<Measurement> m = Measurements(converted.output);
    ASSERT_EQ(m.size(), 12u);
    EXPECT_EQ(PacketCount(m), 2);
    for (const Measurement& x : m) EXPECT_NE(std::floor(x.magnitude), 11.0);
    EXPECT_EQ(OfPacket(m, 2).front().symbol, 2);  // the left-out observer gets no symbol
    EXPECT_NE(converted.console.find(c.console), std::string::npos) << converted.console;
    EXPECT_EQ(converted.output.find("MES B\r\n"), std::string::npos);
  }
}

TEST(AlcdefSessions, TwentySessionsKeepTheFifteenLargest) {
  // Session k (k = 0..19, one per night) has 5 + (k * 7) % 20 points: all sizes 5..24 once.
  std::string input;
  for (int k = 0; k < 20; ++k) {
    input += Session("A", 2452000.5 + k, 5 + (k * 7) % 20, 0.006, 10.0 + k);
  }
  const Converted converted = Import(input);
  const std::vector<Measurement> m = Measurements(converted.output);
  ASSERT_EQ(PacketCount(m), 15);
  double previousFirst = 0;
  for (int packet = 1; packet <= 15; ++packet) {
    const std::vector<Measurement> session = OfPacket(m, packet);
    ASSERT_FALSE(session.empty());
    const int night = static_cast<int>(std::lround(session.front().magnitude - 10.0));
    EXPECT_EQ(static_cast<int>(session.size()), 5 + (night * 7) % 20) << packet;
    EXPECT_GE(session.size(), 10u) << packet;  // the five smallest (5..9 points) are left out
    EXPECT_GT(session.front().time, previousFirst);
    previousFirst = session.front().time;
  }
  EXPECT_NE(converted.console.find("Omis: 5 sessions au-del\x85 de 15 (35 mesures); 15 sessions, "
                                   "255 mesures"),
            std::string::npos)
      << converted.console;
}

// The session left out is named by its first day, the fraction cut and not rounded: a session
// that starts a minute before midnight on June 30 is "2020-06-30.99", not "2020-06-31.00".
TEST(AlcdefSessions, TheSessionsLeftOutAreNamedByADayTheCalendarHas) {
  std::string input;
  for (int k = 0; k < 15; ++k) input += Session("A", 2459000.5 + k, 10, 0.006, 10.0 + k);
  input += Session("A", 2459031.5 - 1.0 / 1440, 5, 0.006, 9.0);  // 2020-06-30 23:59
  const Converted converted = Import(input);
  EXPECT_NE(converted.console.find("Sessions au-del\x85 de 15: 2020-06-30.99 (5 mesures)"),
            std::string::npos)
      << converted.console;
}

// 2000 points: 10 sessions of 200 points, one a minute; groups of 2 would leave 1000 points,
// groups of 3 give 670.
TEST(AlcdefSessions, TwoThousandPointsAreCombinedWithinTheStore) {
  std::string input;
  for (int k = 0; k < 10; ++k) input += Session("A", 2452000.5 + k, 200, 1.0 / 1440, 10.0 + k);
  const Converted converted = Import(input);
  const std::vector<Measurement> m = Measurements(converted.output);
  EXPECT_EQ(m.size(), 670u);
  EXPECT_NE(converted.console.find("Rien d'omis; 10 sessions, 2000 mesures group\x82" "es par 3 en "
                                   "670 points"),
            std::string::npos)
      << converted.console;
  ASSERT_EQ(PacketCount(m), 10);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    const std::vector<Measurement> session = OfPacket(m, k + 1);
    const double first = 2452000.5 + k, last = first + 199.0 / 1440;
    // The first and the last group still stand at the session's ends: the mean of the first
    // three minutes, and the last point alone (200 = 66 x 3 + 2: the last group holds two).
    EXPECT_NEAR(session.front().time, first + 1.0 / 1440, 1e-5);
    EXPECT_NEAR(session.back().time, last - 0.5 / 1440, 1e-5);
    // Equal errors: the mean magnitude and the error of the mean, sigma / sqrt(3), with the
    // floor of 0.010 added in quadrature, undivided.
    EXPECT_NEAR(session.front().magnitude, 10.0 + k + 0.001, 1e-9);
    EXPECT_NEAR(session.front().error, 0.012, 1e-9);  // sqrt(0.0058^2 + 0.010^2) = 0.0115
    EXPECT_NEAR(session.back().error, 0.012, 1e-9);   // sqrt(0.0071^2 + 0.010^2) = 0.0122
  }
}

// 15 sessions of 60 points six minutes apart: no two points lie within 5 minutes, so the 768
// asks for a longer span, 10 minutes, with groups of 2.
TEST(AlcdefSessions, SparsePointsWidenTheSpanOfAGroup) {
  std::string input;
  for (int k = 0; k < 15; ++k) input += Session("A", 2452000.5 + k, 60, 6.0 / 1440, 10.0 + k);
  const Converted converted = Import(input);
  const std::vector<Measurement> m = Measurements(converted.output);
  EXPECT_EQ(m.size(), 450u);
  EXPECT_NE(converted.console.find("Rien d'omis; 15 sessions, 900 mesures group\x82" "es par 2 en "
                                   "450 points de 10 min au plus"),
            std::string::npos)
      << converted.console;
}

TEST(AlcdefSessions, BlocksWithoutEndDataEndAtTheNextBlockOrTheEndOfTheFile) {
  std::string input;
  for (int k = 0; k < 3; ++k) {
    std::string block = Session("A", 2452000.5 + k, 6, 0.01, 10.0 + k);
    block.erase(block.rfind("ENDDATA\n"));
    input += block;
  }
  const Converted converted = Import(input);
  const std::vector<Measurement> m = Measurements(converted.output);
  ASSERT_EQ(m.size(), 18u);
  EXPECT_EQ(PacketCount(m), 3);
  for (int packet = 1; packet <= 3; ++packet) EXPECT_EQ(OfPacket(m, packet).size(), 6u);
  EXPECT_NE(converted.console.find("Rien d'omis; 3 sessions, 18 mesures"), std::string::npos);
}

TEST(AlcdefImport, MissingInputLeavesTheOutputAsItWas) {
  const std::filesystem::path dir = MakeScratchDirectory();
  WriteWholeFile(dir / "out.obs", "old\n");
  ConsoleCaptureBegin();
  EXPECT_EQ(ImportAlcdef((dir / "missing.txt").string(), (dir / "out.obs").string()),
            AlcdefOutcome::kFailed);
  EXPECT_EQ(ConsoleCaptureEnd(),
            "Fichier ALCDEF introuvable ou illisible: " + (dir / "missing.txt").string() + "\n");
  EXPECT_EQ(ReadWholeFile(dir / "out.obs"), "old\n");
  std::filesystem::remove_all(dir);
}

TEST(AlcdefImport, UsageWhenANameIsMissing) {
  for (const char* argument : {"/ALCDEF=", "/ALCDEF=in.txt", "/alcdef=in.txt,"}) {
    SCOPED_TRACE(argument);
    ConsoleCaptureBegin();
    EXPECT_EQ(HandleAlcdefArgument(argument), AlcdefOutcome::kUsageShown);
    EXPECT_EQ(ConsoleCaptureEnd(), "/ALCDEF=fentr\x82" "e,fsortie\n");
  }
}

}  // namespace
