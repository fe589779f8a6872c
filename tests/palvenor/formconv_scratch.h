// Scratch directories, whole-file reads and a reproducible random generator for the tests of
// the format conversions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A new empty directory under the system's temporary directory, unique to this call.
inline std::filesystem::path MakeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "formconv_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A reproducible generator: uniform in [0, 1), and nearly normal as the sum of twelve.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  double Uniform() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  double Normal() {
    double sum = 0;
    for (int k = 0; k < 12; ++k) sum += Uniform();
    return sum - 6;
  }
};
