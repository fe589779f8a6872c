// The benchmark's "before": the scan trials as they were in one file, calling the solver of
// least_squares_before.cpp; linked into bench_fit_run_before only, in place of
// palvenor/fit/scan_reference.cpp, scan_data.cpp, scan_kernels.cpp and scan_scheduling.cpp.
// Scatter of each trial period of the scan: the literal reference and the fast path.
#include "palvenor/fit/scan_trials.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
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

void HarmonicPartials(const FitModel& model, double omega, const Observation& obs, WorkRow& row) {
  const int z = model.packets;
  if (obs.flag == 'X') {
    for (int j = z + 1; j <= z + 2 * model.degree; ++j) row.partial[j] = 0;
    return;
  }
  const double phi = static_cast<double>((obs.time - model.epoch) * static_cast<long double>(omega));
  for (int h = 1; h <= model.degree; ++h) {
    double s = 0, c = 0;
    SinCos(static_cast<double>((h + model.shift) * static_cast<long double>(phi)), s, c);
    row.partial[CosineEntry(z, h)] = c;
    row.partial[SineEntry(z, h)] = s;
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
  const int n = model.packets + 2 * model.degree;
  const double omega = TrialAngularFrequency(grid, m);
  for (int i = 1; i <= count; ++i) HarmonicPartials(model, omega, observations[i], rows[i]);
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

constexpr int kLanes = 8;                // trials carried side by side (a group)
constexpr int32_t kResyncTrials = 1024;  // angles computed afresh this often
constexpr int kMaxColumns = 2 * 15;      // harmonic columns
constexpr int kChunkPoints = 128;        // points whose angles stay in the first-level cache
constexpr std::size_t kBatchBytes = 64 * 1024;  // sums of the groups of one batch

struct Lanes {
  double v[kLanes];
};

// What the accumulation reads of a fitted point: its weight and centred magnitude, and the
// rotation by the angle step of kLanes trials.
struct PointStep {
  double weight, residual, stepC, stepS;
};

// cos and sin of the fundamental of a fitted point in each lane of the current group.
struct PointAngles {
  Lanes c, s;
};

// Places of a group's sums in its run of Lanes: the products sum w d d' (upper triangle by
// rows), the right side sum w r~ d, then the packet sums S_p of packets 1..Z.
struct SumsLayout {
  int columns = 0;
  int triangle = 0;   // offset of the right side
  int packetSum = 0;  // offset of S_1
  int size = 0;       // Lanes per group
};

SumsLayout MakeSumsLayout(const ScanData& data) {
  SumsLayout layout;
  layout.columns = 2 * data.degree;
  layout.triangle = layout.columns * (layout.columns + 1) / 2;
  layout.packetSum = layout.triangle + layout.columns;
  layout.size = layout.packetSum + data.packets * layout.columns;
  return layout;
}

// Adds the points i0..i1-1 of one packet to the sums of one group and moves their angles on by
// kLanes trials. `packetSum` is S_p of that packet.
using ChunkKernel = void (*)(const ScanData& data, const PointStep* step, PointAngles* angles,
                             int i0, int i1, Lanes* product, Lanes* rightSide, Lanes* packetSum);

// Any degree and shift, all lanes at once, sums in memory.
void AccumulateChunkAnyDegree(const ScanData& data, const PointStep* step, PointAngles* angles,
                              int i0, int i1, Lanes* product, Lanes* rightSide,
                              Lanes* packetSum) {
  const int columns = 2 * data.degree;
  for (int i = i0; i < i1; ++i) {
    Lanes& c = angles[i].c;
    Lanes& s = angles[i].s;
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
    const double w = step[i].weight, r = step[i].residual;
    Lanes wd[kMaxColumns];
    for (int q = 0; q < columns; ++q) {
      for (int j = 0; j < kLanes; ++j) {
        wd[q].v[j] = w * d[q].v[j];
        packetSum[q].v[j] += wd[q].v[j];
        rightSide[q].v[j] += wd[q].v[j] * r;
      }
    }
    int t = 0;
    for (int q1 = 0; q1 < columns; ++q1) {
      for (int q2 = q1; q2 < columns; ++q2, ++t) {
        for (int j = 0; j < kLanes; ++j) product[t].v[j] += wd[q1].v[j] * d[q2].v[j];
      }
    }
    const double rc = step[i].stepC, rs = step[i].stepS;
    for (int j = 0; j < kLanes; ++j) {
      const double nc = c.v[j] * rc - s.v[j] * rs;
      s.v[j] = s.v[j] * rc + c.v[j] * rs;
      c.v[j] = nc;
    }
  }
}

// Degrees 1 and 2 with the fundamental (shift 0) on W lanes from l0, the sums held in
// registers over the chunk. Every lane takes the same operations in the same order as above,
// so the values depend neither on W nor on the instructions the compiler picks for it (no
// contraction into fused multiply-adds: the wide variant is built for AVX2 without FMA).
// Sums in `a`: for degree 1 cc, cs, ss, then r c, r s, then S c, S s; for degree 2 the ten
// products, the four right sides, the four packet sums, columns in the order c1 s1 c2 s2.
template <int H>
constexpr int kRegisterSums = H == 1 ? 7 : 18;

template <int H, int W>
[[gnu::always_inline]] inline void AccumulateLanes(const PointStep* step, PointAngles* angles,
                                                   int i0, int i1, int l0, Lanes* product,
                                                   Lanes* rightSide, Lanes* packetSum) {
  constexpr int kColumns = 2 * H;
  constexpr int kTriangle = kColumns * (kColumns + 1) / 2;
  constexpr int kSums = kRegisterSums<H>;
  double a[kSums][W];
  for (int q = 0; q < kTriangle; ++q) {
    for (int j = 0; j < W; ++j) a[q][j] = product[q].v[l0 + j];
  }
  for (int q = 0; q < kColumns; ++q) {
    for (int j = 0; j < W; ++j) {
      a[kTriangle + q][j] = rightSide[q].v[l0 + j];
      a[kTriangle + kColumns + q][j] = packetSum[q].v[l0 + j];
    }
  }
  for (int i = i0; i < i1; ++i) {
    const double w = step[i].weight, r = step[i].residual;
    const double kc = step[i].stepC, ks = step[i].stepS;
    double* cp = angles[i].c.v + l0;
    double* sp = angles[i].s.v + l0;
    for (int j = 0; j < W; ++j) {
      const double c = cp[j], s = sp[j];
      const double wc = w * c, ws = w * s;
      if constexpr (H == 1) {
        a[0][j] += wc * c;
        a[1][j] += wc * s;
        a[2][j] += ws * s;
        a[3][j] += wc * r;
        a[4][j] += ws * r;
        a[5][j] += wc;
        a[6][j] += ws;
      } else {
        const double sc = s * c;  // s c + c s, the same bits with one product less
        const double c2 = c * c - s * s, s2 = sc + sc;
        const double wc2 = w * c2, ws2 = w * s2;
        a[0][j] += wc * c;
        a[1][j] += wc * s;
        a[2][j] += wc * c2;
        a[3][j] += wc * s2;
        a[4][j] += ws * s;
        a[5][j] += ws * c2;
        a[6][j] += ws * s2;
        a[7][j] += wc2 * c2;
        a[8][j] += wc2 * s2;
        a[9][j] += ws2 * s2;
        a[10][j] += wc * r;
        a[11][j] += ws * r;
        a[12][j] += wc2 * r;
        a[13][j] += ws2 * r;
        a[14][j] += wc;
        a[15][j] += ws;
        a[16][j] += wc2;
        a[17][j] += ws2;
      }
      cp[j] = c * kc - s * ks;
      sp[j] = s * kc + c * ks;
    }
  }
  for (int q = 0; q < kTriangle; ++q) {
    for (int j = 0; j < W; ++j) product[q].v[l0 + j] = a[q][j];
  }
  for (int q = 0; q < kColumns; ++q) {
    for (int j = 0; j < W; ++j) {
      rightSide[q].v[l0 + j] = a[kTriangle + q][j];
      packetSum[q].v[l0 + j] = a[kTriangle + kColumns + q][j];
    }
  }
}

template <int H, int W>
[[gnu::always_inline]] inline void AccumulateChunk(const PointStep* step, PointAngles* angles,
                                                   int i0, int i1, Lanes* product,
                                                   Lanes* rightSide, Lanes* packetSum) {
  for (int l0 = 0; l0 < kLanes; l0 += W) {
    AccumulateLanes<H, W>(step, angles, i0, i1, l0, product, rightSide, packetSum);
  }
}

// Two lanes per 128-bit register: every x86-64 processor.
void AccumulateDegree1Baseline(const ScanData&, const PointStep* step, PointAngles* angles,
                               int i0, int i1, Lanes* product, Lanes* rightSide,
                               Lanes* packetSum) {
  AccumulateChunk<1, 2>(step, angles, i0, i1, product, rightSide, packetSum);
}

void AccumulateDegree2Baseline(const ScanData&, const PointStep* step, PointAngles* angles,
                               int i0, int i1, Lanes* product, Lanes* rightSide,
                               Lanes* packetSum) {
  AccumulateChunk<2, 2>(step, angles, i0, i1, product, rightSide, packetSum);
}

// Four lanes per 256-bit register, where the processor has AVX2.
[[gnu::target("avx2")]] void AccumulateDegree1Wide(const ScanData&, const PointStep* step,
                                                   PointAngles* angles, int i0, int i1,
                                                   Lanes* product, Lanes* rightSide,
                                                   Lanes* packetSum) {
  AccumulateChunk<1, 4>(step, angles, i0, i1, product, rightSide, packetSum);
}

[[gnu::target("avx2")]] void AccumulateDegree2Wide(const ScanData&, const PointStep* step,
                                                   PointAngles* angles, int i0, int i1,
                                                   Lanes* product, Lanes* rightSide,
                                                   Lanes* packetSum) {
  AccumulateChunk<2, 4>(step, angles, i0, i1, product, rightSide, packetSum);
}

ChunkKernel SelectKernel(const ScanData& data) {
  if (data.shift != 0 || data.degree > 2) return AccumulateChunkAnyDegree;
  const bool wide = !data.baselineKernel && __builtin_cpu_supports("avx2");
  if (data.degree == 1) return wide ? AccumulateDegree1Wide : AccumulateDegree1Baseline;
  return wide ? AccumulateDegree2Wide : AccumulateDegree2Baseline;
}

// The centred normal matrix N~ = sum w d d' - sum over packets S_p S_p' / W_p of all lanes of
// a group, upper triangle by rows, lane by lane in the same operations whatever the width.
[[gnu::always_inline]] inline void CentreLanes(const ScanData& data, const SumsLayout& layout,
                                               const Lanes* sums, Lanes* centred) {
  const int columns = layout.columns;
  const Lanes* packetSum = sums + layout.packetSum - columns;  // S_p at packetSum[p * columns]
  int t = 0;
  for (int q1 = 0; q1 < columns; ++q1) {
    for (int q2 = q1; q2 < columns; ++q2, ++t) {
      Lanes v = sums[t];
      for (int p = 1; p <= data.packets; ++p) {
        if (data.packetWeight[p] > 0) {
          const double packetWeight = data.packetWeight[p];
          const Lanes& x = packetSum[p * columns + q1];
          const Lanes& y = packetSum[p * columns + q2];
          for (int j = 0; j < kLanes; ++j) v.v[j] -= x.v[j] * y.v[j] / packetWeight;
        }
      }
      centred[t] = v;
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

// Entry (q, r), r >= q, of a triangle stored by rows (the lower triangle's (r, q)).
inline int TriangleEntry(int columns, int q, int r) {
  return q * columns - q * (q - 1) / 2 + (r - q);
}

// f of every lane of a group from its sums and centred normal matrix N~ (overwritten):
// Cholesky factor of N~ in place, forward substitution of the right-hand side,
// f^2 = (sum w r~^2 - z'z) / count. NaN where the value cannot be trusted to agree with the
// reference. Lane by lane in the same operations whatever the width.
[[gnu::always_inline]] inline void GroupScattersLanes(const ScanData& data,
                                                      const SumsLayout& layout,
                                                      const Lanes* sums, Lanes* a, double* f) {
  const int columns = layout.columns;
  const Lanes* product = sums;
  const Lanes* rightSide = sums + layout.triangle;
  Lanes z[kMaxColumns];
  Lanes explained = {};
  Lanes uncentred;  // largest ratio of an uncentred diagonal to its pivot
  for (int j = 0; j < kLanes; ++j) uncentred.v[j] = 1;
  for (int q = 0; q < columns; ++q) {
    const int dq = TriangleEntry(columns, q, q);
    const Lanes diagonal = a[dq];
    Lanes pivot = diagonal;
    for (int k = 0; k < q; ++k) {
      const Lanes& aqk = a[TriangleEntry(columns, k, q)];
      for (int j = 0; j < kLanes; ++j) pivot.v[j] -= aqk.v[j] * aqk.v[j];
    }
    Lanes rhs = rightSide[q];
    for (int k = 0; k < q; ++k) {
      const Lanes& aqk = a[TriangleEntry(columns, k, q)];
      for (int j = 0; j < kLanes; ++j) rhs.v[j] -= aqk.v[j] * z[k].v[j];
    }
    // A column that vanishes after centring, or depends on the earlier ones, is left out: its
    // column of the factor and its z are 0.
    bool kept[kLanes];
    Lanes root;
    for (int j = 0; j < kLanes; ++j) {
      kept[j] = pivot.v[j] > 1e-13 * diagonal.v[j] && diagonal.v[j] > 0;
      root.v[j] = std::sqrt(kept[j] ? pivot.v[j] : 1.0);
      const double ratio = product[dq].v[j] / pivot.v[j];
      if (kept[j] && uncentred.v[j] < ratio) uncentred.v[j] = ratio;
      a[dq].v[j] = kept[j] ? root.v[j] : 0;
    }
    for (int r = q + 1; r < columns; ++r) {
      Lanes& arq = a[TriangleEntry(columns, q, r)];
      Lanes v = arq;
      for (int k = 0; k < q; ++k) {
        const Lanes& ark = a[TriangleEntry(columns, k, r)];
        const Lanes& aqk = a[TriangleEntry(columns, k, q)];
        for (int j = 0; j < kLanes; ++j) v.v[j] -= ark.v[j] * aqk.v[j];
      }
      for (int j = 0; j < kLanes; ++j) arq.v[j] = kept[j] ? v.v[j] / root.v[j] : 0;
    }
    for (int j = 0; j < kLanes; ++j) {
      z[q].v[j] = kept[j] ? rhs.v[j] / root.v[j] : 0;
      if (kept[j]) explained.v[j] += z[q].v[j] * z[q].v[j];
    }
  }
  for (int j = 0; j < kLanes; ++j) {
    const double residual = data.sumWr2 - explained.v[j];
    const double referenceError = kRounding * uncentred.v[j];
    const bool trusted =
        residual > 0 &&
        kRounding * uncentred.v[j] * std::sqrt(data.sumWr2 / residual) < kTrustedError &&
        residual > referenceError * referenceError * data.meanScale / kTrustedError;
    f[j] = trusted ? std::sqrt(residual / data.count) : NAN;
  }
}

// f of every lane of a group from its sums, `centred` the room for N~ and its factor.
using ScatterKernel = void (*)(const ScanData& data, const SumsLayout& layout,
                               const Lanes* sums, Lanes* centred, double* f);

void GroupScattersBaseline(const ScanData& data, const SumsLayout& layout, const Lanes* sums,
                           Lanes* centred, double* f) {
  CentreLanes(data, layout, sums, centred);
  GroupScattersLanes(data, layout, sums, centred, f);
}

[[gnu::target("avx2")]] void GroupScattersWide(const ScanData& data, const SumsLayout& layout,
                                               const Lanes* sums, Lanes* centred, double* f) {
  CentreLanes(data, layout, sums, centred);
  GroupScattersLanes(data, layout, sums, centred, f);
}

// What every thread of a range shares: the kernels, the layout and the points' steps.
struct ScanPlan {
  ChunkKernel kernel = nullptr;
  ScatterKernel scatters = nullptr;
  SumsLayout layout;
  int batch = 1;  // groups whose sums are gathered at once
  std::vector<PointStep> step;
};

void PrepareScanPlan(const ScanData& data, const ScanGrid& grid, ScanPlan& plan) {
  plan.kernel = SelectKernel(data);
  const bool wide = !data.baselineKernel && __builtin_cpu_supports("avx2");
  plan.scatters = wide ? GroupScattersWide : GroupScattersBaseline;
  plan.layout = MakeSumsLayout(data);
  const std::size_t groupBytes = sizeof(Lanes) * static_cast<std::size_t>(plan.layout.size);
  plan.batch = static_cast<int>(
      std::clamp<std::size_t>(kBatchBytes / groupBytes, 1, kResyncTrials / kLanes));
  // The angular frequency falls by 2 pi / (D F) from one trial to the next.
  const long double groupStep =
      -kTwoPi * kLanes / (static_cast<long double>(grid.span) * grid.fineness);
  plan.step.resize(data.dt.size());
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    const long double angle = data.dt[i] * groupStep;
    plan.step[i] = {data.weight[i], data.residual[i], static_cast<double>(std::cos(angle)),
                    static_cast<double>(std::sin(angle))};
  }
}

// A thread's own working memory.
struct ScanWorkspace {
  std::vector<PointAngles> angles;  // per fitted point
  std::vector<Lanes> sums;          // the groups of one batch
  Lanes centred[kMaxColumns * (kMaxColumns + 1) / 2];  // N~ of one group and its factor
  std::vector<WorkRow> rows;        // work rows for trials left to the reference
};

void SyncAngles(const ScanData& data, const ScanGrid& grid, int32_t m0, PointAngles* angles) {
  double omega[kLanes];
  for (int j = 0; j < kLanes; ++j) omega[j] = TrialAngularFrequency(grid, m0 + j);
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    for (int j = 0; j < kLanes; ++j) {
      const double phi = static_cast<double>(data.dt[i] * omega[j]);
      angles[i].c.v[j] = std::cos(phi);
      angles[i].s.v[j] = std::sin(phi);
    }
  }
}


// Trials first..first + kResyncTrials - 1 at most, with the angles computed afresh at `first`:
// the points are taken in chunks, and each chunk goes through all groups of a batch while its
// angles are in the cache. Trials whose value cannot be trusted are added to `left`.
void ScanStretch(const ScanData& data, const ScanGrid& grid, const ScanPlan& plan,
                 int32_t first, int32_t last, double* out, ScanWorkspace& work,
                 std::vector<int32_t>& left) {
  const SumsLayout& layout = plan.layout;
  if (work.angles.size() != data.dt.size()) work.angles.resize(data.dt.size());
  const std::size_t sumsSize = static_cast<std::size_t>(layout.size) * plan.batch;
  if (work.sums.size() != sumsSize) work.sums.resize(sumsSize);
  SyncAngles(data, grid, first, work.angles.data());
  const int groups = (last - first) / kLanes + 1;
  for (int g0 = 0; g0 < groups; g0 += plan.batch) {
    const int g1 = std::min(groups, g0 + plan.batch);
    std::fill(work.sums.begin(), work.sums.begin() + (g1 - g0) * layout.size, Lanes{});
    for (int p = 1; p <= data.packets; ++p) {
      const int end = data.packetBegin[p + 1];
      for (int i0 = data.packetBegin[p]; i0 < end; i0 += kChunkPoints) {
        const int i1 = std::min(end, i0 + kChunkPoints);
        for (int g = g0; g < g1; ++g) {
          Lanes* sums = work.sums.data() + static_cast<std::size_t>(g - g0) * layout.size;
          plan.kernel(data, plan.step.data(), work.angles.data(), i0, i1, sums,
                      sums + layout.triangle, sums + layout.packetSum + (p - 1) * layout.columns);
        }
      }
    }
    for (int g = g0; g < g1; ++g) {
      const Lanes* sums = work.sums.data() + static_cast<std::size_t>(g - g0) * layout.size;
      const int32_t m0 = first + g * kLanes;
      const int lanes = static_cast<int>(std::min<int64_t>(kLanes, int64_t{last} - m0 + 1));
      double f[kLanes];
      plan.scatters(data, layout, sums, work.centred, f);
      for (int j = 0; j < lanes; ++j) {
        out[m0 - first + j] = f[j];
        if (std::isnan(f[j])) left.push_back(m0 + j);
      }
    }
  }
}

double ReferenceTrial(const ScanData& data, const ScanGrid& grid, int32_t m,
                      ScanWorkspace& work) {
  if (work.rows.empty()) work.rows = data.rows;
  CoefficientTable table;
  CovarianceMatrix covariance;
  return ScanScatterReference(data.model, grid, m, data.observations.data(), work.rows.data(),
                              data.count, table, covariance);
}

// Runs work(thread) on `threads` threads, the calling one included; a thread that cannot be
// started leaves its share to the others.
template <typename Work>
void RunOnThreads(int threads, const Work& work) {
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work, t);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0);
  for (std::thread& thread : pool) thread.join();
}

}  // namespace

void ScanScatterBlock(const ScanData& data, const ScanGrid& grid, int32_t first, int32_t last,
                      double* out) {
  if (last < first) return;
  ScanPlan plan;
  PrepareScanPlan(data, grid, plan);
  ScanWorkspace work;
  std::vector<int32_t> left;
  for (int64_t start = first; start <= last; start += kResyncTrials) {
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(last, start + kResyncTrials - 1));
    ScanStretch(data, grid, plan, static_cast<int32_t>(start), end, out + (start - first), work,
                left);
  }
  for (int32_t m : left) out[m - first] = ReferenceTrial(data, grid, m, work);
}

void ScanScatterRange(const ScanData& data, const ScanGrid& grid, int32_t first, int32_t last,
                      double* out, int threads, ScanRangeCounts* counts) {
  if (last < first) return;
  // Blocks aligned on multiples of kScanBlock, each cut into stretches of kResyncTrials from
  // its start, so that every trial is computed the same way whatever the range and the number
  // of threads.
  std::vector<std::pair<int32_t, int32_t>> stretches;
  for (int64_t start = first; start <= last;) {
    const int64_t blockEnd = std::min<int64_t>(last, (start / kScanBlock + 1) * kScanBlock - 1);
    for (; start <= blockEnd; start += kResyncTrials) {
      const int64_t end = std::min<int64_t>(blockEnd, start + kResyncTrials - 1);
      stretches.emplace_back(static_cast<int32_t>(start), static_cast<int32_t>(end));
    }
    start = blockEnd + 1;
  }
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min<int>(threads, static_cast<int>(stretches.size()));
  ScanPlan plan;
  PrepareScanPlan(data, grid, plan);
  std::vector<ScanWorkspace> work(static_cast<std::size_t>(threads));
  // Every thread takes stretches for the fast path while there are any, then the trials they
  // left to the reference, one at a time, so that a cluster of them does not hold up one
  // thread and no thread waits for the last stretches while there is work.
  std::atomic<std::size_t> nextStretch{0};
  std::mutex lock;
  std::condition_variable wake;
  std::size_t stretchesLeft = stretches.size();  // under `lock`, like the two below
  std::vector<int32_t> trials;                   // left to the reference
  std::size_t nextTrial = 0;
  int started = 0;
  RunOnThreads(threads, [&](int t) {
    {
      std::lock_guard<std::mutex> guard(lock);
      ++started;
    }
    std::vector<int32_t> left;
    for (std::size_t b; (b = nextStretch.fetch_add(1)) < stretches.size();) {
      left.clear();
      ScanStretch(data, grid, plan, stretches[b].first, stretches[b].second,
                  out + (stretches[b].first - first), work[t], left);
      std::lock_guard<std::mutex> guard(lock);
      trials.insert(trials.end(), left.begin(), left.end());
      --stretchesLeft;
      if (!left.empty() || stretchesLeft == 0) wake.notify_all();
    }
    for (;;) {
      std::unique_lock<std::mutex> guard(lock);
      wake.wait(guard, [&] { return nextTrial < trials.size() || stretchesLeft == 0; });
      if (nextTrial == trials.size()) return;
      const int32_t m = trials[nextTrial++];
      guard.unlock();
      out[m - first] = ReferenceTrial(data, grid, m, work[t]);
    }
  });
  if (counts) {
    counts->referenceTrials = static_cast<int32_t>(trials.size());
    counts->threads = started;
  }
}
