// tools/alcdef-batch on a folder of ALCDEF files (the corpus files and a few synthetic ones):
// its catalogue, results table and scripts hold the rows that the same conversions and runs
// made one after the other leave (as sets: the order of the objects is the order in which the
// parallel runs ended), the objects without result are listed with their status, and a batch
// killed mid-way and taken up again with --resume completes without a row twice.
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

// The rows of the appended files as sets: table rows, page rows, fragment links, macro groups
// (the folder of the batch replaced by "DIR") and command lines; and how many of each, so that
// a row twice shows.
struct Rows {
  std::map<std::string, std::multiset<std::string>> of;
};

Rows RowsOf(const fs::path& dir) {
  Rows rows;
  // The table's last column names the run's observation file, whose name follows the input's:
  // the rows are compared without it.
  for (const std::string& line : Lines(ReadFileBytes(dir / "palvenor.csv"))) {
    const std::size_t file = line.rfind(line.ends_with(",file") ? "," : ",alcdef/");
    rows.of["csv"].insert(file == std::string::npos ? line : line.substr(0, file));
  }
  std::string piece;
  for (const std::string& line : Lines(ReadFileBytes(dir / "palvenor.htm"))) {
    piece += line + "\n";
    if (line == "   </TR>") {
      rows.of["htm"].insert(piece);
      piece.clear();
    }
    if (line == "<TABLE BORDER=1 COLS=7 WIDTH=\"100%\">") piece.clear();
  }
  rows.of["htm end"].insert(piece);
  for (int c = 0; c <= 8; ++c) {
    for (const std::string& line : Lines(ReadFileBytes(dir / ("palvenor.ht" + std::to_string(c))))) {
      const std::size_t link = line.find("<A HREF=\"#");
      rows.of["ht" + std::to_string(c)].insert(link == std::string::npos ? line : line.substr(link));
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
    rows.of["wcm"].insert(group);
  }
  if (!macroLines.empty()) rows.of["wcm first"].insert(macroLines.front());
  for (const std::string& line : Lines(ReadFileBytes(dir / "palvenor.cnv"))) rows.of["cnv"].insert(line);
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
// actions), its output to `log`; returns its process id, which is also its process group's.
pid_t StartBatch(const fs::path& dir, const std::vector<std::string>& arguments, const fs::path& log) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setsid();
  for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  std::FILE* out = std::freopen(log.c_str(), "w", stdout);
  if (out == nullptr || ::dup2(::fileno(stdout), 2) < 0) ::_exit(126);
  ::setenv("PALVENOR", PROGRAM_PATH, 1);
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
std::string ShellQuoted(const std::string& word) {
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
  while (status == 2 && out.find("is in use") != std::string::npos &&
         std::chrono::steady_clock::now() - start < std::chrono::minutes(5)) {
    ++refusals;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    out = Batch(dir, "--resume " + arguments, status);
  }
  return out;
}

void ExpectSameRows(const Rows& got, const Rows& expected) {
  for (const auto& [file, rows] : expected.of) {
    SCOPED_TRACE(file);
    const auto found = got.of.find(file);
    ASSERT_NE(found, got.of.end());
    EXPECT_TRUE(found->second == rows) << found->second.size() << " rows instead of " << rows.size();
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
  static fs::path root_;
  static std::map<std::string, Rows> made_;  // by the name of the inputs
  fs::path dir_;
};
fs::path AlcdefBatch::root_;
std::map<std::string, Rows> AlcdefBatch::made_;

}  // namespace

TEST_F(AlcdefBatch, GivesTheRowsOfSequentialRunsAndListsTheObjectsWithoutResult) {
  Rows expected_ = Expected("in");
  ASSERT_GE(expected_.of["csv"].size(), 3u);
  int status = -1;
  const std::string out = Batch(dir_, "in -o batch -j 4", status);
  EXPECT_EQ(status, 1) << out;  // the flat object has no result
  ExpectSameRows(RowsOf(dir_ / "batch"), expected_);
  EXPECT_NE(out.find(" objets sur "), std::string::npos) << out;
  EXPECT_NE(out.find("alcdef/plat.obs 1: statut 1, reports/plat-1.log\n"
                     "      Aucune variation des magnitudes de (90003) Synthe90003"),
            std::string::npos)
      << out;
  // The object's report, and its row without numbers.
  EXPECT_NE(ReadFileBytes(dir_ / "batch/reports/plat-1.log").find("Aucune variation"), std::string::npos);
  // A second batch in the same folder is refused: it would mix two catalogues.
  Batch(dir_, "in -o batch", status);
  EXPECT_EQ(status, 2);
  // The runs drew the pictures the catalogue names, each whole: no part file is left.
  EXPECT_TRUE(fs::exists(dir_ / "batch/p090001a.png"));
  EXPECT_TRUE(fs::exists(dir_ / "batch/r090002a.png"));
  for (const auto& entry : fs::directory_iterator(dir_ / "batch"))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

TEST_F(AlcdefBatch, ResumeAfterAKillCompletesWithoutDuplicates) {
  const Rows& expected_ = Expected("in");
  // The batch in a session of its own, killed (every process of it at once) once two runs have
  // ended: runs cut short may have written part of their lines.
  const fs::path batch = dir_ / "batch";
  std::string out;
  RunCommand("cd '" + dir_.string() + "' && (PALVENOR='" PROGRAM_PATH "' setsid '" SOURCE_DIR
             "/tools/alcdef-batch' in -o batch -j 2 >first.log 2>&1 & echo $! >batch.pid)",
             out);
  const int pid = std::stoi(ReadFileBytes(dir_ / "batch.pid"));
  const auto start = std::chrono::steady_clock::now();
  while (Lines(ReadFileBytes(batch / "joblog")).size() < 3 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid, SIGKILL);
  RunCommand("while kill -0 " + std::to_string(pid) + " 2>/dev/null; do sleep 0.05; done", out);
  const std::vector<std::string> jobs = Lines(ReadFileBytes(batch / "jobs.txt"));
  const std::size_t ended = Lines(ReadFileBytes(batch / "joblog")).size() - 1;
  ASSERT_LT(ended, jobs.size()) << "the kill came after the last run";
  // A run is mostly killed before it writes a line. One killed between its catalogue row and
  // its table row is made here: the first job not ended writes its row and script lines.
  std::set<int> done;
  for (const std::string& line : Lines(ReadFileBytes(batch / "joblog"))) done.insert(std::atoi(line.c_str()));
  std::size_t cut = 1;
  while (done.count(static_cast<int>(cut)) != 0) ++cut;
  RunCommand("cd '" + batch.string() + "' && '" PROGRAM_PATH "' /FICH=" + jobs[cut - 1] +
                 " /AUTO /HTML /CONV </dev/null", out);
  int status = -1;
  int refusals = 0;
  out = ResumeOnceFree(dir_, "-o batch -j 4 -S :", status, refusals);  // -S: through GNU parallel's --sshlogin
  EXPECT_EQ(status, 1) << out;
  ExpectSameRows(RowsOf(batch), expected_);
  // Every object's run is in the job log once.
  std::set<std::string> sequences;
  const std::vector<std::string> log = Lines(ReadFileBytes(batch / "joblog"));
  for (std::size_t i = 1; i < log.size(); ++i) sequences.insert(log[i].substr(0, log[i].find('\t')));
  EXPECT_EQ(sequences.size(), Lines(ReadFileBytes(batch / "jobs.txt")).size());
  EXPECT_EQ(log.size() - 1, sequences.size());
}

// Killed with SIGKILL, the batch's whole process group or the script alone, twenty times each at
// another point of its runs: runs of its own process group may go on meanwhile, and hold the
// folder's lock until they end, so that a --resume started at once is refused until then. The
// resumed batch has every row once.
void KillAndResume(const fs::path& dir, const Rows& expected, bool wholeGroup) {
  constexpr int kTrials = 20;
  const fs::path batch = dir / "batch";
  int refusals = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    fs::remove_all(batch);
    const pid_t pid = StartBatch(dir, {"killed", "-o", "batch", "-j", "3", "--no-pictures"}, dir / "first.log");
    WaitForRuns(batch, 1 + trial % 5);
    ::kill(wholeGroup ? -pid : pid, SIGKILL);
    EndOf(pid);
    const std::size_t jobs = Lines(ReadFileBytes(batch / "jobs.txt")).size();
    ASSERT_EQ(jobs, 8u) << ReadFileBytes(dir / "first.log");
    ASSERT_LT(Lines(ReadFileBytes(batch / "joblog")).size() - 1, jobs) << "the kill came after the last run";
    int status = -1;
    // Refused while runs of the killed batch are alive.
    const std::string out = ResumeOnceFree(dir, "-o batch -j 4 --no-pictures", status, refusals);
    EXPECT_EQ(status, 0) << out;
    ExpectSameRows(RowsOf(batch), expected);
    const std::vector<std::string> log = Lines(ReadFileBytes(batch / "joblog"));
    std::set<std::string> sequences;
    for (std::size_t i = 1; i < log.size(); ++i) sequences.insert(log[i].substr(0, log[i].find('\t')));
    EXPECT_EQ(sequences.size(), jobs);
    EXPECT_EQ(log.size() - 1, jobs);
    if (testing::Test::HasFailure()) break;
  }
  // Killing the script alone leaves GNU parallel and its runs going: the lock refused a resume.
  if (!wholeGroup) {
    EXPECT_GT(refusals, 0);
  }
}

TEST_F(AlcdefBatch, KillingTheProcessGroupThenResumingLosesAndRepeatsNoRow) {
  KillAndResume(dir_, Expected("killed"), true);
}

TEST_F(AlcdefBatch, KillingTheScriptThenResumingLosesAndRepeatsNoRow) {
  KillAndResume(dir_, Expected("killed"), false);
}

// Ctrl-C (SIGINT to the process group, as a terminal sends it), SIGTERM to the script alone and
// a closed terminal (SIGHUP to the group): the runs stop, nothing more is written (no /FINI),
// the batch says how to go on and ends with 128 + the signal; --resume then completes it.
TEST_F(AlcdefBatch, ASignalStopsTheRunsAndSaysHowToGoOn) {
  const Rows& expected = Expected("small");
  struct Case {
    int signal;
    bool wholeGroup;
    int status;
  };
  const Case cases[] = {{SIGINT, true, 130}, {SIGTERM, false, 143}, {SIGHUP, true, 129}};
  const fs::path batch = dir_ / "batch";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    fs::remove_all(batch);
    const pid_t pid = StartBatch(dir_, {"small", "-o", "batch", "-j", "2"}, dir_ / "first.log");
    WaitForRuns(batch, 3);
    ::kill(c.wholeGroup ? -pid : pid, c.signal);
    // It stops within a few seconds (the bound only keeps a hung batch from hanging the test).
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(ended, pid) << "the batch did not stop";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const std::string said = ReadFileBytes(dir_ / "first.log");
    EXPECT_NE(said.find("tools/alcdef-batch --resume -o batch"), std::string::npos) << said;
    const std::size_t runs = Lines(ReadFileBytes(batch / "joblog")).size() - 1;
    EXPECT_LT(runs, Lines(ReadFileBytes(batch / "jobs.txt")).size());
    EXPECT_EQ(ReadFileBytes(batch / "palvenor.htm").find("</HTML>"), std::string::npos);
    EXPECT_FALSE(fs::exists(batch / "reports/fini.log"));
    // The runs are stopped: nothing changes in the folder any more.
    const std::string table = ReadFileBytes(batch / "palvenor.csv");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReadFileBytes(batch / "palvenor.csv"), table);
    EXPECT_EQ(Lines(ReadFileBytes(batch / "joblog")).size() - 1, runs);
    std::string out = Batch(dir_, "--resume -o batch -j 4", status);
    EXPECT_EQ(status, 1) << out;
    ExpectSameRows(RowsOf(batch), expected);
    // The summary: the objects, by U, without result, and where to look.
    EXPECT_NE(out.find("30 objets: U=3: "), std::string::npos) << out;
    EXPECT_NE(out.find(", sans r\xC3\xA9sultat: 1; en "), std::string::npos) << out;
    EXPECT_NE(out.find(" objets par heure"), std::string::npos) << out;
    for (const auto& entry : fs::directory_iterator(batch)) {
      EXPECT_NE(entry.path().extension(), ".bak") << entry.path();
    }
    if (HasFailure()) break;
  }
}

// Two batches into one folder: the second, and a --resume, are refused while the first runs;
// the first then ends with every row once.
TEST_F(AlcdefBatch, ASecondBatchIntoTheSameFolderIsRefusedWhileTheFirstRuns) {
  const Rows& expected = Expected("small");
  const pid_t pid = StartBatch(dir_, {"small", "-o", "batch", "-j", "1", "--no-pictures"}, dir_ / "first.log");
  WaitForRuns(dir_ / "batch", 1);
  int status = -1;
  for (const char* arguments : {"small -o batch --no-pictures", "--resume -o batch --no-pictures"}) {
    SCOPED_TRACE(arguments);
    const std::string out = Batch(dir_, arguments, status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("is in use by another batch"), std::string::npos) << out;
  }
  EXPECT_EQ(EndOf(pid), 1) << ReadFileBytes(dir_ / "first.log");
  ExpectSameRows(RowsOf(dir_ / "batch"), expected);
}

// What the batch refuses, status 2 with its reason, before it writes anything into its inputs.
TEST_F(AlcdefBatch, RefusesWhatWouldDestroyOrMixItsInputsAndOutputs) {
  const std::string object = SyntheticAlcdef(433, 0.22, false);
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // made in the case's folder before the batch
    std::string command;                       // in the case's folder
    const char* said;
  };
  const std::string batch = "PALVENOR='" PROGRAM_PATH "' '" SOURCE_DIR "/tools/alcdef-batch' ";
  const Case cases[] = {
      {"the input folder is the batch's alcdef/ (the default -o)",
       {{"alcdef/ceres.txt", object}, {"alcdef/ceres.alc", object}}, batch + "alcdef",
       "is where the batch writes"},
      {"the input folder is the batch's folder", {{"in/a.txt", object}}, batch + "in -o in",
       "is where the batch writes"},
      {"an older catalogue's fragments", {{"in/a.txt", object}, {"out/palvenor.ht3", "old\n"}},
       batch + "in -o out", "holds a batch or a catalogue already (palvenor.ht3)"},
      {"one object in two files", {{"in/a.txt", object}, {"in/b.txt", object}}, batch + "in -o out",
       "objects of one stem \"000433\" (they would share their files): alcdef/a.obs 1, alcdef/b.obs 1"},
      {"object 1000001 beside Ceres",
       {{"in/a.txt", SyntheticAlcdef(1, 0.3, false) + SyntheticAlcdef(1000001, 0.25, false)}},
       batch + "in -o out", "objects of one stem \"000001\""},
      {"no program", {{"in/a.txt", object}},
       "PALVENOR=/nowhere/palvenor '" SOURCE_DIR "/tools/alcdef-batch' in -o out", "no program at /nowhere/palvenor"},
      {"an output folder that cannot be made", {{"in/a.txt", object}}, batch + "in -o in/a.txt/out",
       "cannot make the folder in/a.txt/out"},
      {"a resume where no batch is", {{"out/notes", "x\n"}}, batch + "--resume -o out", "holds no batch to resume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = dir_ / "case";
    fs::remove_all(dir);
    for (const auto& [name, bytes] : c.files) {
      fs::create_directories((dir / name).parent_path());
      std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string out;
    EXPECT_EQ(RunCommand("cd '" + dir.string() + "' && " + c.command, out), 2) << out;
    EXPECT_NE(out.find("alcdef-batch: "), std::string::npos) << out;  // the batch's own message
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    for (const auto& [name, bytes] : c.files) {
      EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
      EXPECT_EQ(ReadFileBytes(dir / name), bytes) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "out/palvenor.csv"));
  }
}

// Folders named with quotes and shell code, for the program, the inputs and the batch: nothing
// runs but the analyses, and the batch gives the rows of sequential runs. The files of the
// inputs: one named ".txt", a link to a file (read), a folder (named, not read) and a file with no
// ALCDEF block (its conversion listed with the reason).
TEST_F(AlcdefBatch, PathsReachTheRunsAsArguments) {
  const Rows& expected = Expected("small");
  for (const char* name : {"p'$(touch PWNED)'", "Bob's dir"}) {
    for (const char* logins : {"", " -S :"}) {
      SCOPED_TRACE(std::string(name) + logins);
      const fs::path project = dir_ / name;
      fs::remove_all(project);
      fs::create_directories(project / "in/folder");
      fs::copy_file(PROGRAM_PATH, project / "palvenor");
      for (const auto& entry : fs::directory_iterator(root_ / "small")) {
        const std::string file = entry.path().filename();
        if (file == "a.txt") fs::create_symlink(entry.path(), project / "in/a.txt");
        else fs::copy_file(entry.path(), project / "in" / (file == "b.txt" ? ".txt" : file));
      }
      std::ofstream(project / "in/vide.txt", std::ios::binary) << "STARTMETADATA\n";  // no block
      std::string out;
      const int status = RunCommand("cd '" + dir_.string() + "' && PALVENOR=\"$PWD\"/" + ShellQuoted(name) +
                                        "/palvenor '" SOURCE_DIR "/tools/alcdef-batch' " + ShellQuoted(name) +
                                        "/in -o " + ShellQuoted(name) + "/out -j 2 --no-pictures" + logins,
                                    out);
      EXPECT_EQ(status, 1) << out;
      EXPECT_FALSE(fs::exists(dir_ / "PWNED"));
      EXPECT_FALSE(fs::exists(project / "PWNED"));
      EXPECT_NE(out.find("/in/folder is a folder: its files are not read"), std::string::npos) << out;
      EXPECT_NE(out.find("Conversion de alcdef/vide.txt: statut 1, reports/vide.conversion.log\n"
                         "      Aucun bloc ALCDEF dans vide.txt"),
                std::string::npos)
          << out;
      ExpectSameRows(RowsOf(project / "out"), expected);
      if (HasFailure()) return;
    }
  }
}

// A resume finds a run's lines by the stem that the run named its files by: "Foo, Bar", whose
// observation file says "foo,_b" and whose run says "foo__b", and a formula name. Their runs are
// made runs that had not ended (out of the job log); the resume takes their rows out and runs
// them again: every row once.
TEST_F(AlcdefBatch, ResumeFindsTheLinesOfARunByTheStemOfTheRun) {
  const Rows& expected = Expected("small");
  int status = -1;
  std::string out = Batch(dir_, "small -o batch -j 4 --no-pictures", status);
  ASSERT_EQ(status, 1) << out;
  const fs::path batch = dir_ / "batch";
  const std::vector<std::string> jobs = Lines(ReadFileBytes(batch / "jobs.txt"));
  const std::vector<std::string> stems = Lines(ReadFileBytes(batch / "stems.txt"));
  ASSERT_EQ(stems.size(), jobs.size());
  std::set<std::string> cut;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (stems[k] == "foo__b" || stems[k] == "_cmd__") cut.insert(std::to_string(k + 1));
  }
  ASSERT_EQ(cut.size(), 2u);
  std::string log;
  for (const std::string& line : Lines(ReadFileBytes(batch / "joblog"))) {
    if (cut.count(line.substr(0, line.find('\t'))) == 0) log += line + "\n";
  }
  std::ofstream(batch / "joblog", std::ios::binary) << log;
  out = Batch(dir_, "--resume -o batch -j 4 --no-pictures", status);
  EXPECT_EQ(status, 1) << out;
  ExpectSameRows(RowsOf(batch), expected);
  EXPECT_NE(ReadFileBytes(batch / "palvenor.csv").find(",'=cmd|' /C calc'!A0,_cmd__,"), std::string::npos);
}
