// The kernels of the scan's fast path: the accumulation of the sums of a group of kLanes
// neighbouring trials over a chunk of points (any degree in memory; degrees 1 and 2 in
// registers, two lanes to a 128-bit register or four to a 256-bit one with AVX2, the same bits
// either way), and the scatters of a group from its sums (centring on the packet means,
// Cholesky factor, forward substitution, and the test of which trials can be trusted).
#pragma once

#include <cstddef>

#include "palvenor/scan_trials/scan_trials.h"

inline constexpr int kLanes = 8;            // trials carried side by side (a group)
inline constexpr int kMaxColumns = 2 * 15;  // harmonic columns
inline constexpr int kChunkPoints = 128;    // points whose angles stay in the first-level cache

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

inline SumsLayout MakeSumsLayout(const ScanData& data) {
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

// Moves the angles of points i0..i1-1 on by kLanes trials without gathering sums: the same
// operations as the accumulation's own rotation, so the angles of the groups after it are those
// of a stretch whose every group was gathered.
using AngleKernel = void (*)(const PointStep* step, PointAngles* angles, int i0, int i1);

// f of every lane of a group from its sums, `centred` the room for N~ and its factor; NaN
// where the value cannot be trusted to agree with the reference. With `eigen` (else null), a
// lower bound of the smallest eigenvalue of each lane's N~ (SmallestEigenvalueBound), 0 where a
// column was left out.
using ScatterKernel = void (*)(const ScanData& data, const SumsLayout& layout,
                               const Lanes* sums, Lanes* centred, double* f, double* eigen);

// A lower bound of the smallest eigenvalue of N~ = L L' from its Cholesky factor L, lane `lane`
// of `factor` (the lower triangle by columns, as the scatter kernel leaves it): with
// A = tr(N~) N~^-1 = tr(N~) L^-T L^-1, the largest eigenvalue of A is at most
// tr(A^8)^(1/8) = |A^4|_F^(1/4) (the eigenvalues of A are positive), so
// lambda_min(N~) = tr(N~) / lambda_max(A) >= tr(N~) / |A^4|_F^(1/4), at most (columns)^(1/8)
// below it. The scaling by the trace keeps the powers of A away from underflow. 0 where a
// pivot is not positive or a power overflows.
double SmallestEigenvalueBound(const Lanes* factor, int columns, int lane);

// The kernels for the degree and shift of `data` and the processor.
ChunkKernel SelectKernel(const ScanData& data);
ScatterKernel SelectScatterKernel(const ScanData& data);
AngleKernel SelectAngleKernel(const ScanData& data);
