// The solver's outputs bit for bit on varied problems: sizes, packets, degrees, weights, points
// out of the shape fit, with and without the period as an unknown, and degenerate and
// non-finite input. Each case's coefficient table and covariance matrix (all entries, those
// beyond n included) are reduced to a 64-bit hash of their bytes and compared with
// tests/palvenor/golden/solver_bits.txt, written once from the solver that built the normal
// matrix element by element; PALVENOR_UPDATE_GOLDEN=1 rewrites the file instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/least_squares.h"
#include "test_files.h"

namespace {

// splitmix64: the same numbers on every platform.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

enum class Special { kNone, kZeroColumn, kDependentColumn, kInfiniteWeight, kNanPartial, kZeroWeights };

struct BitsCase {
  std::string name;
  int m, packets, degree;
  bool period;        // the period is an unknown (the fit) or not (the scan)
  int excludedEvery;  // every n-th point out of the shape fit (0: none)
  uint64_t seed;
  Special special = Special::kNone;
};

// Work rows as the fit and the scan fill them: the zero point of packet 1, the offsets of the
// other packets, harmonics of a phase from the fundamental by complex multiplication, and the
// partial of the period, with weights 1/sigma^2 over two decades of sigma.
std::vector<WorkRow> RowsOf(const BitsCase& c, int& n) {
  Random random{c.seed};
  const int harmonics = 2 * c.degree;
  n = c.packets + harmonics + (c.period ? 1 : 0);
  std::vector<WorkRow> rows(static_cast<std::size_t>(c.m) + 1);
  const bool contiguous = c.seed % 2 == 0;
  for (int k = 1; k <= c.m; ++k) {
    WorkRow& row = rows[k];
    const int packet = contiguous ? 1 + (k - 1) * c.packets / c.m : 1 + random.Below(c.packets);
    row.partial[1] = 1;
    if (packet != 1) row.partial[packet] = 1;
    const bool excluded = c.excludedEvery > 0 && k % c.excludedEvery == 0;
    const double u = 2 * random.Uniform() - 1;
    const double c1 = u, s1 = (random.Below(2) ? 1 : -1) * std::sqrt(1 - u * u);
    double ch = c1, sh = s1;
    for (int h = 1; h <= c.degree; ++h) {
      if (!excluded) {
        row.partial[c.packets + 2 * h - 1] = ch;
        row.partial[c.packets + 2 * h] = sh;
      }
      const double next = ch * c1 - sh * s1;
      sh = sh * c1 + ch * s1;
      ch = next;
    }
    if (c.period && !excluded) row.partial[n] = (random.Uniform() - 0.5) * 2000 * (k % 7 + 1);
    const double sigma = 0.002 * std::pow(100.0, random.Uniform());
    row.weight = static_cast<float>(1 / (sigma * sigma));
    row.residual = static_cast<float>(random.Uniform() - 0.5);
  }
  switch (c.special) {
    case Special::kNone: break;
    case Special::kZeroColumn:
      for (int k = 1; k <= c.m; ++k) rows[k].partial[c.packets + 1] = 0;
      break;
    case Special::kDependentColumn:
      for (int k = 1; k <= c.m; ++k) rows[k].partial[c.packets + 2] = 0.3 * rows[k].partial[1];
      break;
    case Special::kInfiniteWeight:
      rows[(c.m + 1) / 2].weight = std::numeric_limits<float>::infinity();
      break;
    case Special::kNanPartial:
      rows[c.m].partial[c.packets + 1] = std::numeric_limits<double>::quiet_NaN();
      break;
    case Special::kZeroWeights:
      for (int k = 1; k <= c.m; k += 3) rows[k].weight = 0;
      break;
  }
  return rows;
}

// FNV-1a over the bytes of every entry of the table and the matrix.
uint64_t HashOf(const CoefficientTable& table, const CovarianceMatrix& covariance) {
  uint64_t hash = 0xCBF29CE484222325ull;
  auto add = [&hash](const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  };
  add(&table, sizeof table);
  add(&covariance, sizeof covariance);
  return hash;
}

std::vector<BitsCase> Cases() {
  std::vector<BitsCase> cases = {
      {"one measurement, one unknown", 1, 1, 0, false, 0, 11},
      {"all 46 unknowns, full store", 768, 15, 15, true, 0, 13},
      {"scan 15 packets degree 2", 768, 15, 2, false, 0, 14},
      {"fit 15 packets degree 3", 768, 15, 3, true, 9, 15},
      {"fit 1 packet degree 1", 300, 1, 1, true, 0, 16},
      {"zero column", 80, 3, 2, false, 0, 17, Special::kZeroColumn},
      {"dependent column", 90, 2, 2, true, 0, 18, Special::kDependentColumn},
      {"infinite weight", 60, 2, 1, true, 0, 19, Special::kInfiniteWeight},
      {"undefined partial", 50, 3, 1, false, 0, 20, Special::kNanPartial},
      {"zero weights", 120, 4, 2, true, 5, 21, Special::kZeroWeights},
      {"all points out of the shape fit", 40, 2, 2, true, 1, 22},
  };
  Random random{2026};
  for (int i = 0; i < 40; ++i) {
    BitsCase c;
    c.packets = 1 + random.Below(15);
    c.period = random.Below(2) == 1;
    const int maxDegree = (kMaxCoefficients - c.packets - (c.period ? 1 : 0)) / 2;
    c.degree = 1 + random.Below(std::min(15, maxDegree));
    const int n = c.packets + 2 * c.degree + (c.period ? 1 : 0);
    c.m = n + 1 + random.Below(kStoreCapacity - n);
    c.excludedEvery = random.Below(3) == 0 ? 2 + random.Below(12) : 0;
    c.seed = 1000 + static_cast<uint64_t>(i);
    c.name = "random " + std::to_string(i);
    cases.push_back(c);
  }
  return cases;
}

TEST(FitSolverBits, OutputsEqualTheGoldenHashes) {
  std::ostringstream got;
  for (const BitsCase& c : Cases()) {
    int n = 0;
    const std::vector<WorkRow> rows = RowsOf(c, n);
    CoefficientTable table;
    CovarianceMatrix covariance;
    for (int i = 0; i <= kMaxCoefficients; ++i) {
      table.entry[i] = {0.5 * i, -1.0 * i, 0.25 * i};
      for (int j = 0; j <= kMaxCoefficients; ++j) covariance.element[i][j] = i - 0.125 * j;
    }
    SolveNormalEquations(rows.data(), c.m, n, table, covariance);
    char line[160];
    std::snprintf(line, sizeof line, "%016llx m=%d n=%d %s\n",
                  static_cast<unsigned long long>(HashOf(table, covariance)), c.m, n,
                  c.name.c_str());
    got << line;
  }
  const std::filesystem::path golden =
      std::filesystem::path(SOURCE_DIR) / "tests/palvenor/golden/solver_bits.txt";
  if (std::getenv("PALVENOR_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << got.str();
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  std::istringstream want(ReadFileBytes(golden)), have(got.str());
  std::string wantLine, haveLine;
  int cases = 0;
  while (std::getline(want, wantLine)) {
    ASSERT_TRUE(std::getline(have, haveLine)) << "missing: " << wantLine;
    EXPECT_EQ(haveLine, wantLine);
    ++cases;
  }
  EXPECT_FALSE(std::getline(have, haveLine)) << "extra: " << haveLine;
  EXPECT_EQ(cases, 51);
}

}  // namespace
