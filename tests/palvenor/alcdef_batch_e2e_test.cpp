// tools/alcdef-batch on a folder of ALCDEF files (the corpus files and a few synthetic ones):
// its catalogue, results table and scripts hold the rows that the same conversions and runs
// made one after the other leave (as sets: the order of the objects is the order in which the
// parallel runs ended), the objects without result are listed with their status, and a batch
// killed mid-way and taken up again with --resume completes without a row twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "corpus.h"
#include "test_files.h"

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

// Two nights of a synthetic object, or, with `flat`, magnitudes that do not vary (no result).
std::string SyntheticAlcdef(int number, double period, bool flat) {
  std::string text;
  for (int night = 0; night < 2; ++night) {
    text += "STARTMETADATA\nOBJECTNUMBER=" + std::to_string(number) + "\nOBJECTNAME=Synthe" +
            std::to_string(number) + "\nOBSERVERS=Essai\nMPCCODE=500\nDELIMITER=PIPE\n"
            "LTCAPP=NONE\nENDMETADATA\n";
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

// The rows of the appended files as sets: table rows, page rows, fragment links, macro groups
// (the folder of the batch replaced by "DIR") and command lines; and how many of each, so that
// a row twice shows.
struct Rows {
  std::map<std::string, std::multiset<std::string>> of;
};

Rows RowsOf(const fs::path& dir) {
  Rows rows;
  for (const std::string& line : Lines(ReadFileBytes(dir / "palvenor.csv"))) rows.of["csv"].insert(line);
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

std::string Batch(const fs::path& dir, const std::string& arguments, int& status) {
  std::string out;
  status = RunCommand("cd '" + dir.string() + "' && PALVENOR='" PROGRAM_PATH "' '" SOURCE_DIR
                      "/tools/alcdef-batch' " + arguments,
                      out);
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

// The inputs and the sequential batch are made once for the tests; each test has a batch
// folder of its own.
class AlcdefBatch : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("palvenor_alcdef_batch_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    MakeInputs(root_);
    SequentialBatch(root_ / "in", root_ / "sequential");
    expected_ = RowsOf(root_ / "sequential");
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }
  void SetUp() override {
    std::string out;
    ASSERT_EQ(RunCommand("command -v parallel", out), 0) << "GNU parallel (tools/install-dependencies)";
    dir_ = ScratchDirectory("palvenor_alcdef_batch_");
    fs::create_directory_symlink(root_ / "in", dir_ / "in");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  static fs::path root_;
  static Rows expected_;
  fs::path dir_;
};
fs::path AlcdefBatch::root_;
Rows AlcdefBatch::expected_;

}  // namespace

TEST_F(AlcdefBatch, GivesTheRowsOfSequentialRunsAndListsTheObjectsWithoutResult) {
  ASSERT_GE(expected_.of["csv"].size(), 3u);
  int status = -1;
  const std::string out = Batch(dir_, "in -o batch -j 4", status);
  EXPECT_EQ(status, 1) << out;  // the flat object has no result
  ExpectSameRows(RowsOf(dir_ / "batch"), expected_);
  EXPECT_NE(out.find("1 objets sur "), std::string::npos) << out;
  EXPECT_NE(out.find("alcdef/plat.obs 1: statut 1, reports/plat-1.log\n"
                     "      Aucune variation des magnitudes de (90003) Synthe90003"),
            std::string::npos)
      << out;
  // The object's report, and its row without numbers.
  EXPECT_NE(ReadFileBytes(dir_ / "batch/reports/plat-1.log").find("Aucune variation"), std::string::npos);
  // A second batch in the same folder is refused: it would mix two catalogues.
  Batch(dir_, "in -o batch", status);
  EXPECT_EQ(status, 2);
  std::string which;
  if (RunCommand("command -v hp2xx", which) == 0) {
    EXPECT_TRUE(fs::exists(dir_ / "batch/p090001a.png"));
    EXPECT_TRUE(fs::exists(dir_ / "batch/r090002a.svg"));
  }
}

TEST_F(AlcdefBatch, ResumeAfterAKillCompletesWithoutDuplicates) {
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
  out = Batch(dir_, "--resume -o batch -j 4 -S :", status);  // -S: through GNU parallel's --sshlogin
  EXPECT_EQ(status, 1) << out;
  ExpectSameRows(RowsOf(batch), expected_);
  // Every object's run is in the job log once.
  std::set<std::string> sequences;
  const std::vector<std::string> log = Lines(ReadFileBytes(batch / "joblog"));
  for (std::size_t i = 1; i < log.size(); ++i) sequences.insert(log[i].substr(0, log[i].find('\t')));
  EXPECT_EQ(sequences.size(), Lines(ReadFileBytes(batch / "jobs.txt")).size());
  EXPECT_EQ(log.size() - 1, sequences.size());
}
