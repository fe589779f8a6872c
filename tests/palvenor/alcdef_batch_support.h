// What the end-to-end tests of tools/alcdef-batch share: the folders of inputs (synthetic ALCDEF
// objects and the corpus files), the same batch run one run after the other, the rows of a
// batch's appended files in their order, starting, waiting for and resuming a batch, and the
// fixture that makes each folder of inputs once.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corpus.h"
#include "test_files.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Two nights of a synthetic object, or, with `flat`, magnitudes that do not vary (no result);
// an object without a number when `name` is given.
std::string SyntheticAlcdef(int number, double period, bool flat, const std::string& name = "") {
  std::string text;
  for (int night = 0; night < 2; ++night) {
    text += "STARTMETADATA\n" +
            (name.empty() ? "OBJECTNUMBER=" + std::to_string(number) + "\nOBJECTNAME=Synthe" +
                                std::to_string(number)
                          : "OBJECTNAME=" + name) +
            "\nOBSERVERS=Essai\nMPCCODE=500\nDELIMITER=PIPE\nLTCAPP=NONE\nENDMETADATA\n";
    for (int i = 0; i < 30; ++i) {
      const double t = 2460000.3 + night + i * 0.01;
      const double m = flat ? 14.0 : 14 + 0.3 * std::cos(4 * M_PI * t / period);
      char line[80];
      std::snprintf(line, sizeof line, "DATA=%.5f|%.3f|0.010\n", t, m);
      text += line;
    }
    text += "ENDDATA\n";
  }
  return text;
}

// The folder of the batch's inputs: the corpus files that are there, three synthetic objects
// (one without result) and a text file that is no ALCDEF file.
fs::path MakeInputs(const fs::path& dir) {
  const fs::path in = dir / "in";
  fs::create_directories(in);
  const fs::path corpus = fs::path(CORPUS_DIR) / "alcdef";
  if (fs::exists(corpus)) {
    for (const auto& entry : fs::directory_iterator(corpus)) {
      if (entry.path().filename().string().rfind("ALCDEF_", 0) == 0) fs::copy_file(entry.path(), in / entry.path().filename());
    }
  }
  std::ofstream(in / "synthe_1.txt", std::ios::binary) << SyntheticAlcdef(90001, 0.31, false);
  std::ofstream(in / "synthe 2.alcdef", std::ios::binary) << SyntheticAlcdef(90002, 0.27, false);
  std::ofstream(in / "plat.txt", std::ios::binary) << SyntheticAlcdef(90003, 0.3, true);
  std::ofstream(in / "notes.txt", std::ios::binary) << "pas un fichier ALCDEF\n";
  return in;
}

// The folder of the small batch that is killed over and over: 30 objects of a few
// milliseconds each in three files, one of them without result, and two without a number whose
// names the stems do not keep as they are ("Foo, Bar", a formula).
fs::path MakeSmallInputs(const fs::path& dir) {
  const fs::path in = dir / "small";
  fs::create_directories(in);
  for (int file = 0; file < 3; ++file) {
    std::string text;
    for (int k = 1; k <= 10; ++k) {
      const int number = 91000 + 10 * file + k;
      if (number == 91029) text += SyntheticAlcdef(0, 0.29, false, "Foo, Bar");
      else if (number == 91030) text += SyntheticAlcdef(0, 0.3, true, "=cmd|' /C calc'!A0");
      else text += SyntheticAlcdef(number, 0.2 + 0.01 * k + 0.003 * file, false);
    }
    std::ofstream(in / (std::string(1, static_cast<char>('a' + file)) + ".txt"), std::ios::binary) << text;
  }
  return in;
}

// The folder of the batch that is killed with SIGKILL: 8 objects of four nights over two months,
// whose runs take a few tenths of a second each (long enough to outlive a batch killed under
// them while a --resume starts), in two files.
fs::path MakeKilledInputs(const fs::path& dir) {
  const fs::path in = dir / "killed";
  fs::create_directories(in);
  for (int file = 0; file < 2; ++file) {
    std::string text;
    for (int k = 1; k <= 4; ++k) {
      const int number = 92000 + 4 * file + k;
      const double period = 0.25 + 0.02 * k + 0.01 * file;
      for (const int day : {0, 10, 30, 60}) {
        text += "STARTMETADATA\nOBJECTNUMBER=" + std::to_string(number) + "\nOBJECTNAME=Lent" +
                std::to_string(number) + "\nOBSERVERS=Essai\nMPCCODE=500\nDELIMITER=PIPE\n"
                "LTCAPP=NONE\nENDMETADATA\n";
        const int points = 40 + 10 * k;
        for (int i = 0; i < points; ++i) {
          const double t = 2460000.3 + day + i * 0.3 / points;
          char line[80];
          std::snprintf(line, sizeof line, "DATA=%.5f|%.3f|0.010\n", t,
                        14 + 0.3 * std::cos(4 * M_PI * t / period));
          text += line;
        }
        text += "ENDDATA\n";
      }
    }
    std::ofstream(in / (std::string(1, static_cast<char>('a' + file)) + ".txt"), std::ios::binary) << text;
  }
  return in;
}

// The rows of the appended files in their order: table rows, page rows, fragment links, macro
// groups (the folder of the batch replaced by "DIR") and command lines.
struct Rows {
  std::map<std::string, std::vector<std::string>> of;
};

Rows RowsOf(const fs::path& dir) {
  Rows rows;
  // The table's last column names the run's observation file, whose name follows the input's:
  // the rows are compared without it.
  for (const std::string& line : Lines(ReadFileBytes(dir / "palvenor.csv"))) {
    const std::size_t file = line.rfind(line.ends_with(",file") ? "," : ",alcdef/");
    rows.of["csv"].push_back(file == std::string::npos ? line : line.substr(0, file));
  }
  std::string piece;
  for (const std::string& line : Lines(ReadFileBytes(dir / "palvenor.htm"))) {
    piece += line + "\n";
    if (line == "   </TR>") {
      rows.of["htm"].push_back(piece);
      piece.clear();
    }
    if (line == "<TABLE BORDER=1 COLS=7 WIDTH=\"100%\">") piece.clear();
  }
  rows.of["htm end"].push_back(piece);
  for (int c = 0; c <= 8; ++c) {
    for (const std::string& line : Lines(ReadFileBytes(dir / ("palvenor.ht" + std::to_string(c))))) {
      const std::size_t link = line.find("<A HREF=\"#");
      rows.of["ht" + std::to_string(c)].push_back(link == std::string::npos ? line : line.substr(link));
    }
  }
  std::string macro = ReadFileBytes(dir / "palvenor.wcm");
  const std::string folder = fs::canonical(dir).string();
  for (std::size_t at = macro.find(folder); at != std::string::npos; at = macro.find(folder, at)) {
    macro.replace(at, folder.size(), "DIR");
  }
  const std::vector<std::string> macroLines = Lines(macro);
  for (std::size_t i = 1; i < macroLines.size(); i += 6) {
    std::string group;
    for (std::size_t j = i; j < i + 6 && j < macroLines.size(); ++j) group += macroLines[j] + "\n";
    rows.of["wcm"].push_back(group);
  }
  if (!macroLines.empty()) rows.of["wcm first"].push_back(macroLines.front());
  for (const std::string& line : Lines(ReadFileBytes(dir / "palvenor.cnv"))) rows.of["cnv"].push_back(line);
  return rows;
}

// The same batch one run after the other: each ALCDEF file converted, each object analysed,
// /INIT first and /FINI last, as the batch does it.
void SequentialBatch(const fs::path& in, const fs::path& dir) {
  fs::create_directories(dir / "alcdef");
  std::string out;
  RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /INIT /HTML /CONV /FICH=/dev/null </dev/null", out);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(in)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    if (ReadFileBytes(file).find("STARTMETADATA") == std::string::npos) continue;
    std::string name = file.stem().string();
    for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '_';
    fs::copy_file(file, dir / "alcdef" / (name + ".txt"));
    RunCommand("cd '" + (dir / "alcdef").string() + "' && '" PROGRAM_PATH "' /ALCDEF=" + name + ".txt," +
                   name + ".obs </dev/null", out);
    const std::string obs = ReadFileBytes(dir / "alcdef" / (name + ".obs"));
    int objects = 0;
    for (const std::string& line : Lines(obs)) objects += line.rfind("NOM", 0) == 0;
    for (int k = 1; k <= objects; ++k) {
      RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /FICH=alcdef/" + name + ".obs " +
                     std::to_string(k) + " /AUTO /HTML /CONV /CSV </dev/null", out);
    }
  }
  RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /FINI /HTML /CONV </dev/null", out);
}

// The batch started in a session of its own (as from a terminal: the signals at their default
// actions), its output to `log`; returns its process id, which is also its process group's and
// its session's.
// With `nohup`, SIGHUP and SIGINT are ignored, as under nohup or in a script's background.
pid_t StartBatch(const fs::path& dir, const std::vector<std::string>& arguments, const fs::path& log,
                 bool nohup = false) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setsid();
  for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
  if (nohup) {
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
  }
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  std::FILE* out = std::freopen(log.c_str(), "w", stdout);
  if (out == nullptr || ::dup2(::fileno(stdout), 2) < 0) ::_exit(126);
  ::setenv("PALVENOR", PROGRAM_PATH, 1);
  // The runs' shell: bash, which keeps a process of its own under each run's program (a shell
  // that replaced itself by the program would leave no shell to kill).
  ::setenv("PARALLEL_SHELL", "/bin/bash", 1);
  std::vector<std::string> words = {SOURCE_DIR "/tools/alcdef-batch"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// The exit status of a batch of StartBatch, once it has ended; -1 when a signal ended it.
int EndOf(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (two minutes at most) until the job log of `batch` holds `runs` runs.
void WaitForRuns(const fs::path& batch, std::size_t runs) {
  const auto start = std::chrono::steady_clock::now();
  while (Lines(ReadFileBytes(batch / "joblog")).size() < runs + 1 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A word for the shell, between single quotes.
[[maybe_unused]] std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Batch(const fs::path& dir, const std::string& arguments, int& status) {
  std::string out;
  status = RunCommand("cd '" + dir.string() + "' && PALVENOR='" PROGRAM_PATH "' '" SOURCE_DIR
                      "/tools/alcdef-batch' " + arguments,
                      out);
  return out;
}

// --resume of the batch in `dir`, taken up again while it is refused because runs of a killed
// batch are still alive and hold the folder's lock (they end within minutes on a slow machine);
// `refusals` counts the refusals.
std::string ResumeOnceFree(const fs::path& dir, const std::string& arguments, int& status, int& refusals) {
  std::string out = Batch(dir, "--resume " + arguments, status);
  const auto start = std::chrono::steady_clock::now();
  while (status == 2 && out.find("est occup\xC3\xA9") != std::string::npos &&
         std::chrono::steady_clock::now() - start < std::chrono::minutes(5)) {
    ++refusals;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    out = Batch(dir, "--resume " + arguments, status);
  }
  return out;
}

// The same rows in the same order; with `ordered` false, in any order (inputs named otherwise
// than those of the sequential batch, whose files then come in another order).
void ExpectSameRows(const Rows& got, const Rows& expected, bool ordered = true) {
  for (const auto& [file, rows] : expected.of) {
    SCOPED_TRACE(file);
    const auto found = got.of.find(file);
    ASSERT_NE(found, got.of.end());
    std::vector<std::string> gotRows = found->second, expectedRows = rows;
    if (!ordered) {
      std::sort(gotRows.begin(), gotRows.end());
      std::sort(expectedRows.begin(), expectedRows.end());
    }
    EXPECT_TRUE(gotRows == expectedRows) << gotRows.size() << " rows instead of " << expectedRows.size()
                                         << (gotRows.size() == expectedRows.size() ? ", or in another order" : "");
  }
  EXPECT_EQ(got.of.size(), expected.of.size());
}

// Each folder of inputs and its sequential batch are made once, when a test first needs them
// (ctest runs each test in a process of its own); each test has a batch folder of its own.
class AlcdefBatch : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("palvenor_alcdef_batch_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // The rows of the sequential batch of the inputs "in", "small" or "killed", which are made.
  static const Rows& Expected(const std::string& inputs) {
    const auto found = made_.find(inputs);
    if (found != made_.end()) return found->second;
    const fs::path in = inputs == "in" ? MakeInputs(root_) : inputs == "small" ? MakeSmallInputs(root_)
                                                                                : MakeKilledInputs(root_);
    SequentialBatch(in, root_ / (inputs + "_sequential"));
    return made_[inputs] = RowsOf(root_ / (inputs + "_sequential"));
  }
  static void TearDownTestSuite() {
    fs::remove_all(root_);
    made_.clear();
  }
  void SetUp() override {
    std::string out;
    ASSERT_EQ(RunCommand("command -v parallel", out), 0) << "GNU parallel (tools/install-dependencies)";
    dir_ = ScratchDirectory("palvenor_alcdef_batch_");
    fs::create_directory_symlink(root_ / "in", dir_ / "in");
    fs::create_directory_symlink(root_ / "small", dir_ / "small");
    fs::create_directory_symlink(root_ / "killed", dir_ / "killed");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  inline static fs::path root_;
  inline static std::map<std::string, Rows> made_;  // by the name of the inputs
  fs::path dir_;
};

}  // namespace
