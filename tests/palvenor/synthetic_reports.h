// Helpers of the end-to-end tests that make synthetic objects and read their reports: a
// deterministic normal deviate and the line of a report that starts with a given text.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

// A deterministic normal deviate (Box-Muller on a 64-bit linear congruential generator).
struct Noise {
  uint64_t state;
  double Uniform() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  }
  double Normal() {
    const double u = Uniform(), v = Uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
  }
};

// The line of `report` that starts with `prefix`; empty when there is none.
inline std::string LineStarting(const std::string& report, const std::string& prefix) {
  const std::size_t at = report.find("\n" + prefix);
  if (at == std::string::npos) return {};
  const std::size_t end = report.find('\n', at + 1);
  return report.substr(at + 1, end - at - 1);
}
