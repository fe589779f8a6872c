// The search degree chosen by the data: the scans above DER around the deepest minima, the
// nested F-test of the extra harmonics, the phase coverage, and the console lines.
#include "palvenor/judgement/degree_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/fit/f_test.h"
#include "palvenor/judgement/period_reliability.h"
#include "palvenor/curve/phase_coverage.h"
#include "palvenor/io/console.h"

DegreeChoiceSettings degreeChoiceSettings;

// A curve whose even harmonics dominate shows at half its period at a low degree, one whose
// third harmonic dominates at a third of it, and a higher degree can fit one and a half times
// a period: the higher degree is scanned around these multiples of every candidate.
static constexpr double kCandidateMultiples[] = {0.5, 1, 1.5, 2, 3};

int32_t NearestTrial(const ScanGrid& grid, double period) {
  const long double m = (1.0L / grid.tMin - 1.0L / period) *
                        (static_cast<long double>(grid.span) * grid.fineness);
  if (!(m > 0)) return 0;
  if (!(m < grid.steps)) return grid.steps;
  return static_cast<int32_t>(RoundHalfEven(m));
}

std::vector<TrialWindow> WindowsAround(const ScanGrid& grid, const std::vector<double>& periods,
                                       int32_t halfWidth) {
  std::vector<TrialWindow> raw;
  for (double period : periods) {
    const int32_t m = NearestTrial(grid, period);
    raw.push_back({std::max<int32_t>(0, m - halfWidth),
                   static_cast<int32_t>(std::min<int64_t>(grid.steps, int64_t{m} + halfWidth))});
  }
  std::sort(raw.begin(), raw.end(),
            [](const TrialWindow& a, const TrialWindow& b) { return a.first < b.first; });
  std::vector<TrialWindow> merged;
  for (const TrialWindow& w : raw) {
    if (!merged.empty() && int64_t{w.first} <= int64_t{merged.back().last} + 1) {
      merged.back().last = std::max(merged.back().last, w.last);
    } else {
      merged.push_back(w);
    }
  }
  return merged;
}

// The periods and their multiples by kCandidateMultiples that lie within the grid.
static std::vector<double> WithMultiples(const std::vector<double>& periods, const ScanGrid& grid) {
  std::vector<double> out;
  for (double period : periods) {
    for (double factor : kCandidateMultiples) {
      const double candidate = period * factor;
      if (candidate >= grid.tMin && candidate <= grid.tMax) out.push_back(candidate);
    }
  }
  return out;
}

static std::string ProbabilityText(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1e", p);
  return text;
}

std::string DegreeTrialText(const DegreeTrial& trial) {
  std::string text = "Degr\x82 " + IntToText(trial.degree, 0) + ": T=" +
                     RealToText(trial.best.period, 0, 8) + " f=" +
                     RealToText(trial.best.scatter, 0, 3);
  if (trial.verdict == DegreeVerdict::kStart) return text;
  text += " p=" + ProbabilityText(trial.probability) + " phase " +
          IntToText(trial.coveredBins, 0) + "/" + IntToText(kCoverageBins, 0) + ": ";
  switch (trial.verdict) {
    case DegreeVerdict::kTaken:
      return text + "retenu";
    case DegreeVerdict::kNotSignificant:
      return text + "non retenu, harmoniques non significatives";
    case DegreeVerdict::kSmallGain:
      return text + "non retenu, f r\x82" "duit de moins de " +
             RealToText(trial.gainNeeded * 100, 0, 0) + " %";
    case DegreeVerdict::kNotRepeated:
      return text + "non retenu, mesures sur moins de 1.2 p\x82riode";
    case DegreeVerdict::kPhaseNotCovered:
      return text + "non retenu, phase mal couverte";
    case DegreeVerdict::kStart:
      break;
  }
  return text;
}

// The share of f that `added` harmonics must remove: kScatterGainNeeded for each.
static double GainNeeded(int added) { return 1 - std::pow(1 - kScatterGainNeeded, added); }

// `lowerScatter` is the scatter f of the degree taken last at its own best period.
static DegreeVerdict Verdict(const DegreeTrial& trial, double lowerScatter, double span) {
  if (!(trial.probability < kHarmonicSignificance)) return DegreeVerdict::kNotSignificant;
  if (!(trial.best.scatter <= (1 - trial.gainNeeded) * lowerScatter)) {
    return DegreeVerdict::kSmallGain;
  }
  if (trial.best.period * kRepeatedCycles > span) return DegreeVerdict::kNotRepeated;
  if (trial.coveredBins < kCoveredBinsNeeded) return DegreeVerdict::kPhaseNotCovered;
  return DegreeVerdict::kTaken;
}

// The bins of phase that hold a measurement of the shape fit, at `period`.
static int CoveredBins(double epoch, double period) {
  const PhaseCoverage coverage = FoldedCoverage(observationStore, epoch, period);
  return static_cast<int>(std::lround(coverage.covered * kCoverageBins));
}

// The sum of squares behind a scatter f of the scan (f^2 = sum / count).
static double SumOfSquares(double scatter, int count) { return scatter * scatter * count; }

DegreeChoice ChooseSearchDegree(const FitModel& model, const ScanGrid& grid,
                                const ScanTracker& first) {
  const int count = observationStore.count;
  DegreeChoice choice;
  choice.degree = model.degree;
  choice.tracker = first;
  DegreeTrial& start = choice.trial[choice.tried++];
  start = {model.degree, first.best, 1, CoveredBins(model.epoch, first.best.period),
           DegreeVerdict::kStart};
  // On a screen the scan's last progress report stays above the lines.
  if (ConsoleIsTerminal()) ConsoleWriteLine();
  ConsoleWriteLine(DegreeTrialText(start));
  // Candidates: the minima and the best of the scan of degree DER.
  std::vector<double> candidates;
  for (int i = 1; i <= first.minima.count; ++i) candidates.push_back(first.minima.entry[i].period);
  candidates.push_back(first.best.period);
  const int32_t halfWidth =
      std::max<int32_t>(1, static_cast<int32_t>(RoundHalfEven(grid.fineness / 8.0L)));
  double lastBest = first.best.period;  // of the degree scanned last
  for (int degree = model.degree + 1; degree <= kMaxChosenDegree; ++degree) {
    const int unknowns = model.packets + 2 * degree;
    if (count <= unknowns + 1) break;  // no degree of freedom left for the test
    FitModel higher = model;
    higher.degree = degree;
    std::vector<double> around = candidates;
    around.push_back(choice.tracker.best.period);
    if (lastBest != choice.tracker.best.period) around.push_back(lastBest);
    around = WithMultiples(around, grid);
    const std::vector<TrialWindow> windows =
        degreeChoiceSettings.fullScans ? std::vector<TrialWindow>{{0, grid.steps}}
                                       : WindowsAround(grid, around, halfWidth);
    const ScanTracker tracker = ScanTrialWindows(higher, grid, windows);
    DegreeTrial& trial = choice.trial[choice.tried++];
    trial.degree = degree;
    trial.best = tracker.best;
    trial.probability = NestedFTestProbability(
        SumOfSquares(choice.tracker.best.scatter, count), model.packets + 2 * choice.degree,
        SumOfSquares(tracker.best.scatter, count), unknowns, count);
    trial.coveredBins = CoveredBins(model.epoch, tracker.best.period);
    trial.gainNeeded = GainNeeded(degree - choice.degree);
    trial.verdict = Verdict(trial, choice.tracker.best.scatter, grid.span);
    ConsoleWriteLine(DegreeTrialText(trial));
    lastBest = tracker.best.period;
    // A harmonic of little weight may come before a strong one (a curve whose fourth harmonic
    // is strong and third weak), and a degree may find its best at a period whose phase the
    // data do not cover before the next degree finds the period (a slow rotator): one degree of
    // too small a gain or too little coverage is passed over, and the next is judged against
    // the degree taken last, with the gain of both harmonics.
    const int passedOver = degree - choice.degree - 1;
    const bool passable = trial.verdict == DegreeVerdict::kSmallGain ||
                          trial.verdict == DegreeVerdict::kPhaseNotCovered;
    if (passable && passedOver < kPassedOverDegrees) continue;
    if (trial.verdict != DegreeVerdict::kTaken) break;
    choice.degree = degree;
    choice.tracker = tracker;
  }
  std::string chosen = "Degr\x82 de recherche choisi: " + IntToText(choice.degree, 0);
  choice.periodUnrelated =
      !PeriodsRelated(first.best.period, choice.tracker.best.period, grid.span);
  if (choice.periodUnrelated) {
    chosen += ", p\x82riode sans rapport avec celle du degr\x82 " + IntToText(model.degree, 0) +
              " (" + RealToText(first.best.period, 0, 8) + "): U=2 au plus";
  }
  ConsoleWriteLine(chosen);
  return choice;
}
