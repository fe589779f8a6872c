// The reliability code on objects where a sure word would be wrong, end to end: synthetic
// objects made here, each with the code it must get and why, through the built program with
// /AUTO /CSV; and a bimodal curve of large amplitude that stays sure.
#include <gtest/gtest.h>

#include "synthetic_reports.h"
#include "test_files.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Harmonic {
  int order;
  double amplitude;  // half amplitude (mag)
  double phase;      // radians
};

struct Night {
  double day;    // days after the first night
  double hours;  // its length
  double scale = 1;  // the curve's amplitude that night (the viewing geometry)
  double drift = 0;  // mag, linear over the night
};

// An object of one observer: a light curve of `period` days made of `harmonics`, measured every
// `cadence` minutes through each night with Gaussian noise `sigma` (also the stated error), a zero
// point of its own per night.
struct Synthetic {
  std::string keywords;  // the object's keyword lines, CR LF each
  double period;
  std::vector<Harmonic> harmonics;
  std::vector<Night> nights;
  double cadence = 6;
  double sigma = 0.01;
  uint64_t seed = 1;
};

std::string ObservationFile(const Synthetic& s) {
  Noise noise{s.seed};
  std::string obs = "NOM Essai\r\nFIS essai\r\n" + s.keywords + "MES A. Observateur\r\n";
  int packet = 0;
  for (const Night& night : s.nights) {
    ++packet;
    const double offset = 0.4 * (noise.Uniform() - 0.5);
    for (double t = 2460000.3 + night.day; t < 2460000.3 + night.day + night.hours / 24;
         t += s.cadence / 1440) {
      double m = 14 + offset + s.sigma * noise.Normal() +
                 night.drift * (t - 2460000.3 - night.day) * 24 / night.hours;
      for (const Harmonic& h : s.harmonics) {
        m += night.scale * h.amplitude * std::cos(h.order * 2 * M_PI * (t - 2460000) / s.period + h.phase);
      }
      char line[80];
      std::snprintf(line, sizeof line, " 1%2d %15.6f  %6.3f %5.3f\r\n", packet, t, m, s.sigma);
      obs += line;
    }
  }
  return obs;
}

const char* const kImportKeywords = "DER 2\r\nDEA 3\r\nBIM\r\nDRA\r\n";

// The period of the last fit display ("T=0.23450000±...").
double ReportedPeriod(const std::string& report) {
  const std::size_t at = report.rfind("\nT=");
  return at == std::string::npos ? 0 : std::stod(report.substr(at + 3));
}

class ReliabilityCases : public testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDirectory("palvenor_reliability_cases_"); }
  void TearDown() override { fs::remove_all(dir_); }
  RedirectedRun Run(const std::string& obs) {
    std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << obs;
    return RunRedirected(dir_, PROGRAM_PATH, "1 /AUTO /CSV");
  }
  fs::path dir_;
};

TEST_F(ReliabilityCases, EachCaseGetsTheCodeTheDataAllow) {
  struct Case {
    const char* what;
    Synthetic object;
    double found;        // the period the program finds (days)
    std::string reliability;  // the start of the reliability line it must give
    std::string reason;       // a piece of its reason
  };
  const std::string u1 = "Fiabilit\xC3\xA9: U=1 (incertaine), ";
  const std::string u2 = "Fiabilit\xC3\xA9: U=2 (ambigu\xC3\xAB), ";
  const Case cases[] = {
      // Strong third and fourth harmonics at degree 2: the scan takes half the period, where the
      // curve is fitted badly; the double fits far better.
      {"slow rotator at degree 2",
       {"DER 2\r\nDEA 3\r\n", 0.8, {{1, 0.02, 0.3}, {2, 0.08, 1}, {3, 0.12, 2}, {4, 0.10, 0.5}},
        {{0, 6}, {3, 6}, {5, 6}, {8, 6}, {12, 6}, {15, 6}}, 8},
       0.4, u2 + "le double 0.8", "j pr\xC3\xA9" "dit mieux"},
      // A night of 2.4 hours cannot show a rotation of about 5 hours.
      {"one night shorter than a rotation",
       {kImportKeywords, 0.2, {{1, 0.03, 0.3}, {2, 0.2, 1}}, {{0, 2.4}}, 4},
       0, u1 + "mesures sur 0.", " tour seulement"},
      // A night of 4 hours holds less than one rotation of the period found.
      {"one night of four hours",
       {kImportKeywords, 0.199, {{1, 0.03, 0.3}, {2, 0.2, 1}, {3, 0.03, 2}}, {{0, 4}}, 4},
       0, u1 + "mesures sur 0.", " tour seulement"},
      // Four nights of five hours hold less than a rotation of a period of about 20 hours.
      {"four nights of a slow rotator",
       {"DER 2\r\nDEA 3\r\nBIM\r\n", 0.728, {{1, 0.02, 0.3}, {2, 0.15, 1}, {3, 0.12, 2}, {4, 0.06, 0.2}},
        {{0, 5}, {2, 5}, {6, 5}, {9, 5}}, 6, 0.01, 3},
       0, u1 + "mesures sur 0.", " tour seulement"},
      // BIM doubles a single maximum; the doubled curve's halves are alike (no odd harmonic) and
      // its amplitude small: nothing excludes the half.
      {"doubled low-amplitude symmetric curve",
       {kImportKeywords, 0.3, {{2, 0.05, 1}}, {{0, 6}, {1, 6}, {3, 6}, {6, 6}}},
       0.3, u2 + "0.1", "j (moiti\xC3\xA9) non exclue"},
      // At degree 1 a double-peaked curve is fitted at half its period; the double fits better.
      {"degree 1",
       {"", 0.3, {{1, 0.03, 0.3}, {2, 0.2, 1}}, {{0, 6}, {1, 6}, {3, 6}, {6, 6}}},
       0.15, u2 + "le double 0.", "j pr\xC3\xA9" "dit mieux"},
      // The same doubling with an amplitude of 0.6 mag, on four nights of three hours (fourteen
      // measurements each, 1.6 rotations in all): the half is excluded by the curve, bimodal
      // curves being the rule at such an amplitude, but each night is one stretch, too few
      // folds for the double and P to be compared by prediction, and the halves of the double
      // are not observed at the same phases: the shape alone does not settle a file too thin to
      // test the double.
      {"high-amplitude bimodal curve too thin to compare the double",
       {kImportKeywords, 0.3, {{2, 0.3, 1}, {4, 0.05, 0.4}}, {{0, 3}, {1, 3}, {3, 3}, {4, 3}}, 13},
       0.3, u2 + "0.6", "j (double) non exclue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RedirectedRun run = Run(ObservationFile(c.object));
    const std::string line = LineStarting(run.output, "Fiabilit\xC3\xA9: ");
    EXPECT_EQ(line.substr(0, c.reliability.size()), c.reliability) << run.output;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    if (c.found > 0) {
      EXPECT_NEAR(ReportedPeriod(run.output), c.found, 0.002 * c.found) << run.output;
    }
  }
}

// The double of a double-peaked curve scanned at degree 1 is not a minimum of the scan (one
// harmonic at 2P cannot follow two maxima), and is listed among the alternatives all the same.
TEST_F(ReliabilityCases, DoubleAtDegreeOneIsListedWithItsProbability) {
  const Synthetic object{"", 0.3, {{1, 0.01, 0.3}, {2, 0.2, 1}}, {{0, 6}, {1, 6}, {3, 6}, {6, 6}}};
  const RedirectedRun run = Run(ObservationFile(object));
  const double chosen = ReportedPeriod(run.output);
  EXPECT_NEAR(chosen, 0.15, 0.001) << run.output;
  const std::size_t label = run.output.find("  double\n");
  ASSERT_NE(label, std::string::npos) << run.output;
  const std::size_t start = run.output.rfind('\n', label) + 1;
  double period = 0, scatter = 0, ratio = 0, probability = -1;
  ASSERT_EQ(std::sscanf(run.output.c_str() + start, "%lf %lf %lf %lf", &period, &scatter, &ratio,
                        &probability),
            4);
  EXPECT_NEAR(period, 2 * chosen, 1e-6);
  EXPECT_GE(probability, 0);
  EXPECT_TRUE(LineStarting(run.output, "Fiabilit\xC3\xA9: ").find("U=2") != std::string::npos)
      << run.output;
}

// Eight measurements of one night, scanned with DEA 3: the fit of degree 3 swings too far and
// the fit of degree 2 keeps the period without refining it. The period then has no error: none
// is printed (the entry held the error of a harmonic of degree 3) nor written in the table, and
// 0.4 rotations observed give U=1.
TEST_F(ReliabilityCases, KeptPeriodOfADegreeStepHasNoError) {
  const std::string obs =
      "NOM Objet 1\r\nFIS o0001\r\nDER 2\r\nDEA 3\r\nBIM\r\nDRA\r\nMES Observateur\r\n"
      " 1 1  2460015.633616  15.316 0.045\r\n 1 1  2460015.644141  15.124 0.045\r\n"
      " 1 1  2460015.654510  15.115 0.045\r\n 1 1  2460015.663592  15.203 0.045\r\n"
      " 1 1  2460015.674095  15.347 0.045\r\n 1 1  2460015.682751  15.454 0.045\r\n"
      " 1 1  2460015.690002  15.400 0.045\r\n 1 1  2460015.698921  15.311 0.045\r\n";
  const RedirectedRun run = Run(obs);
  EXPECT_NE(run.output.find("repris au degr\xC3\xA9 2"), std::string::npos) << run.output;
  const std::size_t last = run.output.rfind("\nT=");
  ASSERT_NE(last, std::string::npos) << run.output;
  EXPECT_EQ(run.output.substr(last + 1, 24), "T=0.15707439\xC2\xB1" "0.00000000") << run.output;
  const std::string table = ReadFileBytes(dir_ / "palvenor.csv");
  EXPECT_NE(table.find(",0.15707439,,"), std::string::npos) << table;
  EXPECT_NE(table.find(",1,"), std::string::npos) << table;
  EXPECT_NE(LineStarting(run.output, "Fiabilit\xC3\xA9: ").find("U=1 (incertaine), mesures sur 0.42 tour"),
            std::string::npos)
      << run.output;
}

// A random object of four nights (tests/palvenor/cases/degree-moves-period.obs, true period
// 0.2145714 d) whose scan at degree 2 prefers 0.179 d: degree 3 moves the period to one not
// related to it. The degree line says so, and the period, though right here, is not sure.
TEST_F(ReliabilityCases, PeriodMovedByTheSearchDegreeIsNotSure) {
  const RedirectedRun run =
      Run(ReadFileBytes(fs::path(SOURCE_DIR) / "tests/palvenor/cases/degree-moves-period.obs"));
  EXPECT_EQ(LineStarting(run.output, "Degr\xC3\xA9 de recherche choisi: "),
            "Degr\xC3\xA9 de recherche choisi: 3, p\xC3\xA9riode sans rapport avec celle du degr\xC3\xA9 2 "
            "(0.17935075): U=2 au plus")
      << run.output;
  // U=2 at most; here the double, whose halves are not observed at the same phases, is said
  // first.
  EXPECT_EQ(LineStarting(run.output, "Fiabilit\xC3\xA9: ").rfind("Fiabilit\xC3\xA9: U=2 (ambigu\xC3\xAB), ", 0), 0u)
      << run.output;
  EXPECT_NEAR(ReportedPeriod(run.output), 0.2145714, 0.0005);
}

// Two nights of two hours of a slow rotator with a period given in the file
// (tests/palvenor/cases/period-error-above-period.obs): the fit of degree 1 refines the period
// to within its range, but with an error larger than the period itself. That is no result, and
// the reason says so.
TEST_F(ReliabilityCases, PeriodErrorAboveThePeriodIsNoResult) {
  const RedirectedRun run =
      Run(ReadFileBytes(fs::path(SOURCE_DIR) / "tests/palvenor/cases/period-error-above-period.obs"));
  const std::string line = LineStarting(run.output, "Pas de r\xC3\xA9sultat: ");
  EXPECT_EQ(line.substr(0, 40), "Pas de r\xC3\xA9sultat: erreur de la p\xC3\xA9riode ") << run.output;
  EXPECT_NE(line.find(" au-dessus de la p\xC3\xA9riode "), std::string::npos) << line;
  EXPECT_EQ(LineStarting(run.output, "Fiabilit\xC3\xA9"), "");
  const std::string table = ReadFileBytes(dir_ / "palvenor.csv");
  EXPECT_NE(table.find("\r\n1,Essai,essai,,,,,,,,,,,,,,\"Pas de r\xC3\xA9sultat: erreur de la p\xC3\xA9riode "),
            std::string::npos)
      << table;
}

// The failures of real light curves, each on a small synthetic object with the code it must get
// and why.
TEST_F(ReliabilityCases, RealDataEffectsGetTheCodeTheDataAllow) {
  struct Case {
    const char* what;
    Synthetic object;
    double found;             // the period the program finds (days); 0: none checked
    std::string reliability;  // the start of the reliability line it must give
    std::string line;         // the start of another line of the report it must give
    std::string piece = "";   // a piece of that line it must hold
  };
  const std::string u1 = "Fiabilit\xC3\xA9: U=1 (incertaine), ";
  const std::string u2 = "Fiabilit\xC3\xA9: U=2 (ambigu\xC3\xAB), ";
  const std::string u3 = "Fiabilit\xC3\xA9: U=3 (s\xC3\xBBre), ";
  const Case cases[] = {
      // Two apparitions 300 days apart: the scan's neighbouring minima a cycle apart over the
      // span lie 0.01 % from the period. They are the same answer, not an ambiguity: sure.
      {"a cycle-count alias over a long span",
       {kImportKeywords, 0.2, {{1, 0.02, 0.3}, {2, 0.25, 1}, {3, 0.03, 2}},
        {{0, 6}, {1, 6}, {3, 6}, {300, 6}, {301, 6}, {303, 6}}, 6},
       0.2, u3 + "autres p\xC3\xA9riodes exclues", "Degr\xC3\xA9 de recherche choisi: "},
      // One night of seven hours of a 4.8-hour rotation: the two halves of the double are never
      // observed at the same phase. The double is not excluded, nor does it fit better.
      {"a single night shorter than the double",
       {kImportKeywords, 0.2, {{1, 0.03, 0.3}, {2, 0.4, 1}, {3, 0.05, 2}}, {{0, 7}}, 3},
       0.2, u2, "Double: 0.39"},
      // Three nights of eight hours of a curve whose halves are identical (no odd harmonic), each
      // night drifting by 0.03 mag: the slope per night in both models leaves the half open.
      {"a drift over each night",
       {"DER 1\r\nBIM\r\n", 0.3, {{2, 0.1, 1}}, {{0, 8, 1, 0.03}, {1, 8, 1, 0.03}, {2, 8, 1, -0.03}}, 5},
       0.3, u2 + "0.1", "Pr\xC3\xA9" "diction: "},
      // Twelve sessions of an hour (ten measurements each) of a bimodal curve of 0.5 mag over
      // twelve nights: each night is left out in turn and predicted with its own zero point,
      // none is unpredictable, and P predicts the nights better than its half (p below 0.01).
      // The fit at 2P bounds the difference of its halves only loosely from hours of one night
      // each, but the double predicts the nights no better and would be a curve of four maxima
      // of 0.5 mag: sure.
      {"sessions of ten measurements",
       {kImportKeywords, 0.25, {{1, 0.03, 0.3}, {2, 0.25, 1}, {3, 0.02, 2}},
        {{0, 1}, {1.1, 1}, {2.05, 1}, {3.2, 1}, {4.1, 1}, {5.15, 1}, {6.3, 1}, {7.05, 1}, {8.2, 1},
         {9.1, 1}, {10.25, 1}, {11.15, 1}}, 6},
       0.25, u3 + "autres p\xC3\xA9riodes exclues", "Pr\xC3\xA9" "diction: 12 nuits laiss\xC3\xA9" "es de c\xC3\xB4t\xC3\xA9, moiti\xC3\xA9 p=0.00"},
      // Four nights of six hours of a bimodal curve of 0.6 mag whose halves are alike: the
      // stretches of the nights compare the double with P, which it predicts no better, and a
      // double of four maxima of 0.6 mag is no asteroid's: the double is excluded by the shape.
      {"a high-amplitude bimodal curve",
       {kImportKeywords, 0.3, {{2, 0.3, 1}, {4, 0.05, 0.4}}, {{0, 6}, {1, 6}, {3, 6}, {6, 6}}},
       0.3, u3 + "autres p\xC3\xA9riodes exclues", "Double: 0.6",
       "exclue par la forme de la courbe (deux maxima, quatre au double, pour 0.6"},
      // Ten nights of four hours of a bimodal curve: the triple (degree 3H at 3P) predicts the
      // left-out nights worse than P, the half is excluded by them and the halves of the double
      // are alike: sure.
      {"a triple that predicts worse",
       {kImportKeywords, 0.2, {{1, 0.02, 0.3}, {2, 0.2, 1}, {3, 0.03, 2}},
        {{0, 4}, {1.1, 4}, {2.05, 4}, {3.2, 4}, {4.1, 4}, {5.15, 4}, {7.3, 4}, {8.05, 4}, {10.2, 4}, {12.1, 4}}, 6},
       0.2, u3 + "autres p\xC3\xA9riodes exclues", "Pr\xC3\xA9" "diction: 10 nuits laiss\xC3\xA9" "es de c\xC3\xB4t\xC3\xA9, moiti\xC3\xA9 p=0.00"},
      // An albedo-dominated curve with a single maximum: BIM doubles it, as double-peaked curves
      // are the rule, and the doubled curve's alike halves leave the half open: not sure.
      {"an albedo-dominated single-maximum curve",
       {kImportKeywords, 0.22, {{1, 0.06, 0.3}, {2, 0.01, 1}}, {{0, 6}, {1, 6}, {3, 6}, {5, 6}}, 6},
       0.44, u2 + "0.2", "Un seul maximum par cycle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RedirectedRun run = Run(ObservationFile(c.object));
    const std::string line = LineStarting(run.output, "Fiabilit\xC3\xA9: ");
    EXPECT_EQ(line.substr(0, c.reliability.size()), c.reliability) << run.output;
    const std::string other = LineStarting(run.output, c.line);
    EXPECT_NE(other, "") << run.output;
    EXPECT_NE(other.find(c.piece), std::string::npos) << other;
    if (c.found > 0) {
      EXPECT_NEAR(ReportedPeriod(run.output), c.found, 0.01 * c.found) << run.output;
    }
  }
}

}  // namespace
