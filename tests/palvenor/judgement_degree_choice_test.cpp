// The search degree chosen by the data (DRA): the windows of trials, the console
// lines, the keyword, and the rule on synthetic objects, in the program (the scans above DER
// around the candidates, against full scans) and through the built palvenor.
#include <gtest/gtest.h>

#include "test_files.h"
#include "keyword_reading.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "palvenor/judgement/degree_choice.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/scan_trials/scan_trials.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/run/period_questions.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

constexpr double kEpoch = 2452002.5;

// ---- Phase bins, windows, console lines, keyword --------------------------------------------

TEST(DegreeChoice, WindowsAroundTheCandidates) {
  ScanGrid grid;
  ASSERT_TRUE(MakeScanGrid(0.1, 0.2, 180, 10, grid));  // 9001 steps
  EXPECT_EQ(NearestTrial(grid, TrialPeriod(grid, 1234)), 1234);
  EXPECT_EQ(NearestTrial(grid, 0.05), 0);
  EXPECT_EQ(NearestTrial(grid, 0.5), grid.steps);
  const std::vector<TrialWindow> windows = WindowsAround(
      grid, {TrialPeriod(grid, 5000), TrialPeriod(grid, 3), TrialPeriod(grid, 5015),
             TrialPeriod(grid, 9000), TrialPeriod(grid, 5031)},
      10);
  // Sorted, cut at the ends of the grid, merged where they touch (5005..5025 and 5021..5041)
  // but not across a gap (4990..5010 and 5005..5025 overlap).
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].first, 0);
  EXPECT_EQ(windows[0].last, 13);
  EXPECT_EQ(windows[1].first, 4990);
  EXPECT_EQ(windows[1].last, 5041);
  EXPECT_EQ(windows[2].first, 8990);
  EXPECT_EQ(windows[2].last, grid.steps);
}

TEST(DegreeChoice, ConsoleLines) {
  struct LineCase {
    DegreeVerdict verdict;
    const char* line;
    double gainNeeded = 0.05;
  };
  const LineCase cases[] = {
      {DegreeVerdict::kStart, "Degr\x82 3: T=0.68979478 f=5.831"},
      {DegreeVerdict::kTaken, "Degr\x82 3: T=0.68979478 f=5.831 p=3.0e-12 phase 18/20: retenu"},
      {DegreeVerdict::kNotSignificant,
       "Degr\x82 3: T=0.68979478 f=5.831 p=3.0e-12 phase 18/20: non retenu, harmoniques non "
       "significatives"},
      {DegreeVerdict::kNotRepeated,
       "Degr\x82 3: T=0.68979478 f=5.831 p=3.0e-12 phase 18/20: non retenu, mesures sur moins de "
       "1.2 p\x82riode"},
      {DegreeVerdict::kPhaseNotCovered,
       "Degr\x82 3: T=0.68979478 f=5.831 p=3.0e-12 phase 18/20: non retenu, phase mal couverte"},
      {DegreeVerdict::kSmallGain,
       "Degr\x82 3: T=0.68979478 f=5.831 p=3.0e-12 phase 18/20: non retenu, f r\x82" "duit de moins "
       "de 5 %"},
      {DegreeVerdict::kSmallGain,
       "Degr\x82 3: T=0.68979478 f=5.831 p=3.0e-12 phase 18/20: non retenu, f r\x82" "duit de moins "
       "de 10 %",
       0.0975},
  };
  for (const LineCase& c : cases) {
    DegreeTrial trial;
    trial.degree = 3;
    trial.best = {0.689794784, 5.8306};
    trial.probability = 3.04e-12;
    trial.coveredBins = 18;
    trial.verdict = c.verdict;
    trial.gainNeeded = c.gainNeeded;
    EXPECT_EQ(DegreeTrialText(trial), c.line);
  }
}

// The keyword toggles, as BIM does; other objects' lines do not count.
TEST(DegreeChoice, DraKeywordToggles) {
  struct KeywordCase {
    const char* lines;
    bool byData;
  };
  const KeywordCase cases[] = {
      {"NOM Un\nNOM Deux\nBIM\n", false},
      {"NOM Un\nNOM Deux\nDRA\n", true},
      {"NOM Un\nNOM Deux\nDRA\nDRA\n", false},
      {"NOM Un\nDRA\nNOM Deux\n", false},
  };
  for (const KeywordCase& c : cases) {
    SCOPED_TRACE(c.lines);
    ReadSecondObject(c.lines);
    EXPECT_EQ(objectInfo.degreeByData, c.byData);
    ReleaseObservationStore(observationStore);
  }
}

// ---- Synthetic objects ----------------------------------------------------------------------

struct Synthetic {
  const char* what;
  double period;     // days
  double coef[8];    // a1, b1, ... a4, b4 (mag)
  bool singleNight;  // one night of 1.4 rotations, else 11 sessions of 6 h over 43 days
  double drift;      // mag over each session (an uncorrected trend)
};

// A slow rotator (33.1 h) whose third and fourth harmonics are stronger than its second: at
// degree 2 the scan prefers half the period. A plain double-peaked curve. One night over 1.4
// rotations of a curve with a third harmonic and a trend of 0.2 mag, which a degree of 4 or more
// fits better at a period about as long as the night.
const Synthetic kSlowRotator = {"slow rotator, third and fourth harmonics", 33.1 / 24,
                                {0.02, 0.01, 0.10, 0.03, 0.12, 0.05, 0.14, -0.06}, false, 0};
const Synthetic kDoublePeaked = {"plain double-peaked curve", 0.3,
                                 {0.03, -0.01, 0.25, 0.08, 0, 0, 0, 0}, false, 0};
const Synthetic kSingleNight = {"single night of 1.4 rotations", 0.2375,
                                {0.03, 0.01, 0.2, 0.05, 0.08, -0.04, 0, 0}, true, 0.2};

double NightLength(const Synthetic& s) { return 1.4 * s.period; }

// The object's lines, with a small deterministic noise; each session a packet of its own.
std::string ObjectText(const Synthetic& s, bool dra) {
  std::string text = "NOM 9003 Synthese\r\nFIS synthe\r\nDER 2\r\nDEA 3\r\nBIM\r\n";
  if (dra) text += "DRA\r\n";
  struct Session {
    double start, length;
    int count;
  };
  std::vector<Session> sessions;
  if (s.singleNight) {
    sessions.push_back({2452000.6, NightLength(s), 240});
  } else {
    const int days[] = {0, 3, 5, 9, 14, 18, 23, 27, 32, 38, 43};
    for (int n = 0; n < 11; ++n) sessions.push_back({2452000.55 + days[n] + 0.02 * (n % 3), 0.25, 60});
  }
  for (int n = 0; n < static_cast<int>(sessions.size()); ++n) {
    const Session& session = sessions[n];
    for (int k = 0; k < session.count; ++k) {
      const double t = session.start + k * session.length / (session.count - 1);
      const double phi = (t - kEpoch) * 2 * M_PI / s.period;
      double m = 13.0 + 0.3 * n + 0.01 * (std::fmod((n * session.count + k) * 0.6180339887, 1.0) - 0.5) +
                 s.drift * (t - session.start) / session.length;
      for (int h = 1; h <= 4; ++h) {
        m += s.coef[2 * h - 2] * std::cos(h * phi) + s.coef[2 * h - 1] * std::sin(h * phi);
      }
      char line[80];
      std::snprintf(line, sizeof line, "%2d%2d %15.7f  %6.3f %5.3f\r\n", 1, n + 1, t, m, 0.010);
      text += line;
    }
  }
  return text;
}

// What one automatic scan of the object gave.
struct ScanRun {
  double period = 0;
  int searchDegree = 0, fitDegree = 0;
  ScanOutcome outcome;
  std::string console;
  double seconds = 0;
  CoefficientTable left;      // what the scan left in the coefficient table
  CoefficientTable lastTrial;  // the solution of the last trial at the outcome's degree
};

// Reads and prepares the object, then runs the scan in the automatic mode (in a scratch
// directory, for the plot file).
ScanRun AutomaticScan(const Synthetic& s, bool dra, bool fullScans) {
  const std::filesystem::path saved = std::filesystem::current_path();
  const std::filesystem::path dir = ScratchDirectory("palvenor_degree_choice_");
  std::filesystem::current_path(dir);
  ResetRunRecords();
  ResetFitRecords();
  ResetPreparationRecords();
  CreateObservationStore(observationStore);
  runOptions.selectedNumber = 1;
  runOptions.autoMode = true;
  degreeChoiceSettings.fullScans = fullScans;
  ScanRun run;
  ConsoleCaptureBegin();
  ReadObservationText(ObjectText(s, dra));
  PrepareObservations();
  const auto start = std::chrono::steady_clock::now();
  run.period = ScanPeriodsOfTheRun();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.console = ConsoleCaptureEnd();
  run.searchDegree = objectInfo.searchDegree;
  run.fitDegree = objectInfo.fitDegree;
  run.outcome = scanOutcome;
  run.left = coefficientTable;
  FitModel model = CurrentFitModel();
  model.degree = scanOutcome.degree;
  PrepareScanRows(model, observationStore);
  CovarianceMatrix covariance;
  ScanScatterReference(model, scanOutcome.grid, scanOutcome.grid.steps, observationStore,
                       run.lastTrial, covariance);
  degreeChoiceSettings = DegreeChoiceSettings{};
  ReleaseObservationStore(observationStore);
  std::filesystem::current_path(saved);
  std::filesystem::remove_all(dir);
  return run;
}

struct RuleCase {
  const Synthetic* object;
  int degree;  // chosen with DRA
  bool found;  // the period within 0.1 % with DRA
};

const RuleCase kRuleCases[] = {
    {&kSlowRotator, 4, true},
    {&kDoublePeaked, 2, true},
    {&kSingleNight, 3, false},
};

// With DRA the degree goes up while the data ask for it; the scans above DER around the
// candidates choose the same degree and period as full scans at every degree.
TEST(DegreeChoice, TheDataChooseTheSearchDegree) {
  for (const RuleCase& c : kRuleCases) {
    const Synthetic& s = *c.object;
    SCOPED_TRACE(s.what);
    const ScanRun run = AutomaticScan(s, true, false);
    EXPECT_EQ(run.searchDegree, c.degree) << run.console;
    EXPECT_EQ(run.fitDegree, std::max(3, c.degree));
    if (c.found) {
      EXPECT_NEAR(run.period, s.period, 0.001 * s.period) << run.console;
    }
    EXPECT_NE(run.console.find("Degr\x82 de recherche choisi: " + std::to_string(c.degree) + "\n"),
              std::string::npos);
    // The outcome describes the chosen degree's scan.
    EXPECT_TRUE(run.outcome.ran);
    EXPECT_EQ(run.outcome.degree, c.degree);
    EXPECT_EQ(run.outcome.unknowns, (s.singleNight ? 1 : 11) + 2 * c.degree);
    EXPECT_EQ(run.outcome.best.period, run.period);
    EXPECT_GT(run.outcome.minima.count, 0);
    for (int i = 1; i <= run.outcome.minima.count; ++i) {
      EXPECT_GE(run.outcome.minima.entry[i].scatter, run.outcome.best.scatter);
    }
    // The fit starts from the last trial of the chosen degree, with nothing of the other
    // degrees' trials above its entries.
    for (int i = 1; i <= kMaxCoefficients; ++i) {
      const double want = i <= run.outcome.unknowns ? run.lastTrial.entry[i].value : 0.0;
      EXPECT_EQ(run.left.entry[i].value, want) << i;
      if (i > run.outcome.unknowns) {
        EXPECT_EQ(run.left.entry[i].error, 0.0) << i;
      }
    }

    const ScanRun full = AutomaticScan(s, true, true);
    EXPECT_EQ(full.searchDegree, run.searchDegree) << full.console;
    EXPECT_NEAR(full.period, run.period, 1e-9 * run.period);
    std::printf("%s: degree %d, period %.8f d; scans above degree 2 around the candidates %.3f s, "
                "full %.3f s\n",
                s.what, run.searchDegree, run.period, run.seconds, full.seconds);
  }
}

// The single night: the degrees that move the period to about the length of the night are
// refused, and no period longer than the night is taken.
TEST(DegreeChoice, ASingleNightTakesNoPeriodLongerThanItself) {
  const ScanRun run = AutomaticScan(kSingleNight, true, false);
  EXPECT_NE(run.console.find(": non retenu, mesures sur moins de 1.2 p\x82riode\n"), std::string::npos)
      << run.console;
  EXPECT_LT(run.period * kRepeatedCycles, NightLength(kSingleNight));
}

// The slow rotator's third harmonic is significant but removes less than 5 % of f: it is passed
// over, and degree 4 is judged against degree 2 with the gain of two harmonics; degree 5 is
// then judged against degree 4.
TEST(DegreeChoice, ADegreeOfSmallGainIsPassedOverOnce) {
  const ScanRun run = AutomaticScan(kSlowRotator, true, false);
  EXPECT_NE(run.console.find("Degr\x82 3: T=0.68970316 f=5.595 p=3.0e-12 phase 18/20: non retenu, "
                             "f r\x82" "duit de moins de 5 %\n"),
            std::string::npos)
      << run.console;
  EXPECT_NE(run.console.find("Degr\x82 4: T=1.37919812 f=0.301"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("Degr\x82 5: T=1.37919812 f=0.300 p=1.7e-01 phase 17/20: non retenu, "
                             "harmoniques non significatives\n"),
            std::string::npos)
      << run.console;
  EXPECT_EQ(run.searchDegree, 4);
}

// Without the keyword nothing changes: degree 2, no line of the rule; on the slow rotator the
// scan then prefers a wrong period.
TEST(DegreeChoice, WithoutTheKeywordTheDegreeStays) {
  for (const Synthetic* s : {&kSlowRotator, &kDoublePeaked}) {
    SCOPED_TRACE(s->what);
    const ScanRun run = AutomaticScan(*s, false, false);
    EXPECT_EQ(run.searchDegree, 2);
    EXPECT_EQ(run.fitDegree, 3);
    EXPECT_EQ(run.outcome.degree, 2);
    EXPECT_EQ(run.console.find("Degr\x82 2:"), std::string::npos);
    if (s == &kSlowRotator) {
      EXPECT_GT(std::fabs(run.period - s->period), 0.001 * s->period);
    }
  }
}

// ---- The built program ----------------------------------------------------------------------

// The refined period of the fit, from the report's "T=" line.
double FittedPeriod(const std::string& out) {
  const std::size_t at = out.rfind("\nT=");
  return at == std::string::npos ? 0 : std::stod(out.substr(at + 3));
}

TEST(DegreeChoice, TheProgramFitsAtTheChosenDegree) {
  for (const RuleCase& c : kRuleCases) {
    const Synthetic& s = *c.object;
    SCOPED_TRACE(s.what);
    const std::filesystem::path dir = ScratchDirectory("palvenor_degree_choice_run_");
    std::ofstream(dir / "palvenor.obs", std::ios::binary) << ObjectText(s, true);
    const RedirectedRun run = RunRedirected(dir, PROGRAM_PATH, "synthese /AUTO");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const double period = FittedPeriod(run.output);
    if (c.found) {
      EXPECT_NEAR(period, s.period, 0.001 * s.period) << run.output;
    } else {
      EXPECT_GT(period, 0) << run.output;
      EXPECT_LT(period, NightLength(s));
    }
    // The fit degree is DEA 3 or the chosen degree if higher, and one more harmonic because the
    // data cover the period.
    const int harmonics = std::max(3, c.degree) + 1;
    EXPECT_NE(run.output.find("a" + std::to_string(harmonics) + "="), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("a" + std::to_string(harmonics + 1) + "="), std::string::npos);
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
