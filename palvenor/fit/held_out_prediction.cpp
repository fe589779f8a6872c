// Held-out prediction of the measurements: the folds, the fits without each fold, the prediction
// errors and the comparison of two models.
#include "palvenor/fit/held_out_prediction.h"

#include <algorithm>
#include <cmath>

#include "palvenor/fit/double_peak.h"
#include "palvenor/fit/fit_records.h"

// A pivot no larger than this share of its diagonal before the elimination: the unknown depends
// on the others (a zero point without measurements in the fit) and is left out.
inline constexpr long double kDependentPivot = 1e-12L;

HeldOutFolds MakeHeldOutFolds(const ObservationStore& store) {
  HeldOutFolds folds;
  folds.fold.assign(static_cast<std::size_t>(store.count) + 1, -1);
  // The measurements of the shape fit by packet, in time order.
  std::vector<std::vector<int>> byPacket(kMaxPackets + 1);
  for (int i = 1; i <= store.count; ++i) {
    const Observation& obs = store.observation[i];
    if (obs.flag == 'X' || obs.packet < 1 || obs.packet > kMaxPackets) continue;
    byPacket[obs.packet].push_back(i);
  }
  std::vector<std::vector<int>*> sessions;
  for (auto& members : byPacket) {
    if (static_cast<int>(members.size()) < kLeastFoldPoints) continue;
    std::sort(members.begin(), members.end(), [&](int a, int b) {
      return store.observation[a].time < store.observation[b].time;
    });
    sessions.push_back(&members);
  }
  if (sessions.empty()) return folds;
  const int perSession = (kStretchFolds + static_cast<int>(sessions.size()) - 1) /
                         static_cast<int>(sessions.size());
  for (const std::vector<int>* members : sessions) {
    const int n = static_cast<int>(members->size());
    const int cuts = std::clamp(n / kLeastFoldPoints, 1, perSession);
    for (int k = 0; k < n; ++k) {
      folds.fold[(*members)[k]] = folds.count + k * cuts / n;
    }
    folds.count += cuts;
  }
  // Each fold's magnitudes about their own weighted mean.
  std::vector<long double> weights(folds.count, 0), weighted(folds.count, 0);
  for (int i = 1; i <= store.count; ++i) {
    const long double w = store.workRow[i].weight;
    if (folds.fold[i] < 0 || !(w > 0)) continue;
    weights[folds.fold[i]] += w;
    weighted[folds.fold[i]] += w * store.observation[i].magnitude;
  }
  folds.ownSquares.assign(folds.count, 0);
  for (int i = 1; i <= store.count; ++i) {
    const int k = folds.fold[i];
    const long double w = store.workRow[i].weight;
    if (k < 0 || !(w > 0)) continue;
    const long double d = store.observation[i].magnitude - weighted[k] / weights[k];
    folds.ownSquares[k] += w * d * d;
  }
  return folds;
}

// The weighted normal equations of the zero points (one per packet) and the harmonics.
struct NormalSystem {
  int unknowns = 0;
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
// order; an unknown whose pivot has vanished is left out (0).
static std::vector<long double> SolveSystem(NormalSystem s) {
  const int n = s.unknowns;
  std::vector<long double> x(static_cast<std::size_t>(n), 0);
  std::vector<bool> used(static_cast<std::size_t>(n), false);
  auto a = [&](int i, int j) -> long double& { return s.matrix[static_cast<std::size_t>(i) * n + j]; };
  std::vector<long double> diagonal(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) diagonal[j] = a(j, j);
  for (int j = 0; j < n; ++j) {
    const long double pivot = a(j, j);
    if (!(pivot > kDependentPivot * diagonal[j]) || !(pivot > 0)) continue;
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
    for (int k = j + 1; k < n; ++k) sum -= a(j, k) * x[k];
    x[j] = sum / a(j, j);
  }
  return x;
}

PredictionScore PredictHeldOut(const FitModel& model, const ObservationStore& store,
                               double period, const HeldOutFolds& folds) {
  PredictionScore score;
  if (folds.count < 2 || !(period > 0)) return score;
  const int z = model.packets;
  const int harmonics = 2 * model.degree;
  const int unknowns = z + harmonics;
  const std::vector<WorkRow> rows = RowsAtPeriod(model, store, period);
  // Row i of the design: the indicator of its packet, then its harmonic partials.
  auto harmonic = [&](int i, int j) { return rows[i].partial[z + 1 + j]; };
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
    for (int j = 0; j < harmonics; ++j) design[z + j] = harmonic(i, j);
    const long double y = obs.magnitude;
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
  score.valid = true;
  for (int k = 0; k < folds.count; ++k) {
    NormalSystem training = all;
    for (std::size_t e = 0; e < training.matrix.size(); ++e) training.matrix[e] -= byFold[k].matrix[e];
    for (int r = 0; r < unknowns; ++r) training.right[r] -= byFold[k].right[r];
    const std::vector<long double> x = SolveSystem(training);
    // The left-out measurements: residuals from the harmonics and their session's zero point.
    long double weights = 0;
    std::vector<std::pair<long double, long double>> residuals;  // residual, weight
    int packet = 0;
    for (int i = 1; i <= store.count; ++i) {
      if (folds.fold[i] != k || store.observation[i].packet > z) continue;
      const long double w = rows[i].weight;
      if (!(w > 0)) continue;
      long double r = store.observation[i].magnitude;
      for (int j = 0; j < harmonics; ++j) r -= x[z + j] * harmonic(i, j);
      residuals.push_back({r, w});
      weights += w;
      packet = store.observation[i].packet;
    }
    if (residuals.empty() || !(weights > 0)) continue;
    const long double zero = x[packet - 1];
    long double squares = 0;
    for (const auto& [r, w] : residuals) squares += w * (r - zero) * (r - zero);
    // No prediction is worse than none, the magnitudes about their own zero point: a model that
    // runs wild where the other folds leave its phases unobserved costs that much, not more.
    squares = std::min(squares, folds.ownSquares[k]);
    const long double error = squares / weights * static_cast<long double>(residuals.size());
    score.error[k] = static_cast<double>(error);
    score.points += static_cast<int>(residuals.size());
    if (!std::isfinite(score.error[k])) score.valid = false;
    score.total += score.error[k];
  }
  if (!std::isfinite(score.total)) score.valid = false;
  return score;
}

PredictionComparison ComparePredictions(const PredictionScore& candidate,
                                        const PredictionScore& other) {
  PredictionComparison c;
  const std::size_t k = candidate.error.size();
  if (!candidate.valid || !other.valid || other.error.size() != k) return c;
  std::vector<double> differences;  // other - candidate: positive where the candidate is better
  for (std::size_t i = 0; i < k; ++i) {
    const double d = other.error[i] - candidate.error[i];
    if (d != 0) differences.push_back(d);
  }
  c.difference = candidate.total - other.total;
  c.folds = static_cast<int>(differences.size());
  if (c.folds < kLeastComparedFolds) return c;
  // Ranks of the sizes, ties sharing their mean rank.
  std::vector<std::size_t> order(differences.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::fabs(differences[a]) < std::fabs(differences[b]);
  });
  long double statistic = 0;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j + 1 < order.size() &&
           std::fabs(differences[order[j + 1]]) == std::fabs(differences[order[i]])) {
      ++j;
    }
    const long double rank = (i + j) / 2.0L + 1;
    for (std::size_t m = i; m <= j; ++m) statistic += differences[order[m]] > 0 ? rank : -rank;
    i = j + 1;
  }
  const long double n = c.folds;
  const long double spread = std::sqrt(n * (n + 1) * (2 * n + 1) / 6);
  c.valid = true;
  c.ranks = static_cast<double>(statistic / spread);
  return c;
}

bool PredictsBetter(const PredictionScore& candidate, const PredictionScore& other) {
  const PredictionComparison c = ComparePredictions(candidate, other);
  return c.valid && c.ranks > 1;
}
