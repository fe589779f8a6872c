// Held-out prediction of the measurements: the nights, the folds, the fits without each fold,
// the prediction errors and the comparison of two models.
#include "palvenor/judgement/held_out_prediction.h"

#include <algorithm>
#include <cmath>

#include "palvenor/curve/double_peak.h"
#include "palvenor/fit/dependent_unknown.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/judgement/held_out_prediction_ranks.h"

// The upper bound on the packet matters for memory as well as for selection: only measurements
// that pass here get a night, and the folds are given out by night, so the tables of kMaxPackets +
// 1 entries below are indexed by packet without another check.
static bool InShapeFit(const Observation& obs) {
  return obs.flag != 'X' && obs.packet >= 1 && obs.packet <= kMaxPackets;
}

// The nights of the measurements of the shape fit: by observer, in time order, a new one after a
// gap longer than kNightGap.
static void FindNights(const ObservationStore& store, HeldOutFolds& folds) {
  // Measurements are numbered from 1, so entry 0 stays unused. The -1 marks a measurement outside
  // the shape fit, and the later steps test for it before they use the night as an index.
  folds.night.assign(static_cast<std::size_t>(store.count) + 1, -1);
  std::vector<int> order;
  for (int i = 1; i <= store.count; ++i) {
    if (InShapeFit(store.observation[i])) order.push_back(i);
  }
  // Sorting by observer first keeps two observers of the same evening in separate nights, and
  // makes the gap below one between neighbours of the same observer.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const Observation& x = store.observation[a];
    const Observation& y = store.observation[b];
    return x.symbol != y.symbol ? x.symbol < y.symbol : x.time < y.time;
  });
  std::vector<long double> sums;
  std::vector<int> counts;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Observation& obs = store.observation[order[k]];
    // The gap is taken from the previous measurement, not from the start of the night, so a long
    // unbroken run stays one night whatever its length.
    if (k == 0 || obs.symbol != store.observation[order[k - 1]].symbol ||
        !(obs.time - store.observation[order[k - 1]].time <= kNightGap)) {
      ++folds.nights;
      sums.push_back(0);
      counts.push_back(0);
    }
    folds.night[order[k]] = folds.nights - 1;
    sums.back() += obs.time;
    ++counts.back();
  }
  for (int n = 0; n < folds.nights; ++n) {
    // The mean time of the night is the origin of its slope. Measured from there, the slope is
    // nearly independent of the zero point; with the raw times the two columns would be almost
    // proportional.
    folds.nightMiddle.push_back(static_cast<double>(sums[n] / counts[n]));
  }
  // The apparitions, in time order over every observer.
  folds.apparition.assign(static_cast<std::size_t>(store.count) + 1, -1);
  // The order by time alone replaces the order by observer, so that a gap in one observer's series
  // does not start a new apparition while another observer fills it.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return store.observation[a].time < store.observation[b].time;
  });
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || !(store.observation[order[k]].time - store.observation[order[k - 1]].time <= kApparitionGap)) {
      ++folds.apparitions;
    }
    folds.apparition[order[k]] = folds.apparitions - 1;
  }
}

// Each night of enough measurements a fold.
static void NightFolds(const ObservationStore& store, HeldOutFolds& folds) {
  std::vector<int> size(static_cast<std::size_t>(folds.nights), 0);
  for (int i = 1; i <= store.count; ++i) {
    if (folds.night[i] >= 0) ++size[folds.night[i]];
  }
  std::vector<int> index(static_cast<std::size_t>(folds.nights), -1);
  for (int n = 0; n < folds.nights; ++n) {
    // A night that is too short keeps index -1 and its measurements belong to no fold: they are
    // never predicted, but they help to fit the model for every fold. With nights long, short,
    // long, the folds are 0, -1, 1.
    if (size[n] >= kLeastNightPoints) {
      index[n] = folds.count++;
    } else {
      ++folds.tooShort;
    }
  }
  for (int i = 1; i <= store.count; ++i) {
    if (folds.night[i] >= 0) folds.fold[i] = index[folds.night[i]];
  }
  // A whole night is left out at once, so its level is taken from its own residuals, even where
  // its packet goes on in other nights.
  folds.ownZero.assign(static_cast<std::size_t>(folds.count), true);
}

// The measurements of each packet within each night cut into stretches.
static void StretchFolds(const ObservationStore& store, HeldOutFolds& folds) {
  std::vector<std::vector<int>> segments;  // (packet, night) in time order
  // The key packet * nights + night is unique because night is below nights: with 3 nights, packet
  // 2 in night 1 has key 7. The entry holds the segment's index, or -1 until its first measurement
  // is met.
  std::vector<int> segmentOf(static_cast<std::size_t>((kMaxPackets + 1) * folds.nights), -1);
  std::vector<int> order;
  for (int i = 1; i <= store.count; ++i) {
    if (folds.night[i] >= 0) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return store.observation[a].time < store.observation[b].time;
  });
  // Walking in time order leaves the members of each segment sorted by time, which the cutting
  // into consecutive stretches below relies on.
  for (int i : order) {
    const std::size_t key = static_cast<std::size_t>(store.observation[i].packet) * folds.nights + folds.night[i];
    if (segmentOf[key] < 0) {
      segmentOf[key] = static_cast<int>(segments.size());
      segments.emplace_back();
    }
    segments[segmentOf[key]].push_back(i);
  }
  int cutSegments = 0;
  for (const auto& members : segments) cutSegments += static_cast<int>(members.size()) >= kLeastFoldPoints;
  // With no segment long enough the fold count stays 0, and PredictHeldOut then returns before it
  // fits anything.
  if (cutSegments == 0) return;
  // The division rounds up, so that the segments together can reach the wanted number of folds:
  // for 10 folds and 4 segments it gives 13 / 4 = 3 stretches at most in each.
  const int perSegment = (kStretchFolds + cutSegments - 1) / cutSegments;
  std::vector<int> packetFolds(kMaxPackets + 1, 0), packetPoints(kMaxPackets + 1, 0);
  // Measurements of segments too short to be cut are counted too, since they stay in the fit and
  // can still fix their packet's zero point.
  for (int i : order) ++packetPoints[store.observation[i].packet];
  std::vector<int> foldPacket;
  for (const auto& members : segments) {
    const int n = static_cast<int>(members.size());
    if (n < kLeastFoldPoints) {
      ++folds.tooShort;
      continue;
    }
    // Dividing by kLeastFoldPoints first means that no stretch falls below that size; perSegment
    // only lowers the number of cuts.
    const int cuts = std::clamp(n / kLeastFoldPoints, 1, perSegment);
    // The integer division yields consecutive stretches whose sizes differ by one at most: 10
    // members in 3 cuts give k = 0 to 3, 4 to 6 and 7 to 9. The numbers start at the present fold
    // count, so the count may be raised only after this loop.
    for (int k = 0; k < n; ++k) folds.fold[members[k]] = folds.count + k * cuts / n;
    const int packet = store.observation[members[0]].packet;
    for (int c = 0; c < cuts; ++c) foldPacket.push_back(packet);
    packetFolds[packet] += cuts;
    folds.count += cuts;
  }
  // A stretch that holds its packet's every measurement has no zero point in the other folds.
  std::vector<int> foldPoints(static_cast<std::size_t>(folds.count), 0);
  for (int i : order) {
    if (folds.fold[i] >= 0) ++foldPoints[folds.fold[i]];
  }
  folds.ownZero.assign(static_cast<std::size_t>(folds.count), false);
  for (int k = 0; k < folds.count; ++k) folds.ownZero[k] = foldPoints[k] == packetPoints[foldPacket[k]];
}

static void OwnSquares(const ObservationStore& store, HeldOutFolds& folds);

HeldOutFolds MakeHeldOutFolds(const ObservationStore& store) {
  HeldOutFolds folds;
  folds.fold.assign(static_cast<std::size_t>(store.count) + 1, -1);
  FindNights(store, folds);
  // The nights are tried on a copy, so that the fallback to stretches starts without the fold
  // numbers and the count of short nights of that trial.
  HeldOutFolds byNight = folds;
  NightFolds(store, byNight);
  if (byNight.count >= kLeastNightFolds) {
    folds = byNight;
    folds.unit = FoldUnit::kNights;
  } else {
    StretchFolds(store, folds);
    // A stretch leaves the rest of its night in the fit, which can then determine a slope for that
    // night. A night left out whole would leave nothing to determine it from.
    folds.slopes = true;
  }
  OwnSquares(store, folds);
  return folds;
}

// Cuts into stretches however many nights there are, and does not switch the slopes on as the
// fallback above does, so a drift within a night stays in the prediction errors.
HeldOutFolds MakeDriftingFolds(const ObservationStore& store) {
  HeldOutFolds folds;
  folds.fold.assign(static_cast<std::size_t>(store.count) + 1, -1);
  FindNights(store, folds);
  StretchFolds(store, folds);
  OwnSquares(store, folds);
  return folds;
}

// Gives the squares that remain in each fold with no curve at all, which PredictHeldOut uses as
// the ceiling of a fold's error. The means need a full pass of their own before the squares can be
// summed; both passes skip the same measurements, so a mean that is used has a positive weight.
static void OwnSquares(const ObservationStore& store, HeldOutFolds& folds) {
  // Each fold's magnitudes about their own weighted mean, per packet.
  const std::size_t cells = static_cast<std::size_t>(folds.count) * (kMaxPackets + 1);
  std::vector<long double> weights(cells, 0), weighted(cells, 0);
  auto cell = [&](int i) {
    return static_cast<std::size_t>(folds.fold[i]) * (kMaxPackets + 1) + store.observation[i].packet;
  };
  for (int i = 1; i <= store.count; ++i) {
    const long double w = store.workRow[i].weight;
    if (folds.fold[i] < 0 || !(w > 0)) continue;
    weights[cell(i)] += w;
    weighted[cell(i)] += w * store.observation[i].magnitude;
  }
  folds.ownSquares.assign(static_cast<std::size_t>(folds.count), 0);
  for (int i = 1; i <= store.count; ++i) {
    const long double w = store.workRow[i].weight;
    if (folds.fold[i] < 0 || !(w > 0)) continue;
    const long double d = store.observation[i].magnitude - weighted[cell(i)] / weights[cell(i)];
    folds.ownSquares[folds.fold[i]] += w * d * d;
  }
}

// The weighted normal equations of the zero points (one per packet), the slopes (one per night,
// stretches only) and the harmonics.
struct NormalSystem {
  int unknowns = 0;
  // Both triangles are filled, because SolveSystem takes its factors from below the diagonal and
  // its back substitution from above it.
  std::vector<long double> matrix;  // unknowns x unknowns, row major
  std::vector<long double> right;   // unknowns
};

static NormalSystem EmptySystem(int unknowns) {
  NormalSystem s;
  s.unknowns = unknowns;
  s.matrix.assign(static_cast<std::size_t>(unknowns) * unknowns, 0);
  s.right.assign(static_cast<std::size_t>(unknowns), 0);
  return s;
}

// The solution of a symmetric positive semi-definite system by elimination on the diagonal in
// order; an unknown that depends on the others at the held-out share (dependent_unknown.h) is
// left out (0, and not `used`).
struct SystemSolution {
  std::vector<long double> x;
  std::vector<bool> used;
};

// The system is taken by value because the elimination overwrites it.
static SystemSolution SolveSystem(NormalSystem s) {
  const int n = s.unknowns;
  SystemSolution solution;
  std::vector<long double>& x = solution.x;
  std::vector<bool>& used = solution.used;
  x.assign(static_cast<std::size_t>(n), 0);
  used.assign(static_cast<std::size_t>(n), false);
  auto a = [&](int i, int j) -> long double& { return s.matrix[static_cast<std::size_t>(i) * n + j]; };
  // The diagonal is kept from before the elimination, which shrinks each pivot by what the earlier
  // unknowns already explain. Comparing the two shows whether anything independent is left of the
  // unknown.
  std::vector<long double> diagonal(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) diagonal[j] = a(j, j);
  for (int j = 0; j < n; ++j) {
    const long double pivot = a(j, j);
    // The order of the unknowns decides which of a dependent set is dropped: the later one, so
    // zero points come before slopes and slopes before harmonics.
    if (!IndependentPivot(pivot, diagonal[j], kHeldOutDependentPivot)) continue;
    used[j] = true;
    for (int i = j + 1; i < n; ++i) {
      const long double factor = a(i, j) / pivot;
      if (factor == 0) continue;
      for (int k = j; k < n; ++k) a(i, k) -= factor * a(j, k);
      s.right[i] -= factor * s.right[j];
    }
  }
  for (int j = n - 1; j >= 0; --j) {
    if (!used[j]) continue;
    long double sum = s.right[j];
    // Coefficients of a dropped unknown may still stand in this row, but its x is 0 and they add
    // nothing.
    for (int k = j + 1; k < n; ++k) sum -= a(j, k) * x[k];
    x[j] = sum / a(j, j);
  }
  return solution;
}

// The normal equations are sums over measurements, so they are gathered once for all and once per
// fold, and the fit without a fold comes from a subtraction instead of another pass. Each fold is
// then predicted from the fit that did not see it.
PredictionScore PredictHeldOut(const FitModel& model, const ObservationStore& store,
                               double period, const HeldOutFolds& folds) {
  PredictionScore score;
  if (folds.count < 2 || !(period > 0)) return score;
  const int z = model.packets;
  const int slopes = folds.slopes ? folds.nights : 0;
  const int harmonics = 2 * model.degree;
  const int apparitions = std::max(1, folds.apparitions);
  // Each apparition has its own block of harmonics, while packets and nights have one column each.
  // For 3 packets, 2 nights with slopes, degree 4 and 2 apparitions that makes 3 + 2 + 8 * 2 = 21
  // unknowns.
  const int unknowns = z + slopes + harmonics * apparitions;
  auto curve = [&](int i) { return z + slopes + harmonics * std::max(0, folds.apparition[i]); };
  const std::vector<WorkRow> rows = RowsAtPeriod(model, store, period);
  // Row i of the design: the indicator of its packet, its time in its night, its harmonic partials.
  auto harmonic = [&](int i, int j) { return rows[i].partial[z + 1 + j]; };
  auto slopeTime = [&](int i) {
    return folds.night[i] >= 0 ? store.observation[i].time - folds.nightMiddle[folds.night[i]] : 0.0;
  };
  std::vector<NormalSystem> byFold(static_cast<std::size_t>(folds.count), EmptySystem(unknowns));
  NormalSystem all = EmptySystem(unknowns);
  std::vector<long double> design(static_cast<std::size_t>(unknowns));
  for (int i = 1; i <= store.count; ++i) {
    const Observation& obs = store.observation[i];
    if (obs.flag == 'X' || obs.packet < 1 || obs.packet > z) continue;
    const long double w = rows[i].weight;
    if (!(w > 0)) continue;
    std::fill(design.begin(), design.end(), 0.0L);
    design[obs.packet - 1] = 1;
    if (slopes > 0 && folds.night[i] >= 0) design[z + folds.night[i]] = slopeTime(i);
    for (int j = 0; j < harmonics; ++j) design[curve(i) + j] = harmonic(i, j);
    const long double y = obs.magnitude;
    // A measurement in no fold goes into the total only, so no subtraction removes it and it takes
    // part in every fit.
    NormalSystem* targets[2] = {&all, folds.fold[i] >= 0 ? &byFold[folds.fold[i]] : nullptr};
    for (NormalSystem* s : targets) {
      if (s == nullptr) continue;
      for (int r = 0; r < unknowns; ++r) {
        if (design[r] == 0) continue;
        const long double wr = w * design[r];
        for (int c = 0; c < unknowns; ++c) s->matrix[static_cast<std::size_t>(r) * unknowns + c] += wr * design[c];
        s->right[r] += wr * y;
      }
    }
  }
  score.error.assign(static_cast<std::size_t>(folds.count), 0);
  score.unmatched.assign(static_cast<std::size_t>(folds.count), false);
  score.valid = true;
  std::vector<long double> zeroWeights(static_cast<std::size_t>(z) + 1), zeroSums(static_cast<std::size_t>(z) + 1);
  for (int k = 0; k < folds.count; ++k) {
    NormalSystem training = all;
    // An unknown observed only in this fold is left with a pivot of zero or of mere rounding
    // error, which is why the solver tests pivots against a share of the diagonal and not against
    // zero.
    for (std::size_t e = 0; e < training.matrix.size(); ++e) training.matrix[e] -= byFold[k].matrix[e];
    for (int r = 0; r < unknowns; ++r) training.right[r] -= byFold[k].right[r];
    const SystemSolution solved = SolveSystem(training);
    const std::vector<long double>& x = solved.x;
    // The left-out measurements: residuals from the harmonics (and the slope of their night).
    long double weights = 0;
    std::vector<std::pair<long double, long double>> residuals;  // residual, weight
    std::vector<int> packets;
    std::fill(zeroWeights.begin(), zeroWeights.end(), 0.0L);
    std::fill(zeroSums.begin(), zeroSums.end(), 0.0L);
    for (int i = 1; i <= store.count; ++i) {
      const int packet = store.observation[i].packet;
      if (folds.fold[i] != k || packet > z || packet < 1) continue;
      const long double w = rows[i].weight;
      if (!(w > 0)) continue;
      long double r = store.observation[i].magnitude;
      // Where the other folds hold nothing of this apparition, its coefficients are 0 and the
      // curve predicted here is flat.
      for (int j = 0; j < harmonics; ++j) r -= x[curve(i) + j] * harmonic(i, j);
      if (slopes > 0 && folds.night[i] >= 0) r -= x[z + folds.night[i]] * slopeTime(i);
      residuals.push_back({r, w});
      packets.push_back(packet);
      weights += w;
      zeroWeights[packet] += w;
      zeroSums[packet] += w * r;
    }
    // A fold without usable measurements keeps the error 0 under either model, and the comparison
    // drops it as a tie.
    if (residuals.empty() || !(weights > 0)) continue;
    // Zero points of its own (a night, a packet that is one stretch), or of its packet's other
    // stretches.
    long double squares = 0;
    for (std::size_t m = 0; m < residuals.size(); ++m) {
      const int packet = packets[m];
      // A packet whose column was dropped has x = 0, which is no zero point, so its level also
      // comes from the left-out residuals.
      const bool own = folds.ownZero[k] || !solved.used[packet - 1];
      const long double zero = own ? zeroSums[packet] / zeroWeights[packet] : x[packet - 1];
      const auto& [r, w] = residuals[m];
      squares += w * (r - zero) * (r - zero);
    }
    // No prediction is worse than none, the magnitudes about their own zero points: a model
    // that runs wild where the other folds leave its phases unobserved costs that much, not more.
    if (!(squares < folds.ownSquares[k])) {
      squares = folds.ownSquares[k];
      score.unmatched[k] = true;
    }
    // The weighted mean square times the number of points makes a fold count by its size and not
    // by its total weight: squares of 12 with weights of 6 over 4 points give 8.
    const long double error = squares / weights * static_cast<long double>(residuals.size());
    score.error[k] = static_cast<double>(error);
    score.points += static_cast<int>(residuals.size());
    if (!std::isfinite(score.error[k])) score.valid = false;
    score.total += score.error[k];
  }
  if (!std::isfinite(score.total)) score.valid = false;
  return score;
}

// One fit to every usable measurement, with nothing left out; the folds serve only for their
// nights and apparitions. The caller chooses the slopes here, whatever folds.slopes says. A
// measurement outside the fit keeps NaN, which CompareHalves skips.
std::vector<double> ResidualsAtPeriod(const FitModel& model, const ObservationStore& store,
                                      double period, const HeldOutFolds& folds, bool slopes) {
  const int z = model.packets;
  const int nights = slopes ? folds.nights : 0;
  const int harmonics = 2 * model.degree;
  const int apparitions = std::max(1, folds.apparitions);
  const int unknowns = z + nights + harmonics * apparitions;
  const std::vector<WorkRow> rows = RowsAtPeriod(model, store, period);
  std::vector<double> residuals(static_cast<std::size_t>(store.count) + 1, NAN);
  NormalSystem all = EmptySystem(unknowns);
  // The design rows are kept to compute the fitted values after the solution; an empty row marks a
  // measurement that was not fitted.
  std::vector<std::vector<long double>> designs(static_cast<std::size_t>(store.count) + 1);
  for (int i = 1; i <= store.count; ++i) {
    const Observation& obs = store.observation[i];
    if (obs.flag == 'X' || obs.packet < 1 || obs.packet > z || !(rows[i].weight > 0)) continue;
    std::vector<long double>& design = designs[i];
    design.assign(static_cast<std::size_t>(unknowns), 0.0L);
    design[obs.packet - 1] = 1;
    if (nights > 0 && folds.night[i] >= 0) design[z + folds.night[i]] = obs.time - folds.nightMiddle[folds.night[i]];
    const int curve = z + nights + harmonics * std::max(0, folds.apparition[i]);
    for (int j = 0; j < harmonics; ++j) design[curve + j] = rows[i].partial[z + 1 + j];
    const long double w = rows[i].weight;
    for (int r = 0; r < unknowns; ++r) {
      if (design[r] == 0) continue;
      for (int c = 0; c < unknowns; ++c) all.matrix[static_cast<std::size_t>(r) * unknowns + c] += w * design[r] * design[c];
      all.right[r] += w * design[r] * obs.magnitude;
    }
  }
  const SystemSolution solved = SolveSystem(all);
  for (int i = 1; i <= store.count; ++i) {
    if (designs[i].empty()) continue;
    long double fitted = 0;
    for (int r = 0; r < unknowns; ++r) fitted += solved.x[r] * designs[i][r];
    residuals[i] = static_cast<double>(store.observation[i].magnitude - fitted);
  }
  return residuals;
}

// Pairs the two scores fold by fold, so both must come from the same folds; only equal counts are
// checked.
PredictionComparison ComparePredictions(const PredictionScore& candidate,
                                        const PredictionScore& other) {
  PredictionComparison c;
  const std::size_t k = candidate.error.size();
  if (!candidate.valid || !other.valid || other.error.size() != k) return c;
  std::vector<double> differences;  // other - candidate: positive where the candidate is better
  for (std::size_t i = 0; i < k; ++i) {
    const double d = other.error[i] - candidate.error[i];
    // Ties are left out of the ranks. They arise where both models hit the ceiling of a fold,
    // which says nothing for either.
    if (d != 0) differences.push_back(d);
    if (i < candidate.unmatched.size() && i < other.unmatched.size() && candidate.unmatched[i] &&
        other.unmatched[i]) {
      ++c.unpredicted;
    }
  }
  // The sign is opposite to that of the differences above: errors of 3 for the candidate and 5 for
  // the other give +2 there and -2 here. It is set even when too few folds differ for the test.
  c.difference = candidate.total - other.total;
  c.folds = static_cast<int>(differences.size());
  if (c.folds < kLeastComparedFolds) return c;
  const SignedRankTest test = SignedRank(differences);
  c.valid = true;
  c.ranks = test.z;
  c.probability = test.probability;
  return c;
}

// A comparison that could not be made counts as not better, so false does not mean that the other
// model predicts as well.
bool PredictsBetter(const PredictionScore& candidate, const PredictionScore& other) {
  const PredictionComparison c = ComparePredictions(candidate, other);
  return c.valid && c.probability <= kPredictionLevel;
}
