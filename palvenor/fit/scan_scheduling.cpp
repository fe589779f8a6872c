// The scheduling of the scan's fast path: ranges cut into blocks and stretches of trials whose
// angles are computed afresh at their start, the points taken in chunks through a batch of
// groups of trials, the stretches handed out to every core, and the queue of the trials left to
// the reference, which whichever thread has no stretch left takes one at a time.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "palvenor/fit/fit_constants.h"
#include "palvenor/fit/scan_kernels.h"
#include "palvenor/fit/scan_trials.h"

namespace {

constexpr int32_t kResyncTrials = 1024;  // angles computed afresh this often
constexpr std::size_t kBatchBytes = 64 * 1024;  // sums of the groups of one batch

// What every thread of a range shares: the kernels, the layout and the points' steps.
struct ScanPlan {
  ChunkKernel kernel = nullptr;
  ScatterKernel scatters = nullptr;
  SumsLayout layout;
  int batch = 1;  // groups whose sums are gathered at once
  std::vector<PointStep> step;
  // The rotation by the angle step of one trial, per point: short pieces take it to get the
  // lanes of a group from its first (PrepareTrialSteps).
  std::vector<double> trialC, trialS;
};

void PrepareScanPlan(const ScanData& data, const ScanGrid& grid, ScanPlan& plan) {
  plan.kernel = SelectKernel(data);
  plan.scatters = SelectScatterKernel(data);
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

void PrepareTrialSteps(const ScanData& data, const ScanGrid& grid, ScanPlan& plan) {
  const long double trialStep = -kTwoPi / (static_cast<long double>(grid.span) * grid.fineness);
  plan.trialC.resize(data.dt.size());
  plan.trialS.resize(data.dt.size());
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    const long double angle = data.dt[i] * trialStep;
    plan.trialC[i] = static_cast<double>(std::cos(angle));
    plan.trialS[i] = static_cast<double>(std::sin(angle));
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

// The angles of the lanes of the group at m0 from the first lane's, rotated by one trial's step
// from lane to lane: one sine and cosine per point instead of kLanes, for short pieces, whose
// fresh angles would otherwise cost more than their trials.
void SyncAnglesByRotation(const ScanData& data, const ScanGrid& grid, const ScanPlan& plan,
                          int32_t m0, PointAngles* angles) {
  const double omega = TrialAngularFrequency(grid, m0);
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    const double phi = static_cast<double>(data.dt[i] * omega);
    double c = std::cos(phi), s = std::sin(phi);
    const double rc = plan.trialC[i], rs = plan.trialS[i];
    for (int j = 0; j < kLanes; ++j) {
      angles[i].c.v[j] = c;
      angles[i].s.v[j] = s;
      const double nc = c * rc - s * rs;
      s = s * rc + c * rs;
      c = nc;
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
  if (plan.trialC.empty()) {
    SyncAngles(data, grid, first, work.angles.data());
  } else {
    SyncAnglesByRotation(data, grid, plan, first, work.angles.data());
  }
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

void ScanScatterPieces(const ScanData& data, const ScanGrid& grid,
                       const std::vector<TrialPiece>& pieces, int threads) {
  if (pieces.empty()) return;
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min<int>(threads, static_cast<int>(pieces.size()));
  ScanPlan plan;
  PrepareScanPlan(data, grid, plan);
  PrepareTrialSteps(data, grid, plan);
  std::vector<ScanWorkspace> work(static_cast<std::size_t>(threads));
  std::atomic<std::size_t> next{0};
  RunOnThreads(threads, [&](int t) {
    std::vector<int32_t> left;
    for (std::size_t p; (p = next.fetch_add(1)) < pieces.size();) {
      const TrialPiece& piece = pieces[p];
      left.clear();
      for (int64_t start = piece.first; start <= piece.last; start += kResyncTrials) {
        const int32_t end =
            static_cast<int32_t>(std::min<int64_t>(piece.last, start + kResyncTrials - 1));
        ScanStretch(data, grid, plan, static_cast<int32_t>(start), end,
                    piece.out + (start - piece.first), work[t], left);
      }
      for (int32_t m : left) piece.out[m - piece.first] = ReferenceTrial(data, grid, m, work[t]);
    }
  });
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

