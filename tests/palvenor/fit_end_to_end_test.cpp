// The built palvenor on a synthetic object with a known period of 3.6 hours: the automatic
// scan and fit, the answers typed on standard input, a period kept fixed, and the runs with
// too few measurements or a single date, which must end cleanly and write no undefined number.
#include <gtest/gtest.h>

#include "test_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kTruePeriod = 0.15;  // days
constexpr double kEpoch = 2452003.5;
constexpr double kA1 = 0.05, kB1 = -0.02, kA2 = 0.28, kB2 = 0.11, kOffset = 0.35;

struct ProgramRun {
  std::string output;  // UTF-8, as the console shows it
  int exitCode;
};

// The object: 160 measurements in 5 nights over 8 days, two packets, double-peaked curve.
std::string Observations(const std::string& extraLines, int count, bool oneDate) {
  std::string text = "NOM 9001 Essaiperiode\r\nFIS essai\r\nEPO " + std::to_string(kEpoch) +
                     "\r\nDER 2\r\n" + extraLines;
  for (int i = 1; i <= count; ++i) {
    const int night = (i - 1) * 5 / count;
    const double t = oneDate ? 2452000.5 : 2452000.3 + night * 2.0 + 0.3 * std::fmod(i * 0.618034, 1.0);
    const int packet = night < 2 ? 1 : 2;
    const double phi = (t - kEpoch) * 2 * M_PI / kTruePeriod;
    const double m = 12.0 + (packet == 2 ? kOffset : 0) + kA1 * std::cos(phi) + kB1 * std::sin(phi) +
                     kA2 * std::cos(2 * phi) + kB2 * std::sin(2 * phi);
    char line[80];
    std::snprintf(line, sizeof line, "%2d%2d %15.7f  %6.3f %5.3f\r\n", 1, packet, t, m, 0.010);
    text += line;
  }
  return text;
}

class FitEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = ScratchDirectory("palvenor_fit_");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  ProgramRun Run(const std::string& arguments, const std::string& input) {
    std::ofstream(dir_ / "input.txt", std::ios::binary) << input;
    const std::string command = "cd '" + dir_.string() + "' && '" PROGRAM_PATH "' " + arguments +
                                " <input.txt";
    ProgramRun run{{}, -1};
    run.exitCode = RunCommand(command, run.output);
    return run;
  }

  std::filesystem::path dir_;
};

// The value after `key` on the line that starts with it, in the last display of the fit.
double LastValue(const std::string& output, const std::string& key) {
  const std::size_t at = output.rfind(key);
  if (at == std::string::npos) return NAN;
  return std::stod(output.substr(at + key.size()));
}

// The lines of the last display of the fit: from its last "E=" line on.
std::vector<std::string> LastDisplay(const std::string& output, int lines) {
  std::vector<std::string> result;
  std::size_t at = output.rfind("\nE=");
  if (at == std::string::npos) return result;
  ++at;
  for (int i = 0; i < lines && at < output.size(); ++i) {
    const std::size_t end = output.find('\n', at);
    result.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  return result;
}

void ExpectNoUndefinedNumber(const std::string& text) {
  for (const char* word : {"nan", "inf", "NaN", "Inf"}) EXPECT_EQ(text.find(word), std::string::npos) << word;
}

TEST_F(FitEndToEnd, AutomaticScanAndFitFindThePeriod) {
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << Observations("", 160, false);
  const ProgramRun run = Run("essai /AUTO", "");
  EXPECT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  EXPECT_NE(out.find("Rechercher la p\xC3\xA9riode ?: O\nTnbr: "), std::string::npos);
  // The period found lies within one grid step of the truth: P^2 / (D F).
  const std::size_t tnbr = out.find("Tnbr: ");
  ASSERT_NE(tnbr, std::string::npos);
  const double steps = std::stod(out.substr(tnbr + 6));
  const double span = 8.3;  // about; the step below is bounded with a margin
  const double found = LastValue(out, "P\xC3\xA9riode trouv\xC3\xA9" "e:  ");
  EXPECT_NEAR(found, kTruePeriod, kTruePeriod * kTruePeriod / (span * 360) * 1.2) << steps;
  EXPECT_NE(out.find("\nP\xC3\xA9riode nominale: 0.00000000\n"), std::string::npos);
  EXPECT_NE(out.find("Utiliser la p\xC3\xA9riode trouv\xC3\xA9" "e ?: O\nOptimiser la p\xC3\xA9riode ?: \n9001 Essaiperiode\n"),
            std::string::npos);
  // Enough coverage and measurements: the period is refined with one more harmonic (3).
  const std::vector<std::string> display = LastDisplay(out, 6);
  ASSERT_EQ(display.size(), 6u);
  EXPECT_EQ(display[0], "E=2001-04-04.00000");
  EXPECT_EQ(display[1].substr(0, 2), "T=");
  EXPECT_NEAR(std::stod(display[1].substr(2)), kTruePeriod, 2e-6);
  EXPECT_EQ(display[1].substr(12, 2), "\xC2\xB1");
  EXPECT_LT(std::stod(display[1].substr(14)), 1e-5);
  EXPECT_EQ(display[3].substr(0, 3), "a1=");
  EXPECT_NEAR(LastValue(out, "a2="), kA2, 2e-3);
  EXPECT_NEAR(LastValue(out, "b2="), kB2, 2e-3);
  EXPECT_NEAR(LastValue(out, "c2="), kOffset, 2e-3);
  EXPECT_EQ(display[5].substr(0, 3), "a3=");
  EXPECT_EQ(display[5].find("c"), std::string::npos);  // two packets, three harmonics
  // The scan plot of letter position 7.
  const std::string plot = ReadFileBytes(dir_ / "ressaiz.hpg");
  EXPECT_EQ(plot.substr(0, 40), "IN;PA;CS1;VS20;SP1;PT0.001;LT;SI0.3,0.6;");
  EXPECT_EQ(plot.substr(plot.size() - 5), "\x03;SP;");
  EXPECT_NE(plot.find("LB9001 Essaiperiode\x03;"), std::string::npos);
  ExpectNoUndefinedNumber(out);
}

TEST_F(FitEndToEnd, AnswersTypedOnStandardInput) {
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << Observations("", 160, false);
  // "N" to the scan, a period line, "O" to the optimisation.
  const ProgramRun run = Run("essai", "N0.15002\nO");
  EXPECT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  EXPECT_NE(out.find("Rechercher la p\xC3\xA9riode ?: N\nP\xC3\xA9riode estim\xC3\xA9" "e (0.00000): \n"
                     "Optimiser la p\xC3\xA9riode ?: \n9001 Essaiperiode\nE="),
            std::string::npos);
  EXPECT_NEAR(LastValue(out, "\nT="), kTruePeriod, 2e-6);
  const std::vector<std::string> display = LastDisplay(out, 5);
  ASSERT_EQ(display.size(), 5u);
  EXPECT_EQ(display[3].substr(0, 3), "a1=");
  EXPECT_EQ(display[4].substr(0, 3), "a2=");
  EXPECT_EQ(display[4].find("  c2="), 38u);  // 36 characters, two of them "±" in two bytes
  EXPECT_EQ(ReadFileBytes(dir_ / "ressaiz.hpg"),
            "IN;PA;CS1;VS20;SP1;PT0.001;LT;SI0.3,0.6;PU100,100;SI0.4,0.6;LBPas d'analyse\x03;SP;\r\n");
}

TEST_F(FitEndToEnd, AutomaticModeKeepsTheFilePeriodWithPop) {
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << Observations("PER 0.15\r\nPOP\r\n", 160, false);
  const ProgramRun run = Run("essai /AUTO", "");
  const std::string& out = run.output;
  EXPECT_NE(out.find("Rechercher la p\xC3\xA9riode ?: N\nP\xC3\xA9riode estim\xC3\xA9" "e: 0.15000\n"
                     "Optimiser la p\xC3\xA9riode ?: \n9001 Essaiperiode\n"),
            std::string::npos);
  EXPECT_EQ(LastDisplay(out, 2).at(1), "T=0.15000000\xC2\xB1" "0.00000000");
  EXPECT_NEAR(LastValue(out, "a2="), kA2, 2e-3);
}

TEST_F(FitEndToEnd, SingleMeasurementEndsWithAMessage) {
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << Observations("", 1, false);
  const ProgramRun run = Run("essai /AUTO", "");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("Trop peu de mesures pour la recherche de p\xC3\xA9riode: 1 pour 5 inconnues\n"),
            std::string::npos);
  // Without a period in the file and without a scan, the automatic mode has no period to fit.
  EXPECT_NE(run.output.find("Pas de r\xC3\xA9sultat: aucune p\xC3\xA9riode trouv\xC3\xA9" "e ni donn\xC3\xA9" "e\n"),
            std::string::npos);
  EXPECT_EQ(run.output.find("\nE="), std::string::npos);  // no fit ran
  ExpectNoUndefinedNumber(run.output);
}

TEST_F(FitEndToEnd, MeasurementsOfOneDateGiveNoResult) {
  // One time for all: one model magnitude for all, nothing varies and nothing is fitted.
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << Observations("", 40, true);
  const ProgramRun run = Run("essai /AUTO", "");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("\nAucune variation des magnitudes de 9001 Essaiperiode: 40 mesures "
                            "utilisables sans \xC3\xA9" "cart dans leur paquet\n"),
            std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Rechercher"), std::string::npos);
  EXPECT_EQ(run.output.find("\nT="), std::string::npos);
  ExpectNoUndefinedNumber(run.output);
}

}  // namespace
