// The search for a second period end to end, on an object like 5477 Holmes: a primary of
// 2.994 hours and 0.05 mag, and mutual events of 0.13 and 0.10 mag twice an orbit of 24.39 hours
// that dominate the curve; ten nights of seven hours over three weeks, with the import's
// keywords and SEP, through the built program with /AUTO /CSV. The primary is found first and
// the orbit (or its half) second, as events; without SEP no second period is searched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "synthetic_reports.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPrimary = 2.994 / 24;
constexpr double kOrbit = 24.39 / 24;

double Dip(double phase, double centre, double width) {
  const double x = std::fmod(phase - centre + 100.5, 1.0) - 0.5;
  return std::fabs(x) < width / 2 ? 0.5 * (1 + std::cos(2 * M_PI * x / width)) : 0;
}

std::string HolmesLike(const std::string& keywords) {
  Noise noise{5};
  std::string obs = "NOM Binaire\r\nFIS binai\r\n" + keywords + "MES A. Observateur\r\n";
  const int days[] = {0, 1, 3, 4, 6, 8, 11, 13, 16, 19};
  int packet = 0;
  for (int day : days) {
    ++packet;
    const double offset = 0.4 * (noise.Uniform() - 0.5);
    for (double t = 2460000.3 + day; t < 2460000.3 + day + 7.0 / 24; t += 6.0 / 1440) {
      const double phi = 2 * M_PI * (t - 2460000) / kPrimary;
      const double orbit = (t - 2460000.1) / kOrbit;
      const double m = 14 + offset + 0.025 * std::cos(2 * phi + 1) + 0.008 * std::cos(phi) +
                       0.13 * Dip(orbit, 0, 0.09) + 0.10 * Dip(orbit, 0.5, 0.09) + 0.008 * noise.Normal();
      char line[80];
      std::snprintf(line, sizeof line, " 1%2d %15.6f  %6.3f %5.3f\r\n", packet, t, m, 0.008);
      obs += line;
    }
  }
  return obs;
}

// The named fields of the last row of palvenor.csv (no field of this object is quoted).
std::string Field(const fs::path& csv, const std::string& name) {
  std::ifstream in(csv);
  std::string header, line, last;
  std::getline(in, header);
  while (std::getline(in, line)) last = line;
  std::stringstream h(header), r(last);
  std::string key, value;
  while (std::getline(h, key, ',') && std::getline(r, value, ',')) {
    if (!key.empty() && key.back() == '\r') key.pop_back();
    if (!value.empty() && value.back() == '\r') value.pop_back();
    if (key == name) return value;
  }
  return "";
}

class SecondPeriodEndToEnd : public testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDirectory("palvenor_second_period_"); }
  void TearDown() override { fs::remove_all(dir_); }
  RedirectedRun Run(const std::string& obs) {
    std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << obs;
    return RunRedirected(dir_, PROGRAM_PATH, "1 /AUTO /CSV");
  }
  fs::path dir_;
};

TEST_F(SecondPeriodEndToEnd, HolmesLikeBinaryGivesThePrimaryFirstAndTheOrbitSecond) {
  const RedirectedRun run = Run(HolmesLike("DER 2\r\nDEA 3\r\nBIM\r\nDRA\r\nSEP\r\n"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const double first = std::stod(Field(dir_ / "palvenor.csv", "period_d"));
  EXPECT_NEAR(first, kPrimary, 0.01 * kPrimary);
  const std::string second = Field(dir_ / "palvenor.csv", "second_period_d");
  ASSERT_FALSE(second.empty()) << run.output;
  const double p2 = std::stod(second);
  EXPECT_TRUE(std::fabs(p2 - kOrbit) < 0.01 * kOrbit || std::fabs(p2 - kOrbit / 2) < 0.01 * kOrbit / 2) << p2;
  EXPECT_EQ(Field(dir_ / "palvenor.csv", "second_kind"), "events");
  EXPECT_EQ(Field(dir_ / "palvenor.csv", "second_role"), "orbit");
  EXPECT_NE(run.output.find("Seconde p\xC3\xA9riode: "), std::string::npos) << run.output;
}

TEST_F(SecondPeriodEndToEnd, WithoutSepNothingIsSearched) {
  const RedirectedRun run = Run(HolmesLike("DER 2\r\nDEA 3\r\nBIM\r\nDRA\r\n"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("econde p\xC3\xA9riode"), std::string::npos);
  EXPECT_EQ(Field(dir_ / "palvenor.csv", "second_p"), "");
}

}  // namespace
