// Helpers of the plot tests: a temporary working directory, byte reads, golden-file comparison
// with a readable report of the first differing instruction, and a check that a plot file
// parses in a real HP-GL reader (hp2xx).
//
// Setting the environment variable PALVENOR_UPDATE_GOLDEN=1 rewrites the golden files under
// tests/palvenor/golden/ instead of comparing, so that a change is reviewed as a diff.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace plot_test {

inline std::string ReadFileBytes(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A fresh temporary directory that is the current directory while the object lives.
struct TemporaryDirectory {
  std::filesystem::path saved, path;
  explicit TemporaryDirectory(const std::string& tag) {
    saved = std::filesystem::current_path();
    path = std::filesystem::temp_directory_path() /
           (tag + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::filesystem::current_path(path);
  }
  ~TemporaryDirectory() {
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(path);
  }
};

// The instructions of an HP-GL text split at ";" (for reports only).
inline std::vector<std::string> Instructions(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    current += c;
    if (c == ';') {
      out.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

inline std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    }
  }
  return out;
}

// Compares `bytes` with the golden file `name`, or rewrites it under PALVENOR_UPDATE_GOLDEN.
inline void ExpectGolden(const std::string& name, const std::string& bytes) {
  const std::filesystem::path golden =
      std::filesystem::path(SOURCE_DIR) / "tests" / "palvenor" / "golden" / name;
  const char* update = std::getenv("PALVENOR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(golden, std::ios::binary) << bytes;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  const std::string want = ReadFileBytes(golden);
  if (want == bytes) return;
  const auto a = Instructions(want), b = Instructions(bytes);
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  ADD_FAILURE() << name << ": first difference at instruction " << i + 1 << "\n  want "
                << (i < a.size() ? Printable(a[i]) : "<end>") << "\n  got  "
                << (i < b.size() ? Printable(b[i]) : "<end>");
}

// Renders `file` with hp2xx and fails when it reports an ignored command or an unexpected
// event (hp2xx returns 0 on both, so its report is read).
inline void ExpectHpglParses(const std::filesystem::path& file) {
  const std::filesystem::path svg = file.string() + ".svg";
  const std::string command =
      "hp2xx -m svg -f '" + svg.string() + "' '" + file.string() + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string report;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) report += buffer;
  const int status = ::pclose(pipe);
  ASSERT_EQ(status, 0) << "hp2xx could not run on " << file << "\n" << report;
  EXPECT_NE(report.find("HPGL command(s) ignored: 0"), std::string::npos) << file << "\n"
                                                                          << report;
  EXPECT_NE(report.find("Unexpected event(s):  0"), std::string::npos) << file << "\n"
                                                                       << report;
  EXPECT_EQ(report.find(": ignored"), std::string::npos) << file << "\n" << report;
  EXPECT_TRUE(std::filesystem::exists(svg)) << report;
  const std::string bytes = ReadFileBytes(file);
  EXPECT_EQ(bytes.find("nan"), std::string::npos) << file;
  EXPECT_EQ(bytes.find("inf"), std::string::npos) << file;
}

// Every plot file (*.hpg, regular files only) of the current directory through hp2xx.
inline void ExpectEveryPlotParses() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.is_regular_file() && entry.path().extension() == ".hpg") {
      SCOPED_TRACE(entry.path().string());
      ExpectHpglParses(entry.path());
    }
  }
}

}  // namespace plot_test
