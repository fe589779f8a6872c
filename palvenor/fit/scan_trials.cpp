// Scatter of each trial period of the scan: the literal reference and the fast path.
#include "palvenor/fit/scan_trials.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>

#include "palvenor/astro/trigonometry.h"
#include "palvenor/fit/fit_constants.h"
#include "palvenor/fit/least_squares.h"

// ---------------------------------------------------------------------------------------------
// Reference

void PrepareScanRows(const FitModel& model, ObservationStore& store) {
  for (int i = 1; i <= store.count; ++i) {
    const Observation& obs = store.observation[i];
    WorkRow& row = store.workRow[i];
    row.residual = obs.magnitude;
    row.partial[1] = 1;
    for (int p = 2; p <= model.packets; ++p) row.partial[p] = 0;
    if (obs.packet != 1 && obs.packet <= model.packets) row.partial[obs.packet] = 1;
  }
}

double ScanScatterReference(const FitModel& model, const ScanGrid& grid, int32_t m,
                            ObservationStore& store, CoefficientTable& table,
                            CovarianceMatrix& covariance) {
  return ScanScatterReference(model, grid, m, store.observation.data(), store.workRow.data(),
                              store.count, table, covariance);
}

double ScanScatterReference(const FitModel& model, const ScanGrid& grid, int32_t m,
                            const Observation* observations, WorkRow* rows, int count,
                            CoefficientTable& table, CovarianceMatrix& covariance) {
  const int z = model.packets;
  const int n = z + 2 * model.degree;
  const double omega = TrialAngularFrequency(grid, m);
  for (int i = 1; i <= count; ++i) {
    const Observation& obs = observations[i];
    WorkRow& row = rows[i];
    if (obs.flag == 'X') {
      for (int j = z + 1; j <= n; ++j) row.partial[j] = 0;
      continue;
    }
    const double phi = static_cast<double>((obs.time - model.epoch) * static_cast<long double>(omega));
    for (int h = 1; h <= model.degree; ++h) {
      double s = 0, c = 0;
      SinCos(static_cast<double>((h + model.shift) * static_cast<long double>(phi)), s, c);
      row.partial[CosineEntry(z, h)] = c;
      row.partial[SineEntry(z, h)] = s;
    }
  }
  SolveNormalEquations(rows, count, n, table, covariance);
  long double total = 0;
  for (int i = 1; i <= count; ++i) {
    const WorkRow& row = rows[i];
    long double fitted = 0;
    for (int j = 1; j <= n; ++j) fitted += row.partial[j] * static_cast<long double>(table.entry[j].value);
    const long double r = row.residual - fitted;
    total += row.weight * r * r;
  }
  return static_cast<double>(std::sqrt(total / count));
}

// ---------------------------------------------------------------------------------------------
// Fast path

void PrepareScanData(const FitModel& model, const ObservationStore& store, ScanData& data) {
  data.model = model;
  data.count = store.count;
  data.observations.assign(store.observation.begin(), store.observation.begin() + store.count + 1);
  data.rows.assign(store.workRow.begin(), store.workRow.begin() + store.count + 1);
  ObservationStore copy;
  copy.count = store.count;
  copy.observation = data.observations;
  copy.workRow = std::move(data.rows);
  PrepareScanRows(model, copy);
  data.rows = std::move(copy.workRow);
  data.packets = model.packets;
  data.degree = model.degree;
  data.shift = model.shift;
  data.dt.clear();
  data.weight.clear();
  data.residual.clear();
  long double sumW[kMaxPackets + 1] = {}, sumWm[kMaxPackets + 1] = {};
  for (int i = 1; i <= store.count; ++i) {
    const int p = store.observation[i].packet;
    const long double w = store.workRow[i].weight;
    sumW[p] += w;
    sumWm[p] += w * store.observation[i].magnitude;
  }
  long double mean[kMaxPackets + 1] = {};
  for (int p = 1; p <= model.packets; ++p) {
    data.packetWeight[p] = static_cast<double>(sumW[p]);
    mean[p] = sumW[p] > 0 ? sumWm[p] / sumW[p] : 0;
  }
  long double sumWr2 = 0;
  for (int i = 1; i <= store.count; ++i) {
    const Observation& obs = store.observation[i];
    const long double r = obs.magnitude - mean[obs.packet];
    sumWr2 += store.workRow[i].weight * r * r;
  }
  data.sumWr2 = static_cast<double>(sumWr2);
  long double totalWeight = 0, largestMean = 0;
  for (int p = 1; p <= model.packets; ++p) {
    totalWeight += sumW[p];
    largestMean = std::max(largestMean, std::fabs(mean[p]));
  }
  data.meanScale = static_cast<double>(totalWeight * largestMean * largestMean);
  for (int p = 1; p <= model.packets; ++p) {
    data.packetBegin[p] = static_cast<int>(data.dt.size());
    for (int i = 1; i <= store.count; ++i) {
      const Observation& obs = store.observation[i];
      if (obs.packet != p || obs.flag == 'X') continue;
      data.dt.push_back(obs.time - static_cast<long double>(model.epoch));
      data.weight.push_back(store.workRow[i].weight);
      data.residual.push_back(static_cast<double>(obs.magnitude - mean[p]));
    }
  }
  data.packetBegin[model.packets + 1] = static_cast<int>(data.dt.size());
}

namespace {

constexpr int kLanes = 8;            // trials carried side by side
constexpr int32_t kResyncTrials = 1024;  // angles computed afresh this often
constexpr int kMaxColumns = 2 * 15;  // harmonic columns

struct Lanes {
  double v[kLanes];
};

// Accumulators of one group of lanes.
struct GroupSums {
  Lanes packetSum[kMaxPackets + 1][kMaxColumns];        // S_p
  Lanes product[kMaxColumns * (kMaxColumns + 1) / 2];   // sum w d d', upper triangle by rows
  Lanes rightSide[kMaxColumns];                         // sum w r~ d
};

// State of the angles of every fitted point for one group of lanes.
struct AngleState {
  std::vector<Lanes> c, s;          // cos and sin of the fundamental per point and lane
  std::vector<double> stepC, stepS; // cos and sin of kLanes angle steps per point
};

void SyncAngles(const ScanData& data, const ScanGrid& grid, int32_t m0, AngleState& state) {
  double omega[kLanes];
  for (int j = 0; j < kLanes; ++j) omega[j] = TrialAngularFrequency(grid, m0 + j);
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    for (int j = 0; j < kLanes; ++j) {
      const double phi = static_cast<double>(data.dt[i] * omega[j]);
      state.c[i].v[j] = std::cos(phi);
      state.s[i].v[j] = std::sin(phi);
    }
  }
}

void PrepareAngleSteps(const ScanData& data, const ScanGrid& grid, AngleState& state) {
  const std::size_t points = data.dt.size();
  state.c.assign(points, Lanes{});
  state.s.assign(points, Lanes{});
  state.stepC.resize(points);
  state.stepS.resize(points);
  // The angular frequency falls by 2 pi / (D F) from one trial to the next.
  const long double groupStep =
      -kTwoPi * kLanes / (static_cast<long double>(grid.span) * grid.fineness);
  for (std::size_t i = 0; i < points; ++i) {
    const long double angle = data.dt[i] * groupStep;
    state.stepC[i] = static_cast<double>(std::cos(angle));
    state.stepS[i] = static_cast<double>(std::sin(angle));
  }
}

// Adds every fitted point of the group to the sums, then moves its angles on by kLanes trials.
void AccumulateGroup(const ScanData& data, AngleState& state, GroupSums& sums) {
  const int columns = 2 * data.degree;
  const int triangle = columns * (columns + 1) / 2;
  for (int q = 0; q < triangle; ++q) sums.product[q] = Lanes{};
  for (int q = 0; q < columns; ++q) sums.rightSide[q] = Lanes{};
  for (int p = 1; p <= data.packets; ++p) {
    Lanes* packetSum = sums.packetSum[p];
    for (int q = 0; q < columns; ++q) packetSum[q] = Lanes{};
    for (int i = data.packetBegin[p]; i < data.packetBegin[p + 1]; ++i) {
      Lanes& c = state.c[i];
      Lanes& s = state.s[i];
      Lanes d[kMaxColumns];
      Lanes power = c, powerS = s;
      int order = 1;
      for (int h = 1; h <= data.degree; ++h) {
        for (; order < h + data.shift; ++order) {
          for (int j = 0; j < kLanes; ++j) {
            const double nc = power.v[j] * c.v[j] - powerS.v[j] * s.v[j];
            const double ns = powerS.v[j] * c.v[j] + power.v[j] * s.v[j];
            power.v[j] = nc;
            powerS.v[j] = ns;
          }
        }
        d[2 * h - 2] = power;
        d[2 * h - 1] = powerS;
      }
      const double w = data.weight[i], r = data.residual[i];
      Lanes wd[kMaxColumns];
      for (int q = 0; q < columns; ++q) {
        for (int j = 0; j < kLanes; ++j) {
          wd[q].v[j] = w * d[q].v[j];
          packetSum[q].v[j] += wd[q].v[j];
          sums.rightSide[q].v[j] += wd[q].v[j] * r;
        }
      }
      int t = 0;
      for (int q1 = 0; q1 < columns; ++q1) {
        for (int q2 = q1; q2 < columns; ++q2, ++t) {
          for (int j = 0; j < kLanes; ++j) sums.product[t].v[j] += wd[q1].v[j] * d[q2].v[j];
        }
      }
      const double rc = state.stepC[i], rs = state.stepS[i];
      for (int j = 0; j < kLanes; ++j) {
        const double nc = c.v[j] * rc - s.v[j] * rs;
        s.v[j] = s.v[j] * rc + c.v[j] * rs;
        c.v[j] = nc;
      }
    }
  }
}

// Limit of the rounding estimates above which a trial is left to the reference. Both grow with
// the largest ratio of an uncentred diagonal to its pivot, which measures how much of a column
// its packet means explain (the centring subtracts nearly equal sums when trial periods are
// long against the time span) and how close it comes to the other columns. The fast path's
// estimate multiplies it by the square root of sum w r~^2 over the residual sum; measured
// differences from the reference stay below a hundred times this estimate, so the limit keeps
// them near 1e-12 of f. The reference's own solution carries the packets' mean magnitudes,
// whose rounding enters f^2 squared.
constexpr double kTrustedError = 1e-14;
constexpr double kRounding = 1.1e-16;  // half a unit in the last place of a 64-bit real

// f of lane j from the group's sums: Cholesky factor of the centred normal matrix, forward
// substitution of the right-hand side, f^2 = (sum w r~^2 - z'z) / count. NaN when the value
// cannot be trusted to agree with the reference.
double LaneScatter(const ScanData& data, const GroupSums& sums, int j) {
  const int columns = 2 * data.degree;
  double a[kMaxColumns][kMaxColumns];
  int t = 0;
  for (int q1 = 0; q1 < columns; ++q1) {
    for (int q2 = q1; q2 < columns; ++q2, ++t) {
      double v = sums.product[t].v[j];
      for (int p = 1; p <= data.packets; ++p) {
        if (data.packetWeight[p] > 0) {
          v -= sums.packetSum[p][q1].v[j] * sums.packetSum[p][q2].v[j] / data.packetWeight[p];
        }
      }
      a[q2][q1] = v;  // lower triangle
    }
  }
  double z[kMaxColumns];
  double explained = 0;
  double uncentred = 1;  // largest ratio of an uncentred diagonal to its pivot
  for (int q = 0; q < columns; ++q) {
    const double diagonal = a[q][q];
    double pivot = diagonal;
    for (int k = 0; k < q; ++k) pivot -= a[q][k] * a[q][k];
    double rhs = sums.rightSide[q].v[j];
    for (int k = 0; k < q; ++k) rhs -= a[q][k] * z[k];
    // A column that vanishes after centring, or depends on the earlier ones, is left out.
    if (!(pivot > 1e-13 * diagonal) || !(diagonal > 0)) {
      for (int r = q; r < columns; ++r) a[r][q] = 0;
      z[q] = 0;
      continue;
    }
    int t = 0;
    for (int k = 0; k < q; ++k) t += columns - k;  // the diagonal (q, q) in the upper triangle
    uncentred = std::max(uncentred, sums.product[t].v[j] / pivot);
    const double root = std::sqrt(pivot);
    a[q][q] = root;
    for (int r = q + 1; r < columns; ++r) {
      double v = a[r][q];
      for (int k = 0; k < q; ++k) v -= a[r][k] * a[q][k];
      a[r][q] = v / root;
    }
    z[q] = rhs / root;
    explained += z[q] * z[q];
  }
  const double residual = data.sumWr2 - explained;
  const double referenceError = kRounding * uncentred;
  if (!(residual > 0) ||
      !(kRounding * uncentred * std::sqrt(data.sumWr2 / residual) < kTrustedError) ||
      !(residual > referenceError * referenceError * data.meanScale / kTrustedError)) {
    return NAN;
  }
  return std::sqrt(residual / data.count);
}

}  // namespace

void ScanScatterBlock(const ScanData& data, const ScanGrid& grid, int32_t first, int32_t last,
                      double* out) {
  if (last < first) return;
  AngleState state;
  PrepareAngleSteps(data, grid, state);
  auto sums = std::make_unique<GroupSums>();
  std::vector<WorkRow> rows;  // the thread's own work rows, for trials left to the reference
  for (int32_t m0 = first; m0 <= last; m0 += kLanes) {
    if ((m0 - first) % kResyncTrials == 0) SyncAngles(data, grid, m0, state);
    AccumulateGroup(data, state, *sums);
    const int lanes = static_cast<int>(std::min<int64_t>(kLanes, int64_t{last} - m0 + 1));
    for (int j = 0; j < lanes; ++j) {
      double f = LaneScatter(data, *sums, j);
      if (std::isnan(f)) {
        if (rows.empty()) rows = data.rows;
        CoefficientTable table;
        CovarianceMatrix covariance;
        f = ScanScatterReference(data.model, grid, m0 + j, data.observations.data(), rows.data(),
                                 data.count, table, covariance);
      }
      out[m0 - first + j] = f;
    }
  }
}

void ScanScatterRange(const ScanData& data, const ScanGrid& grid, int32_t first, int32_t last,
                      double* out, int threads) {
  if (last < first) return;
  // Blocks aligned on multiples of kScanBlock, so that every trial is computed the same way
  // whatever the range and the number of threads.
  std::vector<std::pair<int32_t, int32_t>> blocks;
  for (int64_t start = first; start <= last;) {
    const int64_t end = std::min<int64_t>(last, (start / kScanBlock + 1) * kScanBlock - 1);
    blocks.emplace_back(static_cast<int32_t>(start), static_cast<int32_t>(end));
    start = end + 1;
  }
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min<int>(threads, static_cast<int>(blocks.size()));
  std::atomic<std::size_t> next{0};
  auto work = [&]() {
    for (std::size_t b; (b = next.fetch_add(1)) < blocks.size();) {
      ScanScatterBlock(data, grid, blocks[b].first, blocks[b].second, out + (blocks[b].first - first));
    }
  };
  // The calling thread takes blocks too; a thread that cannot be started leaves its share to
  // the others.
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& thread : pool) thread.join();
}
