// The nested tests of the half and the double of the period, and the misfit of the model.
#include "palvenor/judgement/half_and_double.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "palvenor/curve/double_peak.h"
#include "palvenor/fit/f_test.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/judgement/held_out_prediction.h"
#include "palvenor/fit/least_squares.h"
#include "palvenor/curve/phase_coverage.h"

// Curves of more harmonics than the coefficient table holds are not fitted.
inline constexpr int kMostHarmonics = 15;

// A least-squares fit of zero points and harmonics at one period.
struct PeriodFit {
  bool sound = false;  // solved, every value and error finite
  double sum = 0;      // weighted sum of squared residuals
  int unknowns = 0;
  int points = 0;      // measurements of the shape fit (the "X" points are not)
  CoefficientTable table;
  std::vector<double> residuals;  // weighted residuals, index 1..count (0 for an "X" point)
};

static PeriodFit FitAtPeriod(const FitModel& model, const ObservationStore& store, double period) {
  PeriodFit fit;
  fit.unknowns = model.packets + 2 * model.degree;
  const std::vector<WorkRow> rows = RowsAtPeriod(model, store, period);
  static CovarianceMatrix covariance;  // 17 KB: not on the stack
  SolveNormalEquations(rows.data(), store.count, fit.unknowns, fit.table, covariance);
  fit.residuals.assign(static_cast<std::size_t>(store.count) + 1, 0.0);
  long double sum = 0;
  for (int i = 1; i <= store.count; ++i) {
    if (store.observation[i].flag == 'X') continue;
    const WorkRow& row = rows[i];
    long double fitted = 0;
    for (int j = 1; j <= fit.unknowns; ++j) fitted += row.partial[j] * static_cast<long double>(fit.table.entry[j].value);
    const long double r = (row.residual - fitted) * std::sqrt(static_cast<long double>(row.weight));
    fit.residuals[i] = static_cast<double>(r);
    sum += r * r;
    ++fit.points;
  }
  fit.sum = static_cast<double>(sum);
  fit.sound = std::isfinite(fit.sum);
  for (int j = 1; j <= fit.unknowns && fit.sound; ++j) {
    fit.sound = std::isfinite(fit.table.entry[j].value) && std::isfinite(fit.table.entry[j].error);
  }
  return fit;
}

static double ScatterOf(const PeriodFit& fit) {
  const int freedom = std::max(1, fit.points - fit.unknowns);
  return std::sqrt(fit.sum / freedom);
}

// The standard error at one phase of the curve made of the harmonics of `model` (all, or the
// odd ones only), from the errors of their coefficients added in quadrature, scaled by the fit's
// scatter when that exceeds the stated errors.
static double CurveError(const FitModel& model, const PeriodFit& fit, bool oddOnly) {
  long double variance = 0;
  for (int h = 1; h <= model.degree; h += oddOnly ? 2 : 1) {
    const CoefficientEntry& a = fit.table.entry[CosineEntry(model.packets, h)];
    const CoefficientEntry& b = fit.table.entry[SineEntry(model.packets, h)];
    variance += (static_cast<long double>(a.error) * a.error + static_cast<long double>(b.error) * b.error) / 2;
  }
  return std::max(1.0, ScatterOf(fit)) * static_cast<double>(std::sqrt(variance));
}

// The largest difference between the two halves of the cycle of the double that the fit at 2P
// allows. At phase phi the two halves differ by twice the odd part of the curve (its odd
// harmonics); the bound is twice the largest odd part over the cycle, sampled at the 720 phases
// (which noise alone already lifts to two or three standard errors), with one standard error of
// the odd part more.
static double HalvesDifference(const FitModel& model, const PeriodFit& fit) {
  CoefficientTable odd = fit.table;
  for (int h = 2; h <= model.degree; h += 2) {
    odd.entry[CosineEntry(model.packets, h)].value = 0;
    odd.entry[SineEntry(model.packets, h)].value = 0;
  }
  double v[kCycleSamples];
  SampleModelCycle(model, odd, v);
  double largest = 0;
  for (double x : v) largest = std::max(largest, std::fabs(x));
  return 2 * (largest + CurveError(model, fit, true));
}

// Counted with hysteresis from the faintest phase on (see the header).
int ProminentMaxima(const FitModel& model, const CoefficientTable& table, double rise) {
  double v[kCycleSamples];
  SampleModelCycle(model, table, v);
  int faintest = 0;
  for (int j = 1; j < kCycleSamples; ++j) {
    if (v[j] > v[faintest]) faintest = j;
  }
  // Brightness is minus the magnitude; from the faintest point, look for a rise, then a fall.
  int maxima = 0;
  bool rising = true;
  double low = -v[faintest], high = -v[faintest];
  for (int k = 1; k <= kCycleSamples; ++k) {
    const double b = -v[(faintest + k) % kCycleSamples];
    if (rising) {
      low = std::min(low, b);
      if (b - low >= rise) {
        rising = false;
        high = b;
      }
    } else {
      high = std::max(high, b);
      if (high - b >= rise) {
        ++maxima;
        rising = true;
        low = b;
      }
    }
  }
  return maxima;
}

// The rise that makes a maximum: a tenth of the amplitude, and at least twice the standard error
// of the curve at one phase.
static double ProminentRise(const FitModel& model, const PeriodFit& fit, double amplitude) {
  return std::max(kProminentShare * std::fabs(amplitude), 2 * CurveError(model, fit, false));
}

static bool RoomFor(const PeriodFit& larger) { return larger.points > larger.unknowns + 1; }

// The share of the kCoverageBins bins of phase of `period` in which both halves of the cycle of
// twice the period hold a measurement of the shape fit.
double HalvesObservedShare(const ObservationStore& store, double epoch, double period) {
  bool seen[2][kCoverageBins] = {};
  for (int i = 1; i <= store.count; ++i) {
    if (store.observation[i].flag == 'X') continue;
    const double cycles = (store.observation[i].time - epoch) / (2 * period);
    const double phase = cycles - std::floor(cycles);  // 0..1 of the cycle of 2P
    if (!std::isfinite(phase)) continue;
    const int half = phase < 0.5 ? 0 : 1;
    const int bin = std::clamp(static_cast<int>((2 * phase - half) * kCoverageBins), 0, kCoverageBins - 1);
    seen[half][bin] = true;
  }
  int both = 0;
  for (int b = 0; b < kCoverageBins; ++b) both += seen[0][b] && seen[1][b];
  return static_cast<double>(both) / kCoverageBins;
}

HalfAndDouble TestHalfAndDouble(const FitModel& fitted, const ObservationStore& store,
                                double period, double amplitude) {
  HalfAndDouble result;
  FitModel model = fitted;
  model.shift = 0;
  model.degree = std::clamp(model.degree, 1, kMostHarmonics);
  const HeldOutFolds folds = MakeHeldOutFolds(store);
  result.unit = folds.unit;
  result.folds = folds.count;
  result.nights = folds.nights;
  result.tooShort = folds.tooShort;
  const PeriodFit atPeriod = FitAtPeriod(model, store, period);
  const PredictionScore predictedAtPeriod = PredictHeldOut(model, store, period, folds);
  result.scatter = ScatterOf(atPeriod);
  result.maxima = ProminentMaxima(model, atPeriod.table, ProminentRise(model, atPeriod, amplitude));
  const bool large = std::fabs(amplitude) >= kBimodalAmplitude;

  // The half: degree H/2 at P/2.
  OtherPeriodTest& half = result.half;
  half.period = period / 2;
  FitModel halved = model;
  halved.degree = model.degree / 2;
  const PeriodFit atHalf = FitAtPeriod(halved, store, half.period);
  if (atPeriod.sound && atHalf.sound && RoomFor(atPeriod)) {
    half.scatter = ScatterOf(atHalf);
    half.maxima =
        halved.degree > 0 ? ProminentMaxima(halved, atHalf.table, ProminentRise(halved, atHalf, amplitude)) : 0;
    half.probability = NestedFTestProbability(atHalf.sum, atHalf.unknowns, atPeriod.sum,
                                              atPeriod.unknowns, atPeriod.points);
    half.prediction = ComparePredictions(predictedAtPeriod, PredictHeldOut(halved, store, half.period, folds));
    // The halves of P at the same phases of P/2, from the curve at P/2 with a slope per night.
    half.halves = CompareHalves(store, ResidualsAtPeriod(halved, store, half.period, folds, true), folds,
                                model.epoch, period);
    const bool predicted = half.prediction.valid && half.prediction.probability <= kPredictionLevel;
    if (predicted || half.halves.differ) {
      half.verdict = OtherPeriodVerdict::kExcludedByData;
    } else if (large && half.maxima <= 1) {
      half.verdict = OtherPeriodVerdict::kExcludedByShape;
    } else {
      half.verdict = OtherPeriodVerdict::kOpen;
    }
  }
  // The double: degree 2H at 2P.
  OtherPeriodTest& twice = result.twice;
  twice.period = 2 * period;
  FitModel doubled = model;
  doubled.degree = std::min(2 * model.degree, kMostHarmonics);
  const PeriodFit atDouble = FitAtPeriod(doubled, store, twice.period);
  if (atPeriod.sound && atDouble.sound && RoomFor(atDouble)) {
    twice.scatter = ScatterOf(atDouble);
    twice.maxima = ProminentMaxima(doubled, atDouble.table, ProminentRise(doubled, atDouble, amplitude));
    twice.probability = NestedFTestProbability(atPeriod.sum, atPeriod.unknowns, atDouble.sum,
                                               atDouble.unknowns, atDouble.points);
    twice.halvesCompared = HalvesObservedShare(store, model.epoch, period) >= kDoubleCoveredShare;
    twice.halvesDiffer = twice.halvesCompared ? HalvesDifference(doubled, atDouble) : 0;
    twice.prediction = ComparePredictions(PredictHeldOut(doubled, store, twice.period, folds), predictedAtPeriod);
    // The halves of 2P at the same phases of P, from the curve at P (no slope: a drift makes the
    // halves differ, never alike).
    twice.halves = CompareHalves(store, ResidualsAtPeriod(model, store, period, folds, false), folds,
                                 model.epoch, twice.period);
    // Alike against the night-to-night scatter, or bounded by the fit at 2P well below the
    // amplitude.
    const bool alike = twice.halves.alike || twice.halvesDiffer <= kAlikeHalvesShare * std::fabs(amplitude);
    // The double lowers the code where it predicts better, by nights at kPredictionLevel, or by
    // stretches without slopes by a standard error (the comparison a drift fools, but only
    // towards the double, which may only lower the code).
    bool better = twice.prediction.valid && twice.prediction.probability <= kPredictionLevel;
    if (twice.halvesCompared && !better) {
      const HeldOutFolds stretches = MakeDriftingFolds(store);
      const PredictionComparison drifting =
          ComparePredictions(PredictHeldOut(doubled, store, twice.period, stretches),
                             PredictHeldOut(model, store, period, stretches));
      better = drifting.valid && drifting.ranks > kDriftingRanks;
    }
    // The two periods differ only in whether the halves of the cycle of 2P differ: where they
    // are not observed at the same phases, nothing the double predicts better (a drift over a
    // night) says so.
    if (twice.halvesCompared && better) {
      twice.verdict = OtherPeriodVerdict::kBetter;
    } else if (result.maxima >= 2 && twice.halvesCompared && alike) {
      twice.verdict = OtherPeriodVerdict::kExcludedByData;
    } else if (result.maxima == 2 && large && twice.prediction.valid && !better && !twice.halves.differ) {
      // Two maxima at P with an elongated body's amplitude: at 2P the curve would have four
      // maxima of that amplitude, which no asteroid shows (see kBimodalAmplitude). The halves
      // need not be compared, but where they are, they must not differ; and the left-out nights
      // must have been compared, so that the data themselves say that the double predicts them
      // no better (a file too thin for that says nothing of the period either).
      twice.verdict = OtherPeriodVerdict::kExcludedByShape;
    } else {
      twice.verdict = OtherPeriodVerdict::kOpen;
    }
  }
  // The triple: degree 3H at 3P.
  OtherPeriodTest& thrice = result.thrice;
  thrice.period = 3 * period;
  FitModel tripled = model;
  tripled.degree = std::min(3 * model.degree, kMostHarmonics);
  if (atPeriod.sound && tripled.degree == 3 * model.degree) {
    thrice.prediction = ComparePredictions(PredictHeldOut(tripled, store, thrice.period, folds), predictedAtPeriod);
    thrice.verdict = thrice.prediction.valid && thrice.prediction.probability <= kPredictionLevel
                         ? OtherPeriodVerdict::kBetter
                         : OtherPeriodVerdict::kOpen;
  }

  return result;
}

bool PeriodPredictsBetter(const FitModel& fitted, const ObservationStore& store, double period,
                          double other) {
  FitModel model = fitted;
  model.shift = 0;
  model.degree = std::clamp(model.degree, 1, kMostHarmonics);
  const HeldOutFolds folds = MakeHeldOutFolds(store);
  return PredictsBetter(PredictHeldOut(model, store, period, folds),
                        PredictHeldOut(model, store, other, folds));
}

// The apparitions of the measurements of the shape fit: the time after which a new one starts
// (more than kApparitionGap days after the measurement before), in time order.
static std::vector<double> ApparitionStarts(const ObservationStore& store) {
  std::vector<double> times;
  for (int i = 1; i <= store.count; ++i) {
    if (store.observation[i].flag != 'X') times.push_back(store.observation[i].time);
  }
  std::sort(times.begin(), times.end());
  std::vector<double> starts;
  for (std::size_t k = 0; k < times.size(); ++k) {
    if (k == 0 || times[k] - times[k - 1] > kApparitionGap) starts.push_back(times[k]);
  }
  return starts;
}

static int ApparitionOf(const std::vector<double>& starts, double time) {
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), time) - starts.begin()) - 1;
}

// The weighted residuals of `model` at `period`, the curve fitted on each apparition on its own
// where it holds enough measurements for it (else the residuals of the fit on all).
static PeriodFit FitByApparition(const FitModel& model, const ObservationStore& store, double period) {
  PeriodFit all = FitAtPeriod(model, store, period);
  const std::vector<double> starts = ApparitionStarts(store);
  if (!all.sound || starts.size() < 2) return all;
  ObservationStore part = store;
  long double sum = 0;
  int points = 0;
  for (int g = 0; g < static_cast<int>(starts.size()); ++g) {
    for (int i = 1; i <= store.count; ++i) {
      const Observation& obs = store.observation[i];
      part.observation[i].flag = obs.flag == 'X' || ApparitionOf(starts, obs.time) != g ? 'X' : obs.flag;
    }
    const PeriodFit own = FitAtPeriod(model, part, period);
    const PeriodFit& used = own.sound && RoomFor(own) ? own : all;
    for (int i = 1; i <= store.count; ++i) {
      if (part.observation[i].flag == 'X') continue;
      all.residuals[i] = used.residuals[i];
      sum += static_cast<long double>(used.residuals[i]) * used.residuals[i];
      ++points;
    }
  }
  all.sum = static_cast<double>(sum);
  all.points = points;
  return all;
}

double ModelMisfit(const FitModel& model, const ObservationStore& store, double period) {
  const PeriodFit fit = FitByApparition(model, store, period);
  if (!fit.sound) return 0;
  // The measurements of each packet in time order.
  std::vector<int> order;
  for (int i = 1; i <= store.count; ++i) {
    if (store.observation[i].flag != 'X') order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const Observation& x = store.observation[a];
    const Observation& y = store.observation[b];
    return x.packet != y.packet ? x.packet < y.packet : x.time < y.time;
  });
  long double differences = 0;
  int pairs = 0;
  for (std::size_t k = 1; k < order.size(); ++k) {
    const Observation& x = store.observation[order[k - 1]];
    const Observation& y = store.observation[order[k]];
    if (x.packet != y.packet || !(y.time - x.time <= period / 10)) continue;
    const long double d = fit.residuals[order[k]] - fit.residuals[order[k - 1]];
    differences += d * d;
    ++pairs;
  }
  if (pairs < kLeastResidualPairs || !(differences > 0)) return 0;
  const double residualScatter = std::sqrt(fit.sum / std::max(1, fit.points));
  const double pairScatter = static_cast<double>(std::sqrt(differences / (2.0L * pairs)));
  return residualScatter / pairScatter;
}
