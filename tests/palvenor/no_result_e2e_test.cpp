// Inputs that give no meaningful result through the whole run: each says why in one line, and
// none leaves a number it did not compute in a plot, a catalogue row or a script. And the
// automatic mode's degree steps, which turn a fit that ran away into a sound one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "corpus.h"
#include "palvenor/judgement/fit_soundness.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// A measurement line in the columns of the observation file.
std::string Measurement(int symbol, int packet, double jd, char flag, double magnitude) {
  char line[80];
  std::snprintf(line, sizeof line, "%2d%2d %15.6f%c %6.3f %5.3f  0.000", symbol, packet, jd, flag,
                magnitude, 0.02);
  return line;
}

// 60 points over three nights of a 0.25-day curve of 0.4 mag; `edit` may change each line.
std::string Curve(char flag, const std::function<std::string(std::string, int)>& edit = nullptr) {
  std::string lines;
  for (int k = 0; k < 60; ++k) {
    const double t = 2461000.3 + (k / 20) + (k % 20) * 0.01;
    const double m = 14 + 0.2 * std::cos(2 * M_PI * t / 0.25);
    std::string line = Measurement(1, 1, t, flag, m);
    lines += (edit ? edit(line, k) : line) + "\n";
  }
  return lines;
}

struct Case {
  const char* name;
  std::string object;    // the lines after "NOM" and "FIS"
  const char* message;   // a line of the report (UTF-8)
  bool fileOutput;       // whether plots of the analysis and a catalogue row are written
};

// The files a run left in `dir`, besides the observation file.
std::vector<std::string> FilesLeft(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "palvenor.obs") names.push_back(name);
  }
  return names;
}

class NoResult : public testing::TestWithParam<Case> {};

TEST_P(NoResult, SaysWhyAndWritesNoNumber) {
  const Case& c = GetParam();
  const fs::path dir = ScratchDirectory("palvenor_noresult_");
  std::ofstream(dir / "palvenor.obs", std::ios::binary) << "NOM Vide\nFIS vide\n" << c.object;
  const RedirectedRun run = RunRedirected(dir, PROGRAM_PATH, "1 /AUTO /HTML /CONV /INIT", 120);
  ASSERT_EQ(run.exitCode, c.fileOutput ? 0 : 1);  // 1: no result, and the report says why
  EXPECT_NE(run.output.find(std::string("\n") + c.message + "\n"), std::string::npos) << run.output;
  const std::vector<std::string> files = FilesLeft(dir);
  bool row = false, phasePlot = false;
  for (const std::string& name : files) {
    // /INIT leaves the category files empty; the object's row is the only thing written there.
    if (name.rfind("palvenor.ht", 0) == 0 && name != "palvenor.htm" && fs::file_size(dir / name) > 0) row = true;
    if (name == "rvidea.hpg") phasePlot = true;
  }
  EXPECT_EQ(row, c.fileOutput);
  EXPECT_EQ(phasePlot, c.fileOutput);
  if (!c.fileOutput) {
    EXPECT_EQ(run.output.find("\nT="), std::string::npos) << run.output;
  }
  if (!HasFailure()) fs::remove_all(dir);
}

std::string Flat(double magnitude) {
  return Curve(' ', [magnitude](std::string line, int) {
    char m[8];
    std::snprintf(m, sizeof m, "%6.3f", magnitude);
    return line.replace(22, 6, magnitude == 0 ? "      " : m);
  });
}

const Case kCases[] = {
    {"all_excluded", Curve('X'),
     "Aucune mesure utilisable pour Vide: 60 lignes de mesure lues, 0 illisible, 60 exclues", false},
    {"all_lower_case", Curve('t'),
     "Aucune mesure utilisable pour Vide: 60 lignes de mesure lues, 0 illisible, 60 exclues", false},
    {"shifted_columns", Curve(' ', [](std::string line, int) { return "  " + line.substr(1); }),
     "Aucune mesure utilisable pour Vide: 60 lignes de mesure lues, 60 illisibles", false},
    {"tabs", Curve(' ', [](std::string line, int) {
       for (char& ch : line) if (ch == ' ') ch = '\t';
       return line;
     }),
     "Aucune mesure utilisable pour Vide: 60 lignes de mesure lues, 60 illisibles", false},
    {"constant", Flat(14.5),
     "Aucune variation des magnitudes de Vide: 60 mesures utilisables sans \xC3\xA9" "cart dans leur paquet",
     false},
    {"blank_magnitudes", Flat(0),
     "Aucune variation des magnitudes de Vide: 60 mesures utilisables sans \xC3\xA9" "cart dans leur paquet",
     false},
    // One date 1000 years off: the scan cannot be made, and the default period is not fitted.
    {"date_1000_years_off", Curve(' ', [](std::string line, int k) {
       return k == 5 ? Measurement(1, 1, 2461000.35 - 365250, ' ', 14.1) : line;
     }),
     "Pas de r\xC3\xA9sultat: aucune p\xC3\xA9riode trouv\xC3\xA9" "e ni donn\xC3\xA9" "e", false},
    // Some lines unreadable: counted, the rest analysed.
    {"some_unreadable", Curve(' ', [](std::string line, int k) { return k % 10 == 0 ? " " + line : line; }),
     "Lignes de mesure: 60 lignes de mesure lues, 6 illisibles", true},
};

INSTANTIATE_TEST_SUITE_P(Runs, NoResult, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A selected object without a single measurement line.
TEST(NoResult, ObjectWithoutMeasurementLines) {
  const fs::path dir = ScratchDirectory("palvenor_noresult_");
  std::ofstream(dir / "palvenor.obs", std::ios::binary) << "NOM Vide\nFIS vide\nPER 0.2\nNOM Autre\n";
  const RedirectedRun run = RunRedirected(dir, PROGRAM_PATH, "1 /AUTO /HTML", 60);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("\nAucune mesure utilisable pour Vide: 0 ligne de mesure lue, 0 illisible\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(FilesLeft(dir).empty());
}

// The last display of the fit: the lines from the last "E=" to the next empty line.
std::string LastDisplay(const std::string& output) {
  const std::size_t at = output.rfind("\nE=");
  if (at == std::string::npos) return "";
  return output.substr(at + 1, output.find("\n\n", at) - at - 1);
}

// Every coefficient of a display line "a1= 0.1736±0.0438  b1=..." (the packet offsets c too).
std::vector<double> Coefficients(const std::string& display) {
  std::vector<double> values;
  std::size_t at = 0;
  while ((at = display.find('=', at)) != std::string::npos) {
    const char key = at >= 2 ? display[at - 2] : ' ';
    ++at;
    if (key == 'a' || key == 'b') values.push_back(std::stod(display.substr(at)));
  }
  return values;
}

// The README's own ALCDEF example: a fit raised to degree 4 for four nights that cover a fifth
// of the rotation each runs away; the automatic mode steps down until the fit is sound.
TEST(DegreeSteps, ZachiaEndsWithASoundFit) {
  SKIP_WITHOUT_CORPUS();
  const fs::path dir = ScratchDirectory("palvenor_steps_");
  fs::copy_file(fs::path(CORPUS_DIR) / "alcdef/ALCDEF_999_Zachia.txt", dir / "zachia.txt");
  std::string ignored;
  ASSERT_EQ(RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /ALCDEF=zachia.txt,zachia.obs", ignored), 0);
  const RedirectedRun run = RunRedirected(dir, PROGRAM_PATH, "/FICH=zachia.obs 1 /AUTO /HTML", 300);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("\nDegr\xC3\xA9 4: amplitude de "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(", repris au degr\xC3\xA9 3\n"), std::string::npos);
  const std::string display = LastDisplay(run.output);
  ASSERT_FALSE(display.empty());
  // The fit kept converged: no word of a failure after its display.
  const std::string after = run.output.substr(run.output.rfind("\nE="));
  EXPECT_EQ(after.find("sans convergence"), std::string::npos) << after;
  EXPECT_EQ(after.find("Pas de r\xC3\xA9sultat"), std::string::npos);
  const std::vector<double> coefficients = Coefficients(display);
  ASSERT_FALSE(coefficients.empty());
  for (double c : coefficients) EXPECT_LT(std::fabs(c), 1.0) << display;
  const double hours = std::stod(display.substr(display.find("\nT=") + 3)) * 24;
  EXPECT_NEAR(hours, 22.8, 0.228) << display;
  EXPECT_GT(fs::file_size(dir / "palvenor.ht1"), 0u);  // the catalogue row of its category (CAT 1)
}

// One night of ten points with a given period: a degree that runs the period away is left, and
// no negative or runaway period is printed as the result.
TEST(DegreeSteps, OneNightOfTenPointsGivesNoRunawayPeriod) {
  for (const char* settings : {"PER 0.2\n", "PER 0.2\nDER 8\n"}) {
    SCOPED_TRACE(settings);
    const fs::path dir = ScratchDirectory("palvenor_steps_");
    std::string lines = std::string("NOM Nuit\nFIS nuit\n") + settings;
    for (int k = 0; k < 10; ++k) {
      const double t = 2461000.3 + k * 0.01;
      lines += Measurement(1, 1, t, ' ', 14 + 0.2 * std::cos(2 * M_PI * t / 0.25)) + "\n";
    }
    std::ofstream(dir / "palvenor.obs", std::ios::binary) << lines;
    const RedirectedRun run = RunRedirected(dir, PROGRAM_PATH, "1 /AUTO /HTML", 120);
    ASSERT_EQ(run.exitCode, 0);
    const std::string display = LastDisplay(run.output);
    ASSERT_FALSE(display.empty()) << run.output;
    const double period = std::stod(display.substr(display.find("\nT=") + 3));
    EXPECT_GT(period, 0) << run.output;
    EXPECT_LT(period, 0.4) << run.output;
  }
}

TEST(FitSoundness, PeriodWithinItsRange) {
  struct Case {
    double period, error, start, width;
    bool sound;
  };
  const Case cases[] = {
      {0.25, 1e-5, 0.2, 2.98, true},   {-0.3, 1e-5, 0.2, 2.98, false},
      {0, 0, 0.2, 2.98, false},        {3.8e10, 0, 0.2, 2.98, false},
      {0.25, 0.3, 0.2, 2.98, false},   {0.25, NAN, 0.2, 2.98, false},
      {5.9, 0.01, 2.95, 2.98, true},   {0.45, 0.01, 0.2, 0.2, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PeriodSound(c.period, c.error, c.start, c.width), c.sound) << c.period;
}

TEST(FitSoundness, PeakToPeakOfTheHarmonics) {
  FitModel model;
  model.packets = 2;
  model.degree = 2;
  CoefficientTable table;
  table.entry[1].value = 14;   // zero points do not count
  table.entry[2].value = 0.5;
  table.entry[CosineEntry(2, 2)].value = 0.3;  // cos 2 phi: peak to peak 0.6
  EXPECT_NEAR(ModelPeakToPeak(model, table), 0.6, 1e-12);
  table.entry[SineEntry(2, 1)].value = 20;
  EXPECT_GT(ModelPeakToPeak(model, table), kMaxModelAmplitude);
}

}  // namespace

namespace {

// A CR LF file converted to CR LF once more (CR CR LF) once read its settings as 0 and gave the
// example objects half their periods; every line end now gives the same report.
TEST(LineEnds, EveryLineEndGivesTheSameReport) {
  const std::string lf = ReadFileBytes(fs::path(SOURCE_DIR) / "examples/palvenor.obs");
  ASSERT_FALSE(lf.empty());
  std::string reference;
  for (const char* end : {"\n", "\r\r\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    std::string text;
    for (char ch : lf) {
      if (ch == '\r') continue;
      if (ch == '\n') text += end; else text += ch;
    }
    const fs::path dir = ScratchDirectory("palvenor_line_ends_");
    std::ofstream(dir / "palvenor.obs", std::ios::binary) << text;
    const RedirectedRun run = RunRedirected(dir, PROGRAM_PATH, "2 /AUTO", 120);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_NE(run.output.find("\nT="), std::string::npos) << run.output;
    if (reference.empty()) reference = run.output; else EXPECT_EQ(run.output, reference);
    fs::remove_all(dir);
  }
}

}  // namespace
