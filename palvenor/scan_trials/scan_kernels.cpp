// The kernels of the scan's fast path: accumulation of a group's sums over a chunk of points and
// the scatters of a group from its sums.
#include "palvenor/scan_trials/scan_kernels.h"

#include <algorithm>
#include <cmath>

#include "palvenor/fit/dependent_unknown.h"

namespace {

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

// The rotation alone, every lane in the same operations whatever the width (no fused
// multiply-adds: the wide variant is built for AVX2 without FMA).
[[gnu::always_inline]] inline void MoveAnglesLanes(const PointStep* step, PointAngles* angles,
                                                   int i0, int i1) {
  for (int i = i0; i < i1; ++i) {
    const double kc = step[i].stepC, ks = step[i].stepS;
    double* cp = angles[i].c.v;
    double* sp = angles[i].s.v;
    for (int j = 0; j < kLanes; ++j) {
      const double c = cp[j], s = sp[j];
      cp[j] = c * kc - s * ks;
      sp[j] = s * kc + c * ks;
    }
  }
}

void MoveAnglesBaseline(const PointStep* step, PointAngles* angles, int i0, int i1) {
  MoveAnglesLanes(step, angles, i0, i1);
}

[[gnu::target("avx2")]] void MoveAnglesWide(const PointStep* step, PointAngles* angles, int i0,
                                            int i1) {
  MoveAnglesLanes(step, angles, i0, i1);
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

// Limits of the rounding estimates above which a trial is left to the reference. Both grow with
// the largest ratio of an uncentred diagonal to its pivot, which measures how much of a column
// its packet means explain (the centring subtracts nearly equal sums when trial periods are
// long against the time span, or a session covers little of the cycle) and how close it comes
// to the other columns. The fast path's estimate multiplies it by the square root of
// sum w r~^2 over the residual sum, and its limit falls with the number of harmonic columns,
// whose factor passes the rounding on from column to column: kTrustedRounding for four columns
// (degree 2), twice it for degree 1, half of it for degree 4. Measured differences from the
// reference then stay near 1e-12 of f and below 3e-12 (a month of 768 points at degrees 1 to 4,
// nine years of 657 points at degree 2, one night at degree 6, two nights at degree 8), far
// below any digit the scan prints or plots. The reference's own solution carries the packets'
// mean magnitudes, whose rounding enters f^2 squared: kTrustedError bounds that share.
constexpr double kTrustedError = 1e-14;
constexpr double kTrustedRounding = 3e-14;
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
                                                      const Lanes* sums, Lanes* a, double* f,
                                                      double* eigen) {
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
    // A column that vanishes after centring, or depends on the earlier ones (the solvers' one
    // rule, dependent_unknown.h), is left out: its column of the factor and its z are 0.
    bool kept[kLanes];
    Lanes root;
    for (int j = 0; j < kLanes; ++j) {
      kept[j] = IndependentPivot(pivot.v[j], diagonal.v[j]);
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
  const double roundingLimit = kTrustedRounding * 4 / columns;  // the fast path's own limit
  if (eigen) {
    for (int j = 0; j < kLanes; ++j) {
      bool all = true;
      for (int q = 0; q < columns; ++q) all = all && a[TriangleEntry(columns, q, q)].v[j] > 0;
      eigen[j] = all ? SmallestEigenvalueBound(a, columns, j) : 0;
    }
  }
  for (int j = 0; j < kLanes; ++j) {
    const double residual = data.sumWr2 - explained.v[j];
    const double referenceError = kRounding * uncentred.v[j];
    const bool trusted =
        residual > 0 &&
        referenceError * std::sqrt(data.sumWr2 / residual) < roundingLimit &&
        residual > referenceError * referenceError * data.meanScale / kTrustedError;
    f[j] = trusted ? std::sqrt(residual / data.count) : NAN;
  }
}

void GroupScattersBaseline(const ScanData& data, const SumsLayout& layout, const Lanes* sums,
                           Lanes* centred, double* f, double* eigen) {
  CentreLanes(data, layout, sums, centred);
  GroupScattersLanes(data, layout, sums, centred, f, eigen);
}

[[gnu::target("avx2")]] void GroupScattersWide(const ScanData& data, const SumsLayout& layout,
                                               const Lanes* sums, Lanes* centred, double* f,
                                               double* eigen) {
  CentreLanes(data, layout, sums, centred);
  GroupScattersLanes(data, layout, sums, centred, f, eigen);
}

// The square of a symmetric matrix of n rows.
void SquareMatrix(const double (*x)[kMaxColumns], int n, double (*y)[kMaxColumns]) {
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) {
      double sum = 0;
      for (int k = 0; k < n; ++k) sum += x[p][k] * x[k][q];
      y[p][q] = sum;
    }
  }
}

}  // namespace

double SmallestEigenvalueBound(const Lanes* factor, int columns, int lane) {
  double l[kMaxColumns][kMaxColumns] = {};  // L (r, q), r >= q
  double trace = 0;
  for (int q = 0; q < columns; ++q) {
    for (int r = q; r < columns; ++r) {
      l[r][q] = factor[TriangleEntry(columns, q, r)].v[lane];
      trace += l[r][q] * l[r][q];
    }
    if (!(l[q][q] > 0)) return 0;
  }
  if (!(trace > 0) || !std::isfinite(trace)) return 0;
  // M = sqrt(tr) L^-1, lower triangular, column by column; A = M' M.
  const double root = std::sqrt(trace);
  double m[kMaxColumns][kMaxColumns] = {};
  for (int c = 0; c < columns; ++c) {
    for (int r = c; r < columns; ++r) {
      double v = r == c ? root : 0;
      for (int k = c; k < r; ++k) v -= l[r][k] * m[k][c];
      m[r][c] = v / l[r][r];
    }
  }
  double a[kMaxColumns][kMaxColumns], a2[kMaxColumns][kMaxColumns];
  for (int p = 0; p < columns; ++p) {
    for (int q = 0; q < columns; ++q) {
      double sum = 0;
      for (int r = std::max(p, q); r < columns; ++r) sum += m[r][p] * m[r][q];
      a[p][q] = sum;
    }
  }
  SquareMatrix(a, columns, a2);
  SquareMatrix(a2, columns, a);
  double frobenius = 0;
  for (int p = 0; p < columns; ++p) {
    for (int q = 0; q < columns; ++q) frobenius += a[p][q] * a[p][q];
  }
  if (!std::isfinite(frobenius) || !(frobenius > 0)) return 0;
  return trace / std::sqrt(std::sqrt(std::sqrt(frobenius)));
}

ChunkKernel SelectKernel(const ScanData& data) {
  if (data.shift != 0 || data.degree > 2) return AccumulateChunkAnyDegree;
  const bool wide = !data.baselineKernel && __builtin_cpu_supports("avx2");
  if (data.degree == 1) return wide ? AccumulateDegree1Wide : AccumulateDegree1Baseline;
  return wide ? AccumulateDegree2Wide : AccumulateDegree2Baseline;
}

ScatterKernel SelectScatterKernel(const ScanData& data) {
  const bool wide = !data.baselineKernel && __builtin_cpu_supports("avx2");
  return wide ? GroupScattersWide : GroupScattersBaseline;
}

AngleKernel SelectAngleKernel(const ScanData& data) {
  const bool wide = !data.baselineKernel && __builtin_cpu_supports("avx2");
  return wide ? MoveAnglesWide : MoveAnglesBaseline;
}
