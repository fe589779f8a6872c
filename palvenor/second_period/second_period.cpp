// The search for a second period in the residuals of the first fit: the nights, the binned
// gain of a trial, the grid of trials, the shuffles of the nights that say how sure the best
// trial is, and the check that its curve predicts nights it was not taken from.
#include "palvenor/second_period/second_period.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/second_period/second_period_events.h"

// ---- Nights -----------------------------------------------------------------------------------

int GroupNights(std::vector<ResidualPoint>& points, int* separate) {
  std::vector<int> order(points.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return points[a].time < points[b].time; });
  // Clusters of times without a gap of more than kSecondNightGap, then one night per packet in each.
  std::vector<int> cluster(points.size(), 0);
  int current = 0;
  for (size_t k = 1; k < order.size(); ++k) {
    if (points[order[k]].time - points[order[k - 1]].time > kSecondNightGap) ++current;
    cluster[order[k]] = current;
  }
  if (separate) *separate = points.empty() ? 0 : current + 1;
  std::vector<int> night((current + 1) * 16, -1);
  int nights = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    ResidualPoint& point = points[order[k]];
    int& id = night[cluster[order[k]] * 16 + (point.packet & 15)];
    if (id < 0) id = nights++;
    point.night = id;
  }
  return nights;
}

void RemoveNightMeans(std::vector<ResidualPoint>& points, int nights) {
  std::vector<long double> sumW(nights, 0), sumWr(nights, 0);
  for (const ResidualPoint& point : points) {
    sumW[point.night] += point.weight;
    sumWr[point.night] += point.weight * point.residual;
  }
  for (ResidualPoint& point : points) {
    const long double w = sumW[point.night];
    if (w > 0) point.residual -= static_cast<double>(sumWr[point.night] / w);
  }
}

// ---- The gain of one trial --------------------------------------------------------------------

inline constexpr int kMaxNights = 512;

// The gain of the bins that start at half-bin `offset` (0 or 1) of the fold (a half-bin is two
// fine bins), each night predicted by the bin means of the other nights: a night gains the sum
// over its bins of 2 m S - m^2 W, with S and W its sums in the bin and m the other nights' mean
// there (nothing where they have none); the gain of the trial is the sum over the nights of the
// square root of each night's gain above 0. Structure within one night gains nothing; only a
// curve kept from night to night does, and the root makes many nights that agree count for
// more than two strong nights that happen to.
static double GainAt(const PhaseFold& fold, int offset) {
  constexpr int kPer = kFineBins / kPhaseBins;  // fine bins of a phase bin
  double nightGain[kMaxNights] = {};
  for (int b = 0; b < kPhaseBins; ++b) {
    double w = 0, s = 0;
    const int k0 = (kPer * b + offset * kPer / 2) % kFineBins;
    for (int n = 0; n < fold.nights; ++n) {
      for (int j = 0; j < kPer; ++j) {
        w += fold.w[n * kFineBins + (k0 + j) % kFineBins];
        s += fold.s[n * kFineBins + (k0 + j) % kFineBins];
      }
    }
    for (int n = 0; n < fold.nights; ++n) {
      double nw = 0, ns = 0;
      for (int j = 0; j < kPer; ++j) {
        nw += fold.w[n * kFineBins + (k0 + j) % kFineBins];
        ns += fold.s[n * kFineBins + (k0 + j) % kFineBins];
      }
      if (!(nw > 0)) continue;
      const double ow = w - nw;
      if (!(ow > 0)) continue;
      const double m = (s - ns) / ow;
      nightGain[n % kMaxNights] += 2 * m * ns - m * m * nw;
    }
  }
  double gain = 0;
  for (int n = 0; n < std::min(fold.nights, kMaxNights); ++n) gain += std::sqrt(std::max(nightGain[n], 0.0));
  return gain;
}

static double FoldedGain(const std::vector<ResidualPoint>& points, double epoch, double frequency,
                         int* offset) {
  PhaseFold fold;
  FoldPhases(points, epoch, frequency, fold);
  const double g0 = GainAt(fold, 0), g1 = GainAt(fold, 1);
  if (offset) *offset = g1 > g0 ? 1 : 0;
  return std::max(g0, g1);
}

double BinnedGain(const std::vector<ResidualPoint>& points, double frequency, int* offset) {
  const double epoch = points.empty() ? 0 : points.front().time;
  return FoldedGain(points, epoch, frequency, offset);
}

// ---- The grid of trials -----------------------------------------------------------------------

// The trial frequencies (cycles a day) of the range: a step that moves the phase over the span
// (at most kLongestSpan) by half a bin; frequencies within half the resolution 1/span of the
// first period's frequency, its double, triple and fourfold, and within that divided by k of its
// k-th part (k = 2, 3, 4) are left out, so that what the first curve did not take cannot come
// back as a second period; and those within half the resolution of one, two and three cycles a
// day, where nights measured at the same time of night put drifts of the night on one another.
static std::vector<double> TrialFrequencies(const SecondSearch& search, double span) {
  std::vector<double> trials;
  ScanGrid grid;
  // The span that sets the step, at most kLongestSpan and short enough for kMaxTrials trials: a
  // coarser grid on long spans and wide ranges keeps the run short (the shuffles use the same
  // grid, so p stays what it says).
  const double width = 1 / search.tMin - 1 / search.tMax;
  const double used = std::min({span, kLongestSpan, kMaxTrials / (2.0 * kPhaseBins * width)});
  if (!MakeScanGrid(search.tMin, search.tMax, 2.0 * kPhaseBins, used, grid)) return trials;
  const double f1 = 1 / search.firstPeriod;
  const double near = 0.5 / used;
  for (int32_t m = 0; m <= grid.steps; ++m) {
    const double f = 1 / TrialPeriod(grid, m);
    bool related = false;
    for (int k = 1; k <= 4 && !related; ++k) {
      related = std::fabs(f - k * f1) < near || std::fabs(f - f1 / k) < near / k ||
                (k <= 3 && std::fabs(f - k) < near);
    }
    if (!related) trials.push_back(f);
  }
  return trials;
}

// The best trial of each model on one fold a trial: the 24 bins (`bins`) and the pair of dips
// (`events`); a model not asked for is not computed and keeps its -1e300.
struct TrialBest {
  double bins = -1e300, events = -1e300;
  size_t binsAt = 0, eventsAt = 0;
};

static TrialBest BestGains(const std::vector<ResidualPoint>& points, double epoch,
                           const std::vector<double>& trials, bool bins, bool events) {
  TrialBest best;
  PhaseFold fold;
  for (size_t m = 0; m < trials.size(); ++m) {
    FoldPhases(points, epoch, trials[m], fold);
    if (bins) {
      const double g = std::max(GainAt(fold, 0), GainAt(fold, 1));
      if (g > best.bins) {
        best.bins = g;
        best.binsAt = m;
      }
    }
    if (events) {
      const double g = EventsGain(fold);
      if (g > best.events) {
        best.events = g;
        best.eventsAt = m;
      }
    }
  }
  return best;
}

// ---- The shuffles of the nights ---------------------------------------------------------------

// A small generator of its own, so that a run draws the same shuffles on every machine.
static uint64_t NextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct NightExtent {
  double first = 0, last = 0;
};

// Each night moved by a whole number of days drawn at random among those that keep it within
// the time span, rounded to a whole number of first periods: the nights stay near the time of
// night they were measured at (the window of the data and its daily aliases stay) and keep the
// first period's phase.
static void ShuffleNights(const std::vector<ResidualPoint>& points,
                          const std::vector<NightExtent>& extents, double tFirst, double tLast,
                          double period, uint64_t& state, std::vector<ResidualPoint>& out) {
  std::vector<double> shift(extents.size(), 0);
  for (size_t n = 0; n < extents.size(); ++n) {
    const double low = std::ceil(tFirst - extents[n].first);
    const double high = std::floor(tLast - extents[n].last);
    if (!(high > low)) continue;
    const double choices = high - low + 1;
    const double pick = std::floor(static_cast<double>(NextRandom(state) >> 11) * 0x1p-53 * choices);
    const double days = low + std::min(pick, choices - 1);
    shift[n] = std::nearbyint(days / period) * period;
  }
  out = points;
  for (ResidualPoint& point : out) point.time += shift[point.night];
}

// ---- The check on nights left out -------------------------------------------------------------

static void HeldOutNights(const std::vector<ResidualPoint>& points, int nights, double epoch,
                          double frequency, int offset, SecondPeriodResult& result) {
  std::vector<double> w(static_cast<size_t>(nights) * kPhaseBins, 0), s(w.size(), 0);
  std::vector<double> totalW(kPhaseBins, 0), totalS(kPhaseBins, 0);
  auto binOf = [&](double time) {
    double phase = (time - epoch) * frequency - offset * 0.5 / kPhaseBins;
    phase -= std::floor(phase);
    return std::min(static_cast<int>(phase * kPhaseBins), kPhaseBins - 1);
  };
  for (const ResidualPoint& point : points) {
    const int b = binOf(point.time);
    w[point.night * kPhaseBins + b] += point.weight;
    s[point.night * kPhaseBins + b] += point.weight * point.residual;
    totalW[b] += point.weight;
    totalS[b] += point.weight * point.residual;
  }
  std::vector<double> gain(nights, 0);
  for (const ResidualPoint& point : points) {
    const int b = binOf(point.time);
    const double ow = totalW[b] - w[point.night * kPhaseBins + b];
    if (!(ow > 0)) continue;
    const double mean = (totalS[b] - s[point.night * kPhaseBins + b]) / ow;
    gain[point.night] += point.weight * (2 * point.residual * mean - mean * mean);
  }
  result.nightsPredicted = 0;
  result.heldOutGain = 0;
  for (int n = 0; n < nights; ++n) {
    if (gain[n] > 0) ++result.nightsPredicted;
    result.heldOutGain += gain[n];
  }
  for (int b = 0; b < kPhaseBins; ++b) result.binMeans[b] = totalW[b] > 0 ? totalS[b] / totalW[b] : 0;
}

// ---- The search -------------------------------------------------------------------------------

// The gain of one model at one frequency: the bins (at the better offset) or the dips.
static double ModelGain(const std::vector<ResidualPoint>& points, double epoch, double frequency,
                        bool events) {
  PhaseFold fold;
  FoldPhases(points, epoch, frequency, fold);
  return events ? EventsGain(fold) : std::max(GainAt(fold, 0), GainAt(fold, 1));
}

// The best trial of a model refined between its neighbours in sixteenths of a step.
static double Refine(const std::vector<ResidualPoint>& points, double epoch,
                     const std::vector<double>& trials, size_t best, bool events) {
  const double low = trials[best > 0 ? best - 1 : best];
  const double high = trials[best + 1 < trials.size() ? best + 1 : best];
  double top = ModelGain(points, epoch, trials[best], events), chosen = trials[best];
  for (int k = 0; k <= 32; ++k) {
    const double f = low + (high - low) * k / 32;
    const double g = ModelGain(points, epoch, f, events);
    if (g > top) {
      top = g;
      chosen = f;
    }
  }
  return chosen;
}

inline constexpr double kHalfShare = 0.9;  // share of the dips' gain their half period must reach

// A candidate of one model: its refined frequency, whether the checks that need no shuffle
// pass (two nights predicted by the others, the amplitude floor), and its p.
struct Candidate {
  double frequency = 0;
  bool possible = false;
  int reached = 0;  // shuffles whose best gain reached the data's
  double p = 1;
  SecondPeriodResult described;  // the result's fields at this candidate
};

SecondPeriodResult SearchSecondPeriod(std::vector<ResidualPoint> points, const SecondSearch& search) {
  SecondPeriodResult result;
  if (points.size() < 20) {
    result.why = "trop peu de mesures";
    return result;
  }
  int separate = 0;
  const int nights = GroupNights(points, &separate);
  result.nights = nights;
  if (separate < 2) {
    result.why = "une seule nuit";
    return result;
  }
  RemoveNightMeans(points, nights);
  double tFirst = points.front().time, tLast = tFirst;
  std::vector<NightExtent> extents(nights, NightExtent{1e300, -1e300});
  for (const ResidualPoint& point : points) {
    tFirst = std::min(tFirst, point.time);
    tLast = std::max(tLast, point.time);
    extents[point.night].first = std::min(extents[point.night].first, point.time);
    extents[point.night].last = std::max(extents[point.night].last, point.time);
  }
  const std::vector<double> trials = TrialFrequencies(search, tLast - tFirst);
  if (trials.size() < 3 || !(search.firstPeriod > 0)) {
    result.why = "intervalle de recherche vide";
    return result;
  }
  result.searched = true;
  result.epoch = tFirst;
  const TrialBest best = BestGains(points, tFirst, trials, true, true);

  // The free bins: the curve of any shape.
  Candidate curve;
  curve.frequency = Refine(points, tFirst, trials, best.binsAt, false);
  {
    SecondPeriodResult& r = curve.described;
    r = result;
    int offset = 0;
    r.gain = FoldedGain(points, tFirst, curve.frequency, &offset);
    r.period = 1 / curve.frequency;
    r.offset = offset * 0.5 / kPhaseBins;
    HeldOutNights(points, nights, tFirst, curve.frequency, offset, r);
    if (r.nightsPredicted < 2 || !(r.heldOutGain > 0)) {
      r.why = "courbe non retrouv\x82" "e d'une nuit \x85 l'autre";
    } else {
      DescribeSecondCurve(points, r);
      curve.possible = r.amplitude >= kSecondFloor;
      if (!curve.possible) r.why = "amplitude sous " + std::string(kSecondFloorText) + " mag";
    }
  }
  // The pair of dips: a binary's events.
  Candidate dips;
  dips.frequency = Refine(points, tFirst, trials, best.eventsAt, true);
  // At twice an orbit the boxes take each event in turn and gain about as much as at the orbit:
  // the half is taken when it is in the range and gains kHalfShare of the period's or more.
  if (1 / (2 * dips.frequency) >= search.tMin &&
      ModelGain(points, tFirst, 2 * dips.frequency, true) >=
          kHalfShare * ModelGain(points, tFirst, dips.frequency, true)) {
    dips.frequency *= 2;
  }
  {
    SecondPeriodResult& r = dips.described;
    r = result;
    PhaseFold fold;
    FoldPhases(points, tFirst, dips.frequency, fold);
    EventsFit fit;
    r.gain = EventsGain(fold, &fit);
    r.period = 1 / dips.frequency;
    HeldOutNights(points, nights, tFirst, dips.frequency, 0, r);
    r.nightsPredicted = fit.nightsPredicted;
    r.kind = SecondKind::kEvents;
    r.amplitude = std::max(fit.depth[0], fit.depth[1]);
    if (fit.nightsPredicted < 2) {
      r.why = "\x82v\x82nements non retrouv\x82s d'une nuit \x85 l'autre";
    } else {
      dips.possible = r.amplitude >= kSecondFloor;
      if (!dips.possible) r.why = "amplitude sous " + std::string(kSecondFloorText) + " mag";
    }
  }

  // The shuffles of a model stop once one reaches the data's gain: its p can then no longer
  // come to the level (1 / (1 + kMaxShuffles) = 0.005); a candidate that fails the checks above
  // needs none.
  uint64_t state = 0x5EC0D0ull ^ (points.size() * 0x100000001B3ull);
  std::vector<ResidualPoint> shuffled;
  int run = 0;
  for (int k = 0; k < search.shuffles; ++k) {
    const bool bins = curve.possible && curve.reached < 1, events = dips.possible && dips.reached < 1;
    if (!bins && !events) break;
    ShuffleNights(points, extents, tFirst, tLast, search.firstPeriod, state, shuffled);
    const TrialBest other = BestGains(shuffled, tFirst, trials, bins, events);
    if (bins && other.bins >= best.bins) ++curve.reached;
    if (events && other.events >= best.events) ++dips.reached;
    ++run;
  }
  curve.p = (1.0 + curve.reached) / (1.0 + run);
  dips.p = (1.0 + dips.reached) / (1.0 + run);
  // The dips first: they are named when they pass; else the free curve.
  const bool dipsNamed = dips.possible && dips.p <= kSecondLevel;
  const bool curveNamed = !dipsNamed && curve.possible && curve.p <= kSecondLevel;
  const Candidate* chosen = &curve;
  if (dipsNamed || (!curveNamed && dips.possible && (!curve.possible || dips.p < curve.p))) chosen = &dips;
  result = chosen->described;
  result.shufflesRun = run;
  result.p = chosen->p;
  result.named = dipsNamed || curveNamed;
  if (!result.named) {
    result.kind = SecondKind::kNone;
    if (chosen->possible) result.why = "p trop grand";
  }
  return result;
}

double SecondCurveAt(const SecondPeriodResult& result, double time) {
  double phase = (time - result.epoch) / result.period - result.offset;
  phase -= std::floor(phase);
  return result.binMeans[std::min(static_cast<int>(phase * kPhaseBins), kPhaseBins - 1)];
}

bool LooksLikeEvents(const double* values, int count) {
  std::vector<double> sorted(values, values + count);
  if (sorted.size() < 3) return false;
  std::sort(sorted.begin(), sorted.end());
  const double low = sorted.front(), high = sorted.back();
  const double median = sorted[sorted.size() / 2];
  return high > low && median - low < (high - low) / 3;
}
