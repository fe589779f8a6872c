// The scheduling of the scan's fast path: ranges cut into the stretches of kScanStretch trials
// whose angles are computed afresh at their start, the points taken in chunks through a batch
// of groups of trials (the groups that no trial asked for only moved on), the stretches handed
// out to every core, and the queue of the trials left to the reference, which whichever thread
// has no stretch left takes one at a time.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "palvenor/astro/trigonometry.h"
#include "palvenor/fit/fit_constants.h"
#include "palvenor/scan_trials/scan_kernels.h"
#include "palvenor/scan_trials/scan_trials.h"

namespace {

constexpr std::size_t kBatchBytes = 64 * 1024;  // sums of the groups of one batch

// What every thread of a range shares: the kernels, the layout and the points' steps.
struct ScanPlan {
  ChunkKernel kernel = nullptr;
  ScatterKernel scatters = nullptr;
  AngleKernel move = nullptr;
  SumsLayout layout;
  int batch = 1;  // groups whose sums are gathered at once
  std::vector<PointStep> step;  // with the rotation by the angle step of kLanes trials
  // The rotation by the angle step of one trial, per point: the lanes of a stretch's first
  // group from its first lane.
  std::vector<double> trialC, trialS;
};

void PrepareScanPlan(const ScanData& data, const ScanGrid& grid, ScanPlan& plan) {
  plan.kernel = SelectKernel(data);
  plan.scatters = SelectScatterKernel(data);
  plan.move = SelectAngleKernel(data);
  plan.layout = MakeSumsLayout(data);
  const std::size_t groupBytes = sizeof(Lanes) * static_cast<std::size_t>(plan.layout.size);
  plan.batch = static_cast<int>(
      std::clamp<std::size_t>(kBatchBytes / groupBytes, 1, kScanStretch / kLanes));
  // The angular frequency falls by 2 pi / (D F) from one trial to the next.
  const long double trialStep = -kTwoPi / (static_cast<long double>(grid.span) * grid.fineness);
  const long double groupStep = trialStep * kLanes;
  plan.step.resize(data.dt.size());
  plan.trialC.resize(data.dt.size());
  plan.trialS.resize(data.dt.size());
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    const long double angle = data.dt[i] * groupStep;
    plan.step[i] = {data.weight[i], data.residual[i], static_cast<double>(std::cos(angle)),
                    static_cast<double>(std::sin(angle))};
    const long double one = data.dt[i] * trialStep;
    plan.trialC[i] = static_cast<double>(std::cos(one));
    plan.trialS[i] = static_cast<double>(std::sin(one));
  }
}

// Trials first..last of one stretch and where their values go: f_m into out[m - first], and
// with `eigen` the bound of the smallest eigenvalue into eigen[m - first].
struct StretchRange {
  int32_t first = 0, last = 0;
  double* out = nullptr;
  double* eigen = nullptr;
};

// A stretch (its first trial, a multiple of kScanStretch) and its ranges [begin, end) of the list.
struct StretchTask {
  int32_t start = 0;
  std::size_t begin = 0, end = 0;
};

// A trial left to the reference and where its value goes.
struct LeftTrial {
  int32_t m = 0;
  double* out = nullptr;
  double* eigen = nullptr;
};

int32_t StretchStart(int32_t m) { return m - m % kScanStretch; }

// Appends the ranges of trials first..last (out[m - first]), cut at the stretches' starts.
void AddRanges(int32_t first, int32_t last, double* out, double* eigen,
               std::vector<StretchRange>& ranges) {
  for (int64_t m = first; m <= last;) {
    const int64_t end = std::min<int64_t>(last, int64_t{StretchStart(static_cast<int32_t>(m))} + kScanStretch - 1);
    ranges.push_back({static_cast<int32_t>(m), static_cast<int32_t>(end), out + (m - first),
                      eigen ? eigen + (m - first) : nullptr});
    m = end + 1;
  }
}

// The stretches of `ranges` (in increasing order, not overlapping).
std::vector<StretchTask> StretchTasks(const std::vector<StretchRange>& ranges) {
  std::vector<StretchTask> tasks;
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    const int32_t start = StretchStart(ranges[k].first);
    if (tasks.empty() || tasks.back().start != start) tasks.push_back({start, k, k});
    tasks.back().end = k + 1;
  }
  return tasks;
}

// A thread's own working memory.
struct ScanWorkspace {
  std::vector<PointAngles> angles;  // per fitted point
  std::vector<Lanes> sums;          // the groups of one batch
  std::vector<char> asked;          // per group of the stretch: a trial of it is asked for
  Lanes centred[kMaxColumns * (kMaxColumns + 1) / 2];  // N~ of one group and its factor
  std::vector<WorkRow> rows;        // work rows for trials left to the reference
};

// The angles of the first group of the stretch at m0: the first lane's sine and cosine from the
// trial period, each next lane rotated by one trial's step from the lane before.
void SyncAngles(const ScanData& data, const ScanGrid& grid, const ScanPlan& plan, int32_t m0,
                PointAngles* angles) {
  const double omega = TrialAngularFrequency(grid, m0);
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    const double phi = static_cast<double>(data.dt[i] * omega);
    double s = 0, c = 0;
    SinCos(phi, s, c);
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

// The trials of the ranges [begin, end) of one stretch, its angles computed afresh at its
// start: the points are taken in chunks, and each chunk goes through all groups of a batch while
// its angles are in the cache, the groups that hold an asked trial gathering their sums and the
// others only moving their angles on. Trials whose value cannot be trusted go to `left`.
void ScanStretch(const ScanData& data, const ScanGrid& grid, const ScanPlan& plan,
                 const std::vector<StretchRange>& ranges, const StretchTask& task,
                 ScanWorkspace& work, std::vector<LeftTrial>& left) {
  const SumsLayout& layout = plan.layout;
  if (work.angles.size() != data.dt.size()) work.angles.resize(data.dt.size());
  const std::size_t sumsSize = static_cast<std::size_t>(layout.size) * plan.batch;
  if (work.sums.size() != sumsSize) work.sums.resize(sumsSize);
  const int32_t first = task.start;
  const int groups = (ranges[task.end - 1].last - first) / kLanes + 1;
  work.asked.assign(static_cast<std::size_t>(groups), 0);
  for (std::size_t k = task.begin; k < task.end; ++k) {
    for (int g = (ranges[k].first - first) / kLanes; g <= (ranges[k].last - first) / kLanes; ++g) {
      work.asked[g] = 1;
    }
  }
  const bool eigen = ranges[task.begin].eigen != nullptr;
  SyncAngles(data, grid, plan, first, work.angles.data());
  std::size_t k = task.begin;  // the range that may hold the next trial written
  for (int g0 = 0; g0 < groups; g0 += plan.batch) {
    const int g1 = std::min(groups, g0 + plan.batch);
    std::fill(work.sums.begin(), work.sums.begin() + (g1 - g0) * layout.size, Lanes{});
    for (int p = 1; p <= data.packets; ++p) {
      const int end = data.packetBegin[p + 1];
      for (int i0 = data.packetBegin[p]; i0 < end; i0 += kChunkPoints) {
        const int i1 = std::min(end, i0 + kChunkPoints);
        for (int g = g0; g < g1; ++g) {
          if (!work.asked[g]) {
            plan.move(plan.step.data(), work.angles.data(), i0, i1);
            continue;
          }
          Lanes* sums = work.sums.data() + static_cast<std::size_t>(g - g0) * layout.size;
          plan.kernel(data, plan.step.data(), work.angles.data(), i0, i1, sums,
                      sums + layout.triangle, sums + layout.packetSum + (p - 1) * layout.columns);
        }
      }
    }
    for (int g = g0; g < g1; ++g) {
      if (!work.asked[g]) continue;
      const Lanes* sums = work.sums.data() + static_cast<std::size_t>(g - g0) * layout.size;
      const int32_t m0 = first + g * kLanes;
      double f[kLanes], e[kLanes];
      plan.scatters(data, layout, sums, work.centred, f, eigen ? e : nullptr);
      for (int j = 0; j < kLanes; ++j) {
        const int32_t m = m0 + j;
        while (k < task.end && ranges[k].last < m) ++k;
        if (k == task.end) break;
        const StretchRange& r = ranges[k];
        if (m < r.first) continue;
        double* out = r.out + (m - r.first);
        double* bound = eigen ? r.eigen + (m - r.first) : nullptr;
        *out = f[j];
        if (bound) *bound = std::isnan(f[j]) ? 0 : e[j];
        if (std::isnan(f[j])) left.push_back({m, out, bound});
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

int ThreadsFor(int threads, std::size_t tasks) {
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, std::min<int>(threads, static_cast<int>(tasks)));
}

// The stretches of `ranges` on `threads` threads: every thread takes stretches for the fast path
// while there are any, then the trials they left to the reference, one at a time, so that a
// cluster of them does not hold up one thread and no thread waits for the last stretches while
// there is work.
void ScanRanges(const ScanData& data, const ScanGrid& grid, const std::vector<StretchRange>& ranges,
                int threads, ScanRangeCounts* counts) {
  const std::vector<StretchTask> tasks = StretchTasks(ranges);
  if (tasks.empty()) return;
  threads = ThreadsFor(threads, tasks.size());
  ScanPlan plan;
  PrepareScanPlan(data, grid, plan);
  std::vector<ScanWorkspace> work(static_cast<std::size_t>(threads));
  std::atomic<std::size_t> nextTask{0};
  std::mutex lock;
  std::condition_variable wake;
  std::size_t tasksLeft = tasks.size();  // under `lock`, like the two below
  std::vector<LeftTrial> trials;         // left to the reference
  std::size_t nextTrial = 0;
  int started = 0;
  RunOnThreads(threads, [&](int t) {
    {
      std::lock_guard<std::mutex> guard(lock);
      ++started;
    }
    std::vector<LeftTrial> left;
    for (std::size_t b; (b = nextTask.fetch_add(1)) < tasks.size();) {
      left.clear();
      ScanStretch(data, grid, plan, ranges, tasks[b], work[t], left);
      std::lock_guard<std::mutex> guard(lock);
      trials.insert(trials.end(), left.begin(), left.end());
      --tasksLeft;
      if (!left.empty() || tasksLeft == 0) wake.notify_all();
    }
    for (;;) {
      std::unique_lock<std::mutex> guard(lock);
      wake.wait(guard, [&] { return nextTrial < trials.size() || tasksLeft == 0; });
      if (nextTrial == trials.size()) return;
      const LeftTrial trial = trials[nextTrial++];
      guard.unlock();
      *trial.out = ReferenceTrial(data, grid, trial.m, work[t]);
    }
  });
  if (counts) {
    counts->referenceTrials = static_cast<int32_t>(trials.size());
    counts->threads = started;
  }
}

}  // namespace

void ScanScatterBlock(const ScanData& data, const ScanGrid& grid, int32_t first, int32_t last,
                      double* out) {
  if (last < first) return;
  std::vector<StretchRange> ranges;
  AddRanges(first, last, out, nullptr, ranges);
  ScanPlan plan;
  PrepareScanPlan(data, grid, plan);
  ScanWorkspace work;
  std::vector<LeftTrial> left;
  for (const StretchTask& task : StretchTasks(ranges)) ScanStretch(data, grid, plan, ranges, task, work, left);
  for (const LeftTrial& trial : left) *trial.out = ReferenceTrial(data, grid, trial.m, work);
}

void ScanScatterPieces(const ScanData& data, const ScanGrid& grid,
                       const std::vector<TrialPiece>& pieces, int threads) {
  std::vector<TrialPiece> sorted = pieces;
  std::sort(sorted.begin(), sorted.end(),
            [](const TrialPiece& a, const TrialPiece& b) { return a.first < b.first; });
  std::vector<StretchRange> ranges;
  for (const TrialPiece& piece : sorted) {
    if (piece.first <= piece.last) AddRanges(piece.first, piece.last, piece.out, piece.eigen, ranges);
  }
  ScanRanges(data, grid, ranges, threads, nullptr);
}

void ScanScatterRange(const ScanData& data, const ScanGrid& grid, int32_t first, int32_t last,
                      double* out, int threads, ScanRangeCounts* counts, double* eigen) {
  if (last < first) return;
  std::vector<StretchRange> ranges;
  AddRanges(first, last, out, eigen, ranges);
  ScanRanges(data, grid, ranges, threads, counts);
}
