// Small helpers of the tests: a scratch directory per test, the bytes of a file, and a shell
// command run with its output.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The whole content of a file; empty when it cannot be read.
inline std::string ReadFileBytes(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs `command` through the shell with its standard error joined to its output, which is left
// in `output`; returns the exit status (-1 when the command did not end normally).
inline int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A new, empty directory for the running test, unique per process (ctest runs tests in
// parallel processes) and per test name.
inline std::filesystem::path ScratchDirectory(const std::string& prefix) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      (prefix + std::to_string(::getpid()) + "_" +
       testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// What a run of a program with its output redirected to a file left: its report and exit code.
struct RedirectedRun {
  std::string output;
  int exitCode = -1;
};

// Runs `program` with `arguments` (shell words) in `dir`, without input and with standard output
// and error redirected to a file, as a batch runs it; a run that lasts `timeoutSeconds` is
// stopped (exit code 124).
inline RedirectedRun RunRedirected(const std::filesystem::path& dir, const std::string& program,
                                   const std::string& arguments, int timeoutSeconds = 900) {
  RedirectedRun run;
  std::string ignored;
  RunCommand("cd '" + dir.string() + "' && timeout " + std::to_string(timeoutSeconds) + " '" +
                 program + "' " + arguments + " </dev/null >report.log 2>&1; echo $? >status.txt",
             ignored);
  run.output = ReadFileBytes(dir / "report.log");
  const std::string status = ReadFileBytes(dir / "status.txt");
  run.exitCode = status.empty() ? -1 : std::stoi(status);
  std::filesystem::remove(dir / "report.log");
  std::filesystem::remove(dir / "status.txt");
  return run;
}
