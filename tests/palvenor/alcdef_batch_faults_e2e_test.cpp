// tools/alcdef-batch when something else than the batch stops or hinders it: one run, its shell
// or GNU parallel killed, SIGHUP under nohup, a -j that GNU parallel refuses, a full disk during
// the conversions or the analyses, a torn last row of the table, a very long file name, a lock
// record of another batch. Each time the batch says so and loses nothing: --resume then gives
// the rows of sequential runs, each once, in their order.
#include "alcdef_batch_support.h"

#include <regex>

namespace {

class AlcdefBatchFaults : public AlcdefBatch {};

// The process of the batch's session `session` whose command line (its words joined by blanks)
// holds every one of `words`; 0 when there is none.
pid_t ProcessOf(pid_t session, const std::vector<std::string>& words) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (::getsid(pid) != session || pid == session) continue;
    std::string line = ReadFileBytes(entry.path() / "cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    bool all = !line.empty();
    for (const std::string& word : words) all = all && line.find(word) != std::string::npos;
    if (all) return pid;
  }
  return 0;
}

// A program in `dir` that runs palvenor with at most `kilobytes` of any file it writes (as on a
// full disk: a write beyond fails) when its arguments hold `when`.
std::string FullDiskProgram(const fs::path& dir, const std::string& when, int kilobytes) {
  const fs::path program = dir / "full-disk-palvenor";
  std::ofstream(program) << "#!/bin/bash\ncase \" $* \" in *\" " << when << "\"*) trap '' XFSZ; ulimit -f "
                         << kilobytes << " ;; esac\nexec '" PROGRAM_PATH "' \"$@\"\n";
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
  return program.string();
}

std::string BatchWith(const fs::path& dir, const std::string& program, const std::string& arguments, int& status) {
  std::string out;
  status = RunCommand("cd '" + dir.string() + "' && PALVENOR='" + program + "' '" SOURCE_DIR "/tools/alcdef-batch' " +
                          arguments, out);
  return out;
}

}  // namespace

// A run killed with SIGKILL (the out-of-memory killer), the shell of a run (its program then
// goes on alone), or GNU parallel: the batch does not close the catalogue, stops what is left,
// says how to go on and ends with 2; --resume makes the killed run again.
TEST_F(AlcdefBatchFaults, AKilledRunItsShellOrGnuParallelLeaveTheBatchToResume) {
  const Rows& expected = Expected("killed");
  struct Case {
    const char* what;
    std::vector<std::string> words;  // of the process killed
  };
  const Case cases[] = {
      {"a run", {PROGRAM_PATH " /FICH=", "/AUTO"}},
      {"the shell of a run", {" -c ", "\"$ALCDEF_BATCH_PROGRAM\" /FICH=alcdef/"}},
      {"GNU parallel", {"/usr/bin/parallel", "--joblog joblog"}},
  };
  const fs::path batch = dir_ / "batch";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(batch);
    const pid_t pid = StartBatch(dir_, {"killed", "-o", "batch", "-j", "2", "--no-pictures"}, dir_ / "first.log");
    WaitForRuns(batch, 1);
    pid_t target = 0;
    const auto start = std::chrono::steady_clock::now();
    while ((target = ProcessOf(pid, c.words)) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(target, 0) << ReadFileBytes(dir_ / "first.log");
    ::kill(target, SIGKILL);
    EXPECT_EQ(EndOf(pid), 2);
    const std::string said = ReadFileBytes(dir_ / "first.log");
    EXPECT_NE(said.find("Lot interrompu: pour le continuer, tools/alcdef-batch --resume -o batch"), std::string::npos)
        << said;
    EXPECT_EQ(ReadFileBytes(batch / "palvenor.htm").find("</HTML>"), std::string::npos);
    EXPECT_FALSE(fs::exists(batch / "reports/fini.log"));
    int status = -1, refusals = 0;
    const std::string out = ResumeOnceFree(dir_, "-o batch -j 4 --no-pictures", status, refusals);
    EXPECT_EQ(status, 0) << out;
    ExpectSameRows(RowsOf(batch), expected);
    if (HasFailure()) break;
  }
}

// Under nohup (SIGHUP and SIGINT ignored), SIGHUP to the batch's processes: GNU parallel stops
// starting runs and ends as if all went well; the batch sees the runs that never ran, does not
// close the catalogue, shows none of GNU parallel's English lines and ends with 2.
TEST_F(AlcdefBatchFaults, SighupUnderNohupLeavesTheBatchToResume) {
  const Rows& expected = Expected("killed");
  const fs::path batch = dir_ / "batch";
  const pid_t pid = StartBatch(dir_, {"killed", "-o", "batch", "-j", "2", "--no-pictures"}, dir_ / "first.log", true);
  WaitForRuns(batch, 2);
  ::kill(-pid, SIGHUP);
  EXPECT_EQ(EndOf(pid), 2);
  const std::string said = ReadFileBytes(dir_ / "first.log");
  ASSERT_LT(Lines(ReadFileBytes(batch / "joblog")).size() - 1, 8u) << "every run had ended: " << said;
  EXPECT_NE(said.find("ne se sont pas termin\xC3\xA9" "es"), std::string::npos) << said;
  EXPECT_NE(said.find("tools/alcdef-batch --resume -o batch"), std::string::npos) << said;
  EXPECT_EQ(said.find("parallel:"), std::string::npos) << said;
  EXPECT_EQ(ReadFileBytes(batch / "palvenor.htm").find("</HTML>"), std::string::npos);
  int status = -1, refusals = 0;
  const std::string out = ResumeOnceFree(dir_, "-o batch -j 4 --no-pictures", status, refusals);
  EXPECT_EQ(status, 0) << out;
  ExpectSameRows(RowsOf(batch), expected);
}

// A -j that GNU parallel would refuse is refused before anything is made: the folder can then
// take the batch.
TEST_F(AlcdefBatchFaults, RefusesAJobCountThatGnuParallelWouldRefuse) {
  const Rows& expected = Expected("small");
  int status = -1;
  std::string out = Batch(dir_, "small -o batch -j abc --no-pictures", status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("alcdef-batch: -j attend un nombre"), std::string::npos) << out;
  EXPECT_EQ(out.find("parallel"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir_ / "batch/folders.lst"));
  out = Batch(dir_, "small -o batch -j 3 --no-pictures", status);
  EXPECT_EQ(status, 1) << out;
  ExpectSameRows(RowsOf(dir_ / "batch"), expected);
}

// A full disk (writes beyond a few kilobytes fail) during the conversions: no cut observation
// file, no job list, the files named, status 2; and during the analyses: the runs that could not
// write end with 2 and are made again by --resume once there is room.
TEST_F(AlcdefBatchFaults, AFullDiskLeavesNothingCutAndResumeCompletes) {
  const Rows& expected = Expected("small");
  const fs::path batch = dir_ / "batch";
  int status = -1;
  std::string out = BatchWith(dir_, FullDiskProgram(dir_, "/ALCDEF=", 4), "small -o batch -j 2 --no-pictures", status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("Conversion de alcdef/a.txt: fichier non \xC3\xA9" "crit"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(batch / "jobs.txt"));
  EXPECT_FALSE(fs::exists(batch / "alcdef/a.obs"));
  EXPECT_NE(ReadFileBytes(batch / "reports/a.conversion.log").find("Impossible d'"), std::string::npos);
  out = Batch(dir_, "--resume -o batch -j 4 --no-pictures", status);
  EXPECT_EQ(status, 1) << out;
  ExpectSameRows(RowsOf(batch), expected);

  fs::remove_all(batch);
  out = BatchWith(dir_, FullDiskProgram(dir_, "/AUTO", 24), "small -o batch -j 2 --no-pictures", status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find(": statut 2, reports/"), std::string::npos) << out;
  out = Batch(dir_, "--resume -o batch -j 4 --no-pictures", status);
  EXPECT_EQ(status, 1) << out;
  ExpectSameRows(RowsOf(batch), expected);
}

// The last row of the table cut in the middle (a run stopped while writing it): --resume sets it
// aside, says so, and makes its object again; the summary writes its numbers in French.
TEST_F(AlcdefBatchFaults, ResumeSetsATornLastRowAsideAndMakesItsObjectAgain) {
  const Rows& expected = Expected("small");
  const fs::path batch = dir_ / "batch";
  int status = -1;
  std::string out = Batch(dir_, "small -o batch -j 4 --no-pictures", status);
  ASSERT_EQ(status, 1) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(" en [0-9]+ min [0-9]{2} s, [0-9]{1,3}( [0-9]{3})* objets par heure\n")))
      << out;
  std::string table = ReadFileBytes(batch / "palvenor.csv");
  table.resize(table.size() - 40);
  std::ofstream(batch / "palvenor.csv", std::ios::binary) << table;
  out = Batch(dir_, "--resume -o batch -j 4 --no-pictures", status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("Ligne coup\xC3\xA9" "e \xC3\xA0 la fin de palvenor.csv mise de c\xC3\xB4t\xC3\xA9 dans "
                     "palvenor-lignes-coupees.csv"), std::string::npos) << out;
  ExpectSameRows(RowsOf(batch), expected);
  EXPECT_EQ(ReadFileBytes(batch / "palvenor-lignes-coupees.csv"), table.substr(table.rfind("\r\n") + 2) + "\r\n");
}

// A file name of 250 characters: its converted file gets a shorter name, and its object a row;
// the object's name with "&" is in the table as it is, and escaped once on the results page.
TEST_F(AlcdefBatchFaults, AVeryLongFileNameIsShortened) {
  const fs::path in = dir_ / "long";
  fs::create_directories(in);
  std::ofstream(in / (std::string(246, 'x') + ".txt"), std::ios::binary) << SyntheticAlcdef(0, 0.31, false, "Tom & Jerry");
  int status = -1;
  const std::string out = Batch(dir_, "long -o batch --no-pictures", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir_ / "batch/alcdef" / (std::string(60, 'x') + ".obs")));
  EXPECT_EQ(Lines(ReadFileBytes(dir_ / "batch/palvenor.csv")).size(), 2u);
  EXPECT_NE(ReadFileBytes(dir_ / "batch/palvenor.csv").find(",Tom & Jerry,"), std::string::npos);
  const std::string page = ReadFileBytes(dir_ / "batch/resultats.html");
  EXPECT_NE(page.find(">Tom &amp; Jerry</td>"), std::string::npos) << page;
  EXPECT_EQ(page.find("&amp;amp;"), std::string::npos);
}

// The lock record of batch.lock: a batch of another machine holds the folder (refused, named);
// one of this machine that has ended does not.
TEST_F(AlcdefBatchFaults, TheLockRecordRefusesABatchOfAnotherMachine) {
  const Rows& expected = Expected("small");
  int status = -1;
  std::string out = Batch(dir_, "small -o batch -j 4 --no-pictures", status);
  ASSERT_EQ(status, 1) << out;
  EXPECT_EQ(ReadFileBytes(dir_ / "batch/batch.lock"), "");  // the batch that ended took its record out
  std::ofstream(dir_ / "batch/batch.lock") << "autre-machine 4242\n";
  out = Batch(dir_, "--resume -o batch --no-pictures", status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("est occup\xC3\xA9"), std::string::npos) << out;
  EXPECT_NE(out.find("le lot 4242 de la machine autre-machine"), std::string::npos) << out;
  std::string host;
  RunCommand("uname -n", host);
  std::ofstream(dir_ / "batch/batch.lock") << host.substr(0, host.find('\n')) << " 999999999\n";
  out = Batch(dir_, "--resume -o batch --no-pictures", status);
  EXPECT_EQ(status, 1) << out;
  ExpectSameRows(RowsOf(dir_ / "batch"), expected);
}
