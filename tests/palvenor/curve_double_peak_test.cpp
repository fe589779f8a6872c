// The doubling of a scanned period whose curve has a single maximum (BIM): the keyword, the
// maxima of a Fourier series over one cycle, and the built palvenor on synthetic objects, in the
// automatic mode with and without the keyword and in the interactive mode.
#include <gtest/gtest.h>

#include "test_files.h"
#include "keyword_reading.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "palvenor/curve/double_peak.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

struct MaximaCase {
  const char* what;
  int degree, shift;
  double a1, b1, a2, b2;
  int maxima;
};

// v = a1 cos x + a2 cos 2x has one minimum of the magnitude per cycle while |a2| < |a1| / 4.
const MaximaCase kMaximaCases[] = {
    {"the fundamental alone", 1, 0, 0.2, 0, 0, 0, 1},
    {"a sine fundamental", 1, 0, 0, -0.2, 0, 0, 1},
    {"the second harmonic alone", 2, 0, 0, 0, 0.2, 0.1, 2},
    {"a weak second harmonic", 2, 0, 0.2, 0, 0.04, 0, 1},
    {"a second harmonic past a quarter of the first", 2, 0, 0.2, 0, 0.06, 0, 2},
    {"a flat curve", 2, 0, 0, 0, 0, 0, 0},
    {"without the fundamental, degree 1 is the second harmonic", 1, 1, 0.2, 0, 0, 0, 2},
};

TEST(DoublePeak, MaximaOfTheCurve) {
  for (const MaximaCase& c : kMaximaCases) {
    SCOPED_TRACE(c.what);
    FitModel model;
    model.packets = 3;
    model.degree = c.degree;
    model.shift = c.shift;
    CoefficientTable table;
    table.entry[1].value = 14;  // the zero points do not count
    table.entry[2].value = 1;
    table.entry[CosineEntry(3, 1)].value = c.a1;
    table.entry[SineEntry(3, 1)].value = c.b1;
    if (c.degree >= 2) {
      table.entry[CosineEntry(3, 2)].value = c.a2;
      table.entry[SineEntry(3, 2)].value = c.b2;
    }
    EXPECT_EQ(CurveMaxima(model, table), c.maxima);
  }
}

// The keyword toggles, as H0Z, POP and PMA do; other objects' lines do not count.
TEST(DoublePeak, BimKeywordToggles) {
  struct KeywordCase {
    const char* lines;
    bool bimodal;
  };
  const KeywordCase cases[] = {
      {"NOM Un\nNOM Deux\n", false},
      {"NOM Un\nNOM Deux\nBIM\n", true},
      {"NOM Un\nNOM Deux\nbim\nBIM\n", false},
      {"NOM Un\nBIM\nNOM Deux\n", false},
  };
  for (const KeywordCase& c : cases) {
    SCOPED_TRACE(c.lines);
    ReadSecondObject(c.lines);
    EXPECT_EQ(objectInfo.bimodal, c.bimodal);
    ReleaseObservationStore(observationStore);
  }
}

// ---- The built program ---------------------------------------------------------------------

constexpr double kPeriod = 0.3;  // days
constexpr double kEpoch = 2452002.5;

struct Curve {
  double a1, b1, a2, b2, a3, b3, a4, b4;  // mag
};

// Even harmonics only: at half the period the curve is 0.25 cos + 0.03 cos 2x, one maximum.
const Curve kEvenCurve = {0, 0, 0.25, 0.08, 0, 0, 0.03, 0};
// Two unequal maxima: the first and third harmonics make the halves differ.
const Curve kIrregularCurve = {0.07, -0.03, 0.22, 0.06, 0.03, 0.04, 0, 0};

// Four nights over six days, 60 measurements each over 0.25 d, each night a packet with its
// own zero point; a small deterministic noise.
std::string Observations(const Curve& c, const std::string& extraLines) {
  std::string text = "NOM 9002 Deuxpics\r\nFIS deuxpi\r\nDER 2\r\nDEA 3\r\n" + extraLines;
  const int nights[] = {0, 1, 3, 6};
  for (int n = 0; n < 4; ++n) {
    for (int k = 0; k < 60; ++k) {
      const double t = 2452000.6 + nights[n] + k * 0.25 / 59;
      const double phi = (t - kEpoch) * 2 * M_PI / kPeriod;
      const double noise = 0.01 * (std::fmod((n * 60 + k) * 0.6180339887, 1.0) - 0.5);
      const double m = 13.0 + 0.4 * n + c.a1 * std::cos(phi) + c.b1 * std::sin(phi) +
                       c.a2 * std::cos(2 * phi) + c.b2 * std::sin(2 * phi) +
                       c.a3 * std::cos(3 * phi) + c.b3 * std::sin(3 * phi) +
                       c.a4 * std::cos(4 * phi) + c.b4 * std::sin(4 * phi) + noise;
      char line[80];
      std::snprintf(line, sizeof line, "%2d%2d %15.7f  %6.3f %5.3f\r\n", 1, n + 1, t, m, 0.010);
      text += line;
    }
  }
  return text;
}

struct RuleCase {
  const char* what;
  const Curve* curve;
  const char* keyword;    // extra object lines
  const char* arguments;  // after the object's name
  const char* input;      // standard input
  double period;          // expected
  bool doubled;
};

const RuleCase kRuleCases[] = {
    {"even harmonics, BIM, /AUTO: doubled", &kEvenCurve, "BIM\r\n", "/AUTO", "", kPeriod, true},
    {"even harmonics, /AUTO without BIM: half the period", &kEvenCurve, "", "/AUTO", "",
     kPeriod / 2, false},
    {"even harmonics, BIM twice (off again), /AUTO", &kEvenCurve, "BIM\r\nBIM\r\n", "/AUTO", "",
     kPeriod / 2, false},
    {"even harmonics, BIM, interactive: as found", &kEvenCurve, "BIM\r\n", "",
     "O0.02\n3\n90\nOO", kPeriod / 2, false},
    {"irregular double-peaked curve, BIM, /AUTO: not doubled", &kIrregularCurve, "BIM\r\n",
     "/AUTO", "", kPeriod, false},
};

TEST(DoublePeak, SingleMaximumDoublesThePeriodInTheAutomaticModeWithBim) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path dir = ScratchDirectory("palvenor_double_peak_");
    std::ofstream(dir / "palvenor.obs", std::ios::binary) << Observations(*c.curve, c.keyword);
    std::ofstream(dir / "input.txt", std::ios::binary) << c.input;
    std::string out;
    const std::string command = "cd '" + dir.string() + "' && '" PROGRAM_PATH "' deuxpics " +
                                c.arguments + " <input.txt";
    ASSERT_EQ(RunCommand(command, out), 0);
    const std::size_t at = out.rfind("\nT=");
    ASSERT_NE(at, std::string::npos) << out;
    const double period = std::stod(out.substr(at + 3));
    const double error = std::stod(out.substr(out.find("\xC2\xB1", at) + 2));
    EXPECT_GT(error, 0);
    EXPECT_NEAR(period, c.period, 5 * error) << "formal error " << error;
    const std::string line = "Un seul maximum par cycle \xC3\xA0 ";
    EXPECT_EQ(out.find(line) != std::string::npos, c.doubled);
    if (c.doubled) {
      // Said once, before the period is offered.
      EXPECT_LT(out.find(line), out.find("P\xC3\xA9riode trouv\xC3\xA9" "e:  0.3"));
    }
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
