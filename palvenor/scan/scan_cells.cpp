// The coarse points of the scan from coarse to fine and the proved bounds of the scatters of
// the cells between them (the argument is in scan_refinement.h).
#include "palvenor/scan/scan_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kBoundRounds = 3;
constexpr std::size_t kLeastChunk = 65536;  // cells bounded by one thread at least  // rounds of the cell's bounds on themselves
// Rounding: the computed scatters against the exact ones, relative (the fast path's values stay
// within 3e-12 of the reference's, measured); a unit in the last place; the relative rounding of
// the eigenvalue bound from the factor.
constexpr double kRssSlack = 1e-9;
constexpr long double kUnitRounding = 2.3e-16L;
constexpr double kEigenSlack = 1e-6;

// The least of a + (b - a) x / d - r x (d - x) / 2 over 0 <= x <= d (sign = 1), or the largest
// of a + (b - a) x / d + r x (d - x) / 2 (sign = -1).
double ParabolaExtreme(double a, double b, double r, double d, double sign) {
  if (!(r > 0)) return sign > 0 ? std::min(a, b) : std::max(a, b);
  const double x = std::clamp(d / 2 - sign * (b - a) / (r * d), 0.0, d);
  return a + (b - a) * x / d - sign * r * x * (d - x) / 2;
}

// The largest of min (left (x), right (x)) + r x^2 / 2 over 0 <= x <= d, `left` and `right`
// lines given by their values at 0 and d: each piece is convex, so the largest is at 0, at d or
// where the lines cross.
double ConcaveCellTop(double left0, double leftD, double right0, double rightD, double r, double d) {
  const double at0 = std::min(left0, right0), atD = std::min(leftD, rightD) + r * d * d / 2;
  double top = std::max(at0, atD);
  const double gap0 = left0 - right0, gapD = leftD - rightD;
  if ((gap0 < 0) != (gapD < 0) && gap0 != gapD) {
    const double x = std::clamp(d * gap0 / (gap0 - gapD), 0.0, d);
    const double line = std::min(left0 + (leftD - left0) * x / d, right0 + (rightD - right0) * x / d);
    top = std::max(top, line + r * x * x / 2);
  }
  return top;
}

// work(begin, end) over 0..size in chunks on `threads` threads (0: every core), the calling one
// included; a thread that cannot be started leaves its chunk to the calling one.
template <typename Work>
void ForChunks(std::size_t size, int threads, const Work& work) {
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::size_t chunks = std::clamp<std::size_t>(size / kLeastChunk, 1, static_cast<std::size_t>(threads));
  std::vector<std::thread> pool;
  std::vector<std::size_t> left;
  for (std::size_t c = 1; c < chunks; ++c) {
    const std::size_t begin = size * c / chunks, end = size * (c + 1) / chunks;
    try {
      pool.emplace_back(work, begin, end);
    } catch (const std::system_error&) {
      left.push_back(c);
    }
  }
  work(std::size_t{0}, size / chunks);
  for (std::size_t c : left) work(size * c / chunks, size * (c + 1) / chunks);
  for (std::thread& thread : pool) thread.join();
}

}  // namespace

ScanGrid CoarseGrid(const ScanGrid& grid, int32_t step, int32_t offset) {
  ScanGrid wide = grid;
  if (offset > 0) wide.tMin = TrialPeriod(grid, offset);
  wide.fineness = grid.fineness / step;
  wide.steps = (grid.steps - offset) / step;
  wide.tMax = TrialPeriod(wide, wide.steps);
  return wide;
}

void ComputeCoarse(const ScanData& data, const ScanGrid& grid, int32_t step, int threads,
                   CoarseScan& coarse) {
  const ScanGrid wide = CoarseGrid(grid, step);
  const std::size_t points = static_cast<std::size_t>(wide.steps) + 1;
  coarse.value.resize(points);
  coarse.eigen.resize(points);
  ScanScatterRange(data, wide, 0, wide.steps, coarse.value.data(), threads, nullptr,
                   coarse.eigen.data());
  coarse.at.resize(points);
  for (std::size_t i = 0; i < points; ++i) coarse.at[i] = static_cast<int32_t>(i) * step;
  if (coarse.at.back() != grid.steps) {
    double last = 0, eigen = 0;
    ScanScatterRange(data, grid, grid.steps, grid.steps, &last, 1, nullptr, &eigen);
    coarse.at.push_back(grid.steps);
    coarse.value.push_back(last);
    coarse.eigen.push_back(eigen);
  }
}

DesignConstants CellBoundConstants(const ScanData& data) {
  DesignConstants k;
  long double w = 0, wt = 0;
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    w += data.weight[i];
    wt += data.weight[i] * data.dt[i];
  }
  const long double tau = w > 0 ? wt / w : 0;
  long double t2 = 0;
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    t2 += data.weight[i] * (data.dt[i] - tau) * (data.dt[i] - tau);
  }
  // T4c = sum w ((t - tau)^2 - T2 / W)^2: the residuals are orthogonal to every column, so any
  // constant multiple of the columns may be taken from the weights (t - tau)^2 of X''.
  const long double mean2 = w > 0 ? t2 / w : 0;
  long double t4 = 0;
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    const long double d = (data.dt[i] - tau) * (data.dt[i] - tau) - mean2;
    t4 += data.weight[i] * d * d;
  }
  long double s2 = 0, s4 = 0;
  for (int h = 1; h <= data.degree; ++h) {
    const long double order = h + data.shift;
    s2 += order * order;
    s4 += order * order * order * order;
  }
  const long double twoPi = 2 * 3.14159265358979323846264338327950288L;
  // Rounding of these sums is far below the relative margin they get here.
  constexpr long double kUp = 1 + 1e-12L;
  k.y2 = data.sumWr2;
  k.a1Squared = static_cast<double>(twoPi * twoPi * s2 * t2 * kUp);
  k.c4 = static_cast<double>(2 * twoPi * twoPi * std::sqrt(s4 * t4) * kUp);
  k.lipschitz = static_cast<double>(2 * std::sqrt(data.degree * w * twoPi * twoPi * s2 * t2) * kUp);
  k.eigenFloor = static_cast<double>(2 * data.degree * w * kUnitRounding *
                                     (static_cast<long double>(data.dt.size()) + 64));
  k.count = data.count;
  return k;
}

// The bounds of the scatters of every cell; the argument is in the header.
namespace {

// What one cell's bound gives: the bound of RSS'' from above (negative: no bound) and the
// least and the largest RSS over the cell.
struct CellBound {
  double up = -1, least = 0, most = 0;
};

// The bound of cell j from its two coarse points alone; the argument is in scan_refinement.h.
CellBound BoundCell(const CoarseScan& coarse, std::size_t j, double width, const DesignConstants& k) {
  CellBound cell;
  cell.most = k.y2;
  const double f0 = coarse.value[j], f1 = coarse.value[j + 1];
  const double e0 = coarse.eigen[j] * (1 - kEigenSlack) - k.eigenFloor;
  const double e1 = coarse.eigen[j + 1] * (1 - kEigenSlack) - k.eigenFloor;
  if (!(f0 >= 0) || !(f1 >= 0) || !(e0 > 0) || !(e1 > 0)) return cell;  // NaN, or no bound
  const double lambda = (e0 + e1 - k.lipschitz * width) / 2;
  if (!(lambda > 0)) return cell;
  const double r0 = f0 * f0 * k.count, r1 = f1 * f1 * k.count;
  const double slack = kRssSlack * (std::max(r0, r1) + k.y2 * 1e-3);
  double low = 0, high = k.y2, up = 0;  // RSS over the cell lies in [low, high]
  for (int round = 0; round < kBoundRounds; ++round) {
    const double beta = std::sqrt(std::max(0.0, k.y2 - low) / lambda);  // >= |beta|
    const double sigma = std::sqrt(high);                                // >= |e|
    const double u = std::sqrt(k.a1Squared * high / lambda);  // >= |N~^-1/2 X'^T e|
    const double g = std::sqrt(k.a1Squared) * beta;           // >= |X' beta|
    const double curve = k.c4 * sigma * beta;                 // >= 2 |e^T X'' beta|
    up = 2 * g * g + curve;                                   // >= RSS''
    const double down = curve + 2 * u * u + 4 * u * g;        // >= -RSS''
    low = std::max(low, ParabolaExtreme(r0, r1, up, width, 1) - slack);
    high = std::min(high, ParabolaExtreme(r0, r1, down, width, -1) + slack);
  }
  cell.up = up;
  cell.least = low;
  cell.most = high;
  return cell;
}

// The top of cell j from its neighbours, given r >= RSS'' over cells j - 1, j and j + 1:
// phi = RSS - r x^2 / 2 (x from coarse point j) is concave over the three, so on cell j it lies
// below the lines through its values at the two coarse points on each side, extended.
double TopFromNeighbours(const CoarseScan& coarse, std::size_t j, double h0, double d, double h2,
                         double r, const DesignConstants& k) {
  auto rssOf = [&](std::size_t i) { return coarse.value[i] * coarse.value[i] * k.count; };
  const double pm = rssOf(j - 1) - r * h0 * h0 / 2, p0 = rssOf(j);
  const double p1 = rssOf(j + 1) - r * d * d / 2, p2 = rssOf(j + 2) - r * (d + h2) * (d + h2) / 2;
  const double leftD = p0 + (p0 - pm) * d / h0;
  const double right0 = p1 - (p2 - p1) * d / h2;
  // The lines extended over d from neighbours h apart carry the values' rounding 1 + 2 d / h times.
  const double slack = kRssSlack * (3 + 2 * d / std::min(h0, h2)) *
                       (std::max({rssOf(j - 1), p0, rssOf(j + 1), rssOf(j + 2)}) + k.y2 * 1e-3);
  return ConcaveCellTop(p0, leftD, right0, p1, r, d) + slack;
}

}  // namespace

void BoundCells(CoarseScan& coarse, const ScanGrid& grid, const DesignConstants& k, int threads) {
  const std::size_t cells = coarse.at.size() - 1;
  const long double perTrial = 1 / (static_cast<long double>(grid.span) * grid.fineness);
  auto widthOf = [&](std::size_t j) {
    return static_cast<double>((coarse.at[j + 1] - coarse.at[j]) * perTrial);
  };
  std::vector<CellBound> bound(cells);
  ForChunks(cells, threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) bound[j] = BoundCell(coarse, j, widthOf(j), k);
  });
  coarse.low.assign(cells, -kInfinity);
  coarse.high.assign(cells, kInfinity);
  ForChunks(cells, threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) {
      if (!(bound[j].up >= 0)) continue;
      double most = bound[j].most;
      if (j > 0 && j + 1 < cells && bound[j - 1].up >= 0 && bound[j + 1].up >= 0) {
        const double r = std::max({bound[j - 1].up, bound[j].up, bound[j + 1].up});
        most = std::min(most, TopFromNeighbours(coarse, j, widthOf(j - 1), widthOf(j), widthOf(j + 1), r, k));
      }
      coarse.low[j] = std::sqrt(std::max(0.0, bound[j].least) / k.count);
      coarse.high[j] = std::sqrt(most / k.count);
    }
  });
}

std::size_t CellOf(const CoarseScan& coarse, int32_t m) {
  const auto next = std::upper_bound(coarse.at.begin(), coarse.at.end(), m);
  const std::size_t j = next == coarse.at.begin() ? 0 : static_cast<std::size_t>(next - coarse.at.begin()) - 1;
  return std::min(j, coarse.low.size() - 1);
}

void SplitCells(const ScanData& data, const ScanGrid& grid, int32_t half, int threads,
                const std::vector<char>& split, CoarseScan& coarse) {
  // The middles of the cells of 2 x half trials from a multiple of it: trial i of `middles`.
  const ScanGrid middles = CoarseGrid(grid, 2 * half, half);
  std::vector<int32_t> index;
  for (std::size_t j = 0; j < split.size(); ++j) {
    if (split[j] && coarse.at[j + 1] - coarse.at[j] == 2 * half && coarse.at[j] % (2 * half) == 0 &&
        coarse.at[j] / (2 * half) <= middles.steps) {
      index.push_back(coarse.at[j] / (2 * half));
    }
  }
  if (index.empty()) return;
  std::vector<double> value(index.size()), eigen(index.size());
  std::vector<TrialPiece> pieces;
  for (std::size_t a = 0; a < index.size();) {
    std::size_t b = a;
    while (b + 1 < index.size() && index[b + 1] == index[b] + 1) ++b;
    pieces.push_back({index[a], index[b], value.data() + a, eigen.data() + a});
    a = b + 1;
  }
  ScanScatterPieces(data, middles, pieces, threads);
  CoarseScan merged;
  const std::size_t points = coarse.at.size() + index.size();
  merged.at.reserve(points);
  merged.value.reserve(points);
  merged.eigen.reserve(points);
  std::size_t k = 0;
  for (std::size_t i = 0; i < coarse.at.size(); ++i) {
    merged.at.push_back(coarse.at[i]);
    merged.value.push_back(coarse.value[i]);
    merged.eigen.push_back(coarse.eigen[i]);
    if (k < index.size() && index[k] * 2 * half == coarse.at[i]) {
      merged.at.push_back(coarse.at[i] + half);
      merged.value.push_back(value[k]);
      merged.eigen.push_back(eigen[k]);
      ++k;
    }
  }
  coarse = std::move(merged);
}
