// Degenerate observation files through the whole analysis: every run must end normally, with
// exit status 0 for an analysed object and 1 for one without result, write plot files that an HP-GL reader accepts, and print and write nothing that is
// not a finite number.
#include <gtest/gtest.h>
#include <unistd.h>

#include "test_files.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A measurement line in the columns of the observation file.
std::string Measurement(int symbol, int packet, double jd, char flag, double magnitude,
                        double error) {
  char line[80];
  std::snprintf(line, sizeof line, "%2d%2d %15.6f%c %6.3f %5.3f  0.000", symbol, packet, jd, flag,
                magnitude, error);
  return line;
}

// A light curve of 60 points over three nights with a period of 0.25 days.
std::string Curve(char flag, double error) {
  std::string lines;
  for (int k = 0; k < 60; ++k) {
    const double t = 2461000.3 + (k / 20) + (k % 20) * 0.01;
    const double m = 14 + 0.2 * std::cos(2 * 3.14159265358979 * t / 0.25);
    lines += Measurement(1, 1, t, flag, m, error) + "\n";
  }
  return lines;
}

struct Case {
  const char* name;
  std::string object;       // the lines after "NOM" and "FIS"
  std::string switches;     // besides the object number
  std::string answers;      // fed to standard input
  int plots;                // plot files written: 7 for an analysed object, 1 (the period
                            // plot) when there are fewer measurements than unknowns or no
                            // result, 0 when nothing is usable or nothing varies
};

const std::regex kNonFinite(R"((^|[^A-Za-z])(nan|inf)([^A-Za-z]|$))", std::regex::icase);

class DegenerateInput : public testing::TestWithParam<Case> {};

TEST_P(DegenerateInput, EndsNormallyWithValidFiles) {
  const Case& c = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("palvenor_degenerate_" + std::to_string(::getpid()) + "_" + c.name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "palvenor.obs", std::ios::binary)
      << "NOM Cas limite\nFIS limite\n" << c.object;
  std::ofstream(dir / "answers.txt", std::ios::binary) << c.answers;
  std::string output;
  const int status = RunCommand("cd " + dir.string() + " && timeout 120 " PROGRAM_PATH " 1 " +
                                    c.switches + " <answers.txt", output);
  // Seven plots are those of an analysed object; fewer come with a run without result.
  ASSERT_EQ(status, c.plots == 7 ? 0 : 1) << "124 means the run did not end\n" << output.substr(0, 4000);
  EXPECT_FALSE(std::regex_search(output, kNonFinite)) << output.substr(0, 4000);

  const bool haveHp2xx = RunCommand("command -v hp2xx", output) == 0;
  int plots = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "palvenor.obs" || name == "answers.txt") continue;
    SCOPED_TRACE(name);
    EXPECT_FALSE(std::regex_search(ReadFileBytes(entry.path()), kNonFinite));
    if (entry.path().extension() != ".hpg") continue;
    ++plots;
    if (!haveHp2xx) continue;
    EXPECT_EQ(RunCommand("hp2xx -m png -f " + (dir / "render.png").string() + " " +
                             entry.path().string(), output), 0) << output;
    EXPECT_NE(output.find("HPGL command(s) ignored: 0"), std::string::npos) << output;
  }
  EXPECT_EQ(plots, c.plots);
  if (!HasFailure()) fs::remove_all(dir);
}

std::string Repeated(const std::string& line, int times) {
  std::string lines;
  for (int k = 0; k < times; ++k) lines += line + "\n";
  return lines;
}

const Case kCases[] = {
    {"all_excluded", Curve('X', 0.02), "/AUTO /HTML /CONV", "", 0},
    {"one_measurement", Measurement(1, 1, 2461000.5, ' ', 14.0, 0.02) + "\n", "/AUTO /HTML", "",
     1},
    {"same_time", Measurement(1, 1, 2461000.5, ' ', 14.0, 0.02) + "\n" +
                      Measurement(1, 1, 2461000.5, ' ', 14.3, 0.02) + "\n", "/AUTO /HTML", "", 1},
    {"tiny_error", Curve(' ', 1e-30), "/AUTO /HTML", "", 7},
    {"identical_lines", Repeated(Measurement(1, 1, 2461000.5, ' ', 14.0, 0.02), 768),
     "/AUTO /HTML", "", 0},
    {"period_1e-9", "PER 1e-9\n" + Curve(' ', 0.02), "/AUTO /HTML", "", 7},
    {"period_1e9", "PER 1e9\n" + Curve(' ', 0.02), "/AUTO /HTML", "", 1},
    // The questions answered on the console: scan from 0.25 to 0.25 days.
    {"tmin_equals_tmax", Curve(' ', 0.02), "/HTML", "O0.25\n0.25\n\nOO", 7},
};

INSTANTIATE_TEST_SUITE_P(Runs, DegenerateInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
