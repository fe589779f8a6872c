// Helpers of the tests of ranvex's driver and loaders: scratch directories with lower-case
// names (ranvex lower-cases every name it is given), small files, and runs of the built program.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace cli_test {

// A fresh empty directory under /tmp whose path has no upper-case letter; removed at the end.
struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    static int serial = 0;
    path = "/tmp/ranvex-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunResult {
  std::string output;  // standard output, byte for byte
  int exitCode;
};

// Runs the built ranvex in `directory` with `arguments` (a shell word list) and no input.
inline RunResult RunRanvexIn(const std::string& directory, const std::string& arguments) {
  std::string capture = directory + "/.stdout";
  std::string command = "cd '" + directory + "' && '" PROGRAM_PATH "' " + arguments + " >'" + capture +
                        "' 2>/dev/null </dev/null";
  int status = std::system(command.c_str());
  RunResult result{ReadFile(capture), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  std::filesystem::remove(capture);
  return result;
}

}  // namespace cli_test
