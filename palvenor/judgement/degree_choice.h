// The search degree chosen by the data (the DRA keyword, in the automatic mode). The run calls
// it between the start and the finish of the scan of degree DER (period_scan.h) and puts the
// chosen degree's scan into that scan's finish; the scans of the higher degrees are made here
// through ScanTrialWindows.
//
// Observers raise the order of the Fourier series until the fit no longer improves
// significantly and visibly. After the scan of degree DER the scan is made at DER + 1, DER + 2
// ... up to degree 6, and the degree goes up while all hold at the higher degree's best period P:
//  - its extra harmonics are significant: the nested F-test of its sum of squares at P against
//    the sum of squares of the degree taken last at that degree's own best period (its best fit
//    anywhere on the grid, so the test is never easier than at one common period), each model
//    with its unknowns (Z zero points and 2H harmonic coefficients), gives p < 0.001;
//  - they are worth their parameters: each harmonic added removes at least 5 % of the scatter f
//    of the degree taken last. With thousands of points the F-test finds a few per cent of
//    improvement "significant" whenever the model does not describe the data exactly (shapes
//    that change with the viewing geometry over months), and a higher degree at a multiple of
//    the period buys such a few per cent; a harmonic that removes 5 % of f has an amplitude of
//    at least half the scatter of a point, and shows on the plot;
//  - the data cover the phase at P: at least 16 of the 20 bins of phase of FoldedCoverage
//    (phase_coverage.h) hold a measurement of the shape fit,
//    and the measurements span at least 1.2 P, so that a fifth of the cycle is seen twice (a
//    period longer than the span has part of its cycle never observed, however the bins fall,
//    and one barely shorter is not checked by any repetition; a higher degree fits any curve of
//    one night at such a period).
// A weak harmonic may come before a strong one (a curve whose fourth harmonic is strong and
// third weak), and a degree may find its best at a period whose phase the data do not cover
// before the next degree finds the period (a slow rotator whose third harmonic takes a wrong
// period, its fourth the right one): one degree that fails only for its small gain or its
// coverage is passed over, and the next is judged against the degree taken last, both harmonics
// together removing 1 - 0.95^2 of f.
// Otherwise the first degree that fails ends the rule; the degree taken last is chosen, and the
// best period of its scan is the scan's result. The console shows one line per degree tried and
// the degree chosen.
//
// The scans above DER are made around candidates only: the minima of the DER scan's list, its
// best period, and the best periods of the degree taken last and of the degree scanned last,
// each taken 1/2, 1, 3/2, 2 and 3 times (a curve whose even harmonics dominate shows at half its
// period at a low degree, one whose third harmonic dominates at a third), within the grid. Around each the trials within an
// eighth of the fineness (1/8 of a rotation of phase drift over the span) are scanned. A full
// scan of degree 6 costs about ten scans of degree 2; the windows hold a few per cent of the
// trials of the grid (on a short span up to a tenth).
// The minima list of a degree above DER holds the local minima inside these windows.
#pragma once

#include <string>
#include <vector>

#include "palvenor/fit/fourier_fit.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/records/records.h"

inline constexpr int kMaxChosenDegree = 6;
inline constexpr double kHarmonicSignificance = 0.001;  // p below it: the harmonics are real
inline constexpr double kScatterGainNeeded = 0.05;  // the share of f each harmonic must remove
inline constexpr int kPassedOverDegrees = 1;  // degrees of too small a gain or coverage that may be passed over
inline constexpr int kCoveredBinsNeeded = 16;  // of the 20 bins of FoldedCoverage: 80 %
inline constexpr double kRepeatedCycles = 1.2;  // cycles the span of the measurements must hold

// How the scans above DER are made: around the minima (the program) or over the whole grid
// (tests and benchmarks compare the two).
struct DegreeChoiceSettings {
  bool fullScans = false;
};
extern DegreeChoiceSettings degreeChoiceSettings;

// The trial number of the grid nearest to `period`, within 0..N.
int32_t NearestTrial(const ScanGrid& grid, double period);

// Windows of trials from m - halfWidth to m + halfWidth around the trials nearest to `periods`,
// within 0..N, sorted and merged where they touch or overlap.
std::vector<TrialWindow> WindowsAround(const ScanGrid& grid, const std::vector<double>& periods,
                                       int32_t halfWidth);

enum class DegreeVerdict {
  kStart,            // the degree DER, scanned as without the keyword
  kTaken,            // significant and covered
  kNotSignificant,   // p not below kHarmonicSignificance
  kSmallGain,        // f not reduced by kScatterGainNeeded of the degree below's f
  kNotRepeated,      // the measurements span less than kRepeatedCycles best periods
  kPhaseNotCovered,  // fewer than kCoveredBinsNeeded bins of phase hold a measurement
};

// One degree tried.
struct DegreeTrial {
  int degree = 0;
  ScanTrial best;
  double probability = 1;  // of the nested F-test against the degree below
  int coveredBins = 0;     // of the kCoverageBins bins of phase
  DegreeVerdict verdict = DegreeVerdict::kStart;
  double gainNeeded = 0;   // the share of the f of the degree taken last it must remove
};

// The console line of one degree tried.
std::string DegreeTrialText(const DegreeTrial& trial);

struct DegreeChoice {
  int degree = 0;        // the chosen degree
  ScanTracker tracker;   // its scan: best and minima
  int tried = 0;         // entries 0..tried - 1 of `trial`
  // The chosen degree's best period is not related to the best of degree DER (the same, 1/2, 2,
  // 3/2 or 2/3 of it): the period depends on the degree, and is not sure.
  bool periodUnrelated = false;
  DegreeTrial trial[kMaxChosenDegree + 1];
};

// The rule on the scan `first` of `model` (degree DER) over `grid`, on the measurements of the
// store (work rows prepared by PrepareScanRows). Writes the console lines; the line of the
// chosen degree says when its period is not related to that of degree DER. Sets nothing of the
// run: the caller takes the chosen degree and its scan.
DegreeChoice ChooseSearchDegree(const FitModel& model, const ScanGrid& grid,
                                const ScanTracker& first);
