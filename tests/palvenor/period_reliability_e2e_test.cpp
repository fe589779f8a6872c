// How sure the period is, end to end: synthetic objects made here go through the built program
// with /AUTO /CSV /HTML; a unique period gets U=3, a one-day alias that fits as well U=2 with the
// alias listed and labelled, a flat curve in noise U=1. The results table is read back by
// Python's csv module and gives the period of the report.
#include <gtest/gtest.h>

#include "synthetic_reports.h"
#include "test_files.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The shape of a light curve: a fundamental and a second harmonic of the given half amplitudes.
struct Curve {
  double period = 1;  // days
  double first = 0;   // half amplitude of the fundamental (mag)
  double second = 0;  // half amplitude of the second harmonic (mag)
};

// One session: `points` measurements evenly spread over `length` days from `start` (a Julian
// day), mean magnitude 14, with Gaussian noise `sigma` (also the stated error).
std::string Session(double start, double length, int points, const Curve& c, double sigma,
                    Noise& noise, int packet) {
  std::string lines;
  for (int i = 0; i < points; ++i) {
    const double t = start + length * i / (points - 1);
    const double x = 2 * M_PI * t / c.period;
    const double m = 14 + c.first * std::cos(x) + c.second * std::sin(2 * x + 0.7) +
                     sigma * noise.Normal();
    char line[80];
    std::snprintf(line, sizeof line, " 1%2d %15.6f  %6.3f %5.3f %6.3f\r\n", packet, t, m, sigma,
                  0.0);
    lines += line;
  }
  return lines;
}

std::string Header(const std::string& name, const std::string& stem, int searchDegree = 2) {
  return "NOM " + name + "\r\nFIS " + stem + "\r\nDER " + std::to_string(searchDegree) +
         "\r\nDEA 2\r\nMES A. Observateur\r\n";
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Long sessions on eight nights of a curve with two unequal maxima: one period fits.
std::string UniquePeriodObject(const std::string& name) {
  Noise noise{1};
  const Curve c{0.2345, 0.08, 0.2};
  std::string obs = Header(name, "unique");
  for (int night = 0; night < 8; ++night) {
    obs += Session(2461000.30 + night + 0.013 * night, 0.25, 40, c, 0.01, noise, night + 1);
  }
  return obs;
}

// A sinusoid in short sessions at the same time of every night, scanned with the fundamental
// only: the phases sampled at frequency f and at f +- 1 cycle per day differ by little within a
// session, so both fit the data as well.
std::string AliasObject() {
  Noise noise{2};
  const Curve c{0.37, 0.12, 0.0};
  std::string obs = Header("Alias", "alias", 1);
  for (int night = 0; night < 16; ++night) {
    obs += Session(2461000.40 + night, 0.03, 8, c, 0.03, noise, 1);
  }
  return obs;
}

// A constant magnitude in noise, in long sessions.
std::string FlatObject() {
  Noise noise{3};
  const Curve c{1, 0, 0};
  std::string obs = Header("Plat", "plat");
  for (int night = 0; night < 5; ++night) {
    obs += Session(2461000.30 + night, 0.2, 40, c, 0.02, noise, 1);
  }
  return obs;
}

// The refined period of the fit display ("T=0.23450000±...").
std::string ReportedPeriod(const std::string& report) {
  const std::string line = LineStarting(report, "T=");
  return line.substr(2, line.find("\xC2\xB1") - 2);
}

// The alternatives block of the report: the lines between its title and the reliability line.
std::string Alternatives(const std::string& report) {
  const std::size_t from = report.find("Autres p\xC3\xA9riodes de la recherche");
  const std::size_t to = report.find("Fiabilit\xC3\xA9: ");
  if (from == std::string::npos || to == std::string::npos || to < from) return {};
  return report.substr(from, to - from);
}

class PeriodReliability : public testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDirectory("palvenor_reliability_"); }
  void TearDown() override { fs::remove_all(dir_); }
  RedirectedRun Run(const std::string& arguments) {
    return RunRedirected(dir_, PROGRAM_PATH, arguments);
  }
  fs::path dir_;
};

TEST_F(PeriodReliability, UniquePeriodIsSure) {
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << UniquePeriodObject("Unique");
  const RedirectedRun run = Run("1 /AUTO /HTML");
  ASSERT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  EXPECT_NEAR(std::stod(ReportedPeriod(out)), 0.2345, 1e-4) << out;
  EXPECT_TRUE(StartsWith(LineStarting(out, "Fiabilit\xC3\xA9: "),
                         "Fiabilit\xC3\xA9: U=3 (s\xC3\xBBre), autres"))
      << out;
  // The alternatives stand between the last line of the fit and the reliability line, each
  // excluded.
  const std::string block = Alternatives(out);
  ASSERT_FALSE(block.empty()) << out;
  EXPECT_NE(block.find("P (j)"), std::string::npos);
  // The catalogue shows the code beside the period, in the period's cell.
  const std::string page = ReadFileBytes(dir_ / "palvenor.htm");
  EXPECT_NE(page.find("&plusmn;"), std::string::npos);
  const std::size_t cell = page.find("<A HREF=\"runiquea.png\">");
  ASSERT_NE(cell, std::string::npos) << page;
  const std::size_t from = page.find('\n', cell) + 1;
  const std::string periodLine = page.substr(from, page.find('\n', from) - from);
  EXPECT_EQ(periodLine.substr(0, 15), "         <BR>0,") << periodLine;
  EXPECT_EQ(periodLine.substr(periodLine.size() - 4), " U=3") << periodLine;
}

TEST_F(PeriodReliability, OneDayAliasThatFitsAsWellIsAmbiguous) {
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << AliasObject();
  const RedirectedRun run = Run("1 /AUTO");
  ASSERT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  EXPECT_TRUE(StartsWith(LineStarting(out, "Fiabilit\xC3\xA9: "),
                         "Fiabilit\xC3\xA9: U=2 (ambigu\xC3\xAB), "))
      << out;
  // The alias is listed, labelled, and not excluded.
  const std::string block = Alternatives(out);
  const std::size_t label = block.find("  alias d'un jour\n");
  ASSERT_NE(label, std::string::npos) << out;
  const std::size_t start = block.rfind('\n', label) + 1;
  double period = 0, scatter = 0, ratio = 0, probability = 0;
  ASSERT_EQ(std::sscanf(block.c_str() + start, "%lf %lf %lf %lf", &period, &scatter, &ratio,
                        &probability),
            4);
  EXPECT_GT(probability, 0.1);
  const double chosen = std::stod(ReportedPeriod(out));
  EXPECT_NEAR(std::fabs(1 / chosen - 1 / period), 1.0, 0.05) << chosen << " " << period;
}

TEST_F(PeriodReliability, FlatCurveInNoiseIsUncertain) {
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << FlatObject();
  const RedirectedRun run = Run("1 /AUTO");
  ASSERT_EQ(run.exitCode, 0);
  const std::string line = LineStarting(run.output, "Fiabilit\xC3\xA9: ");
  EXPECT_TRUE(StartsWith(line, "Fiabilit\xC3\xA9: U=1 (incertaine), ")) << run.output;
  EXPECT_NE(line.find("sous le bruit"), std::string::npos) << line;
}

TEST_F(PeriodReliability, GivenPeriodIsSaidToBeGiven) {
  std::string obs = UniquePeriodObject("Unique");
  obs.insert(obs.find("DER"), "PER 0.2345\r\n");
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << obs;
  const RedirectedRun run = Run("1 /AUTO /HTML");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(LineStarting(run.output, "Fiabilit\xC3\xA9: "),
            "Fiabilit\xC3\xA9: p\xC3\xA9riode donn\xC3\xA9" "e, sans recherche de p\xC3\xA9riode")
      << run.output;
  EXPECT_EQ(Alternatives(run.output), "");
  EXPECT_EQ(ReadFileBytes(dir_ / "palvenor.htm").find(" U="), std::string::npos);
}

// Each analysed object appends its row; /INIT starts the table anew. Python's csv module reads
// the rows back: a name with commas, double quotes and accents stays one field, and the period
// is that of the report.
TEST_F(PeriodReliability, ResultsTableReadsBackWithTheReportedPeriod) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string name = "12 \"Victoria\", l'\x82t\x82";  // CP437
  Noise noise{4};
  std::string obs = UniquePeriodObject(name) + AliasObject() +
                    Header("Refus", "refus") + "PMA\r\n" + Session(2461000.3, 0.2, 40, {1, 0, 0}, 0.02, noise, 1);
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << obs;
  std::ofstream(dir_ / "palvenor.csv") << "old,table\r\n";
  const RedirectedRun first = Run("1 /AUTO /CSV /INIT");
  const RedirectedRun second = Run("2 /AUTO /CSV");
  const RedirectedRun third = Run("3 /AUTO /CSV");  // "/AUTO pas admis": no result
  ASSERT_EQ(first.exitCode, 0);
  ASSERT_EQ(third.output.find("/AUTO pas admis") != std::string::npos, true) << third.output;

  std::ofstream(dir_ / "read.py")
      << "import csv\n"
         "with open('palvenor.csv', encoding='utf-8', newline='') as f:\n"
         "    rows = list(csv.reader(f))\n"
         "print(len(rows))\n"
         "for row in rows:\n"
         "    print(len(row), '|'.join(row))\n";
  std::string output;
  ASSERT_EQ(RunCommand("cd '" + dir_.string() + "' && python3 read.py", output), 0) << output;
  std::istringstream lines(output);
  std::string count, header, row1, row2, row3;
  std::getline(lines, count);
  std::getline(lines, header);
  std::getline(lines, row1);
  std::getline(lines, row2);
  std::getline(lines, row3);
  EXPECT_EQ(count, "4") << output;
  // The second period's six columns follow the file, empty without SEP.
  EXPECT_EQ(header,
            "24 object|name|stem|epoch_jd|period_d|period_error_d|scatter|amplitude_mag|degree|"
            "measurements|packets|first_jd|last_jd|U|alternatives_d|period_h|reason|file|"
            "second_period_d|second_period_h|second_amplitude_mag|second_kind|second_p|second_role");
  const std::string utf8Name = "12 \"Victoria\", l'\xC3\xA9t\xC3\xA9";
  EXPECT_EQ(row1.substr(0, 3 + 2 + utf8Name.size() + 8), "24 1|" + utf8Name + "|unique|") << row1;
  EXPECT_EQ(row1.substr(row1.size() - 19), "|palvenor.obs||||||") << row1;
  EXPECT_NE(row1.find("|" + ReportedPeriod(first.output) + "|"), std::string::npos) << row1;
  EXPECT_NE(row1.find("|3|"), std::string::npos) << row1;
  EXPECT_NE(row2.find("|" + ReportedPeriod(second.output) + "|"), std::string::npos) << row2;
  EXPECT_NE(row2.find("|2|"), std::string::npos) << row2;
  EXPECT_EQ(row3, "24 3|Refus|refus||||||||||||||/AUTO pas admis|palvenor.obs||||||") << row3;
  // RFC 4180: every record ends with CR LF; the name is quoted with its double quotes doubled.
  const std::string table = ReadFileBytes(dir_ / "palvenor.csv");
  EXPECT_NE(table.find(",\"12 \"\"Victoria\"\", l'\xC3\xA9t\xC3\xA9\",unique,"), std::string::npos);
  EXPECT_EQ(table.substr(table.size() - 2), "\r\n");
  EXPECT_EQ(table.find("old,table"), std::string::npos);
}

}  // namespace
