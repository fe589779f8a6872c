// Runs a piece of ranvex code in a child process and collects what it wrote to standard output
// and its exit code, for the operations that end the run (pool exhaustion, bad releases).
#ifndef TESTS_RANVEX_CHILD_PROCESS_H
#define TESTS_RANVEX_CHILD_PROCESS_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

struct ChildResult {
  int exitCode = -1;   // -1 when the child did not exit normally
  std::string output;  // its standard output, byte for byte
};

inline ChildResult RunInChild(const std::function<void()>& body) {
  ChildResult result;
  std::fflush(stdout);
  std::FILE* capture = std::tmpfile();
  if (capture == nullptr) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(capture), STDOUT_FILENO);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  std::rewind(capture);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) result.output.append(buffer, n);
  std::fclose(capture);
  return result;
}

#endif  // TESTS_RANVEX_CHILD_PROCESS_H
