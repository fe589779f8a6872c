// The choice of the answer between the scanned period and its double by the shape of the curve:
// the built palvenor on synthetic objects in the automatic mode with BIM, whose curve at half
// the rotation period has a single maximum and a wiggle at its faint end.
#include <gtest/gtest.h>

#include "test_files.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr double kPeriod = 0.3;  // days: the rotation
constexpr double kEpoch = 2452002.5;

// Over one rotation: a2 cos 2x + a4 cos 4x + a1 cos x. At half the rotation the even part reads
// a2 cos y + a4 cos 2y, whose magnitude has a second, shallow minimum (a wiggle of a few mmag
// at the faint end) where a4 exceeds a2 / 4.
struct Curve {
  double a1, a2, a4;
};

// Up to four nights over six days, 60 measurements each over 0.25 d, each night a packet with
// its own zero point; a small deterministic noise.
std::string Observations(const Curve& c, int nightCount) {
  std::string text = "NOM 9003 Unpic\r\nFIS unpic\r\nDER 2\r\nDEA 3\r\nBIM\r\n";
  const int nights[] = {0, 1, 3, 6};
  for (int n = 0; n < nightCount; ++n) {
    for (int k = 0; k < 60; ++k) {
      const double t = 2452000.6 + nights[n] + k * 0.25 / 59;
      const double phi = (t - kEpoch) * 2 * M_PI / kPeriod;
      const double noise = 0.01 * (std::fmod((n * 60 + k) * 0.6180339887, 1.0) - 0.5);
      const double m = 13.0 + 0.4 * n + c.a1 * std::cos(phi) + c.a2 * std::cos(2 * phi) +
                       c.a4 * std::cos(4 * phi) + noise;
      char line[80];
      std::snprintf(line, sizeof line, "%2d%2d %15.7f  %6.3f %5.3f\r\n", 1, n + 1, t, m, 0.010);
      text += line;
    }
  }
  return text;
}

struct ChoiceCase {
  const char* what;
  Curve curve;
  int nights;
  double period;  // expected (days)
  bool doubled;   // by the shape: the line that says so
  int code;       // the reliability code U
};

const ChoiceCase kChoiceCases[] = {
    // 0.50 mag: a/b of at least 1.58, an elongated body, two maxima per rotation.
    // U=3: the half has one maximum for 0.5 mag, the two halves of the double are alike.
    {"single maximum and a wiggle, 0.50 mag: doubled", {0, 0.25, 0.07}, 4, kPeriod, true, 3},
    // 0.25 mag: an albedo curve may have a single maximum; the half stands.
    // U=2: nothing in the data tells the rotation from its half.
    {"single maximum and a wiggle, 0.25 mag: the half", {0, 0.125, 0.035}, 4, kPeriod / 2, false, 2},
    // 0.60 mag, but two maxima that stand out (the second 0.10 mag deep) at the period found:
    // a double-peaked curve of its own, nothing is doubled.
    // U=3: two maxima and alike halves exclude the double.
    {"two maxima that stand out, 0.60 mag: as found", {0, 0.25, 0.15}, 4, kPeriod / 2, false, 3},
    // The first curve again, on one night: 0.25 d observed, less than a turn of the doubled
    // 0.3 d, whose second maximum nothing could show; the period found stands.
    // U=2: the half of a curve of 0.5 mag stands undecided.
    {"single maximum, 0.50 mag, doubled period not a turn observed", {0, 0.25, 0.07}, 1, kPeriod / 2,
     false, 2},
};

TEST(AnswerChoice, LargeSingleMaximumDoublesThePeriod) {
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path dir = ScratchDirectory("palvenor_answer_choice_");
    std::ofstream(dir / "palvenor.obs", std::ios::binary) << Observations(c.curve, c.nights);
    std::string out;
    const std::string command =
        "cd '" + dir.string() + "' && '" PROGRAM_PATH "' unpic /AUTO </dev/null";
    ASSERT_EQ(RunCommand(command, out), 0);
    const std::size_t at = out.rfind("\nT=");
    ASSERT_NE(at, std::string::npos) << out;
    const double period = std::stod(out.substr(at + 3));
    EXPECT_NEAR(period, c.period, 1e-3 * c.period) << out;
    // The strict count of the single-maximum rule sees the wiggle: it never doubles these.
    EXPECT_EQ(out.find("Un seul maximum par cycle"), std::string::npos);
    const std::string line = "Un seul maximum marqu\xC3\xA9 par cycle \xC3\xA0 0.15";
    EXPECT_EQ(out.find(line) != std::string::npos, c.doubled) << out;
    EXPECT_NE(out.find("Fiabilit\xC3\xA9: U=" + std::to_string(c.code) + " "), std::string::npos) << out;
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
