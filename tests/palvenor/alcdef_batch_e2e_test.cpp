// tools/alcdef-batch on a folder of ALCDEF files (the corpus files and a few synthetic ones):
// its catalogue, results table and scripts hold the rows that the same conversions and runs
// made one after the other leave, in the same order (by file, then object, whatever the order in
// which the parallel runs ended), the objects without result are listed with their status, and
// a batch stopped or killed in any way and taken up again with --resume completes without a row
// lost or twice.
#include "alcdef_batch_support.h"


TEST_F(AlcdefBatch, GivesTheRowsOfSequentialRunsAndListsTheObjectsWithoutResult) {
  Rows expected_ = Expected("in");
  ASSERT_GE(expected_.of["csv"].size(), 3u);
  int status = -1;
  const std::string out = Batch(dir_, "in -o batch -j 4", status);
  EXPECT_EQ(status, 1) << out;  // the flat object has no result
  ExpectSameRows(RowsOf(dir_ / "batch"), expected_);
  EXPECT_NE(out.find(" objets sur "), std::string::npos) << out;
  EXPECT_NE(out.find("alcdef/plat.obs 1 (" + (fs::canonical(dir_ / "in") / "plat.txt").string() + "): statut 1, reports/plat-1.log\n"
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
  std::vector<std::string> jobs;
  std::size_t ended = 0;
  // On a quick machine the last run may end between the second run's end and the kill: then
  // nothing was cut short, and the batch starts again in an empty folder (ten times at most).
  for (int attempt = 0; attempt < 10; ++attempt) {
    fs::remove_all(batch);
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
    jobs = Lines(ReadFileBytes(batch / "jobs.txt"));
    ended = Lines(ReadFileBytes(batch / "joblog")).size() - 1;
    if (ended < jobs.size()) break;
    // The killed batch's runs may still hold the folder: wait until they have ended.
    int ignored = 0, refusals = 0;
    ResumeOnceFree(dir_, "-o batch -j 2", ignored, refusals);
  }
  ASSERT_LT(ended, jobs.size()) << "the kill came after the last run, ten times";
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
    EXPECT_NE(out.find("est occup\xC3\xA9 par un autre lot"), std::string::npos) << out;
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
       "est celui o\xC3\xB9 le lot \xC3\xA9" "crit"},
      {"the input folder is the batch's folder", {{"in/a.txt", object}}, batch + "in -o in",
       "est celui o\xC3\xB9 le lot \xC3\xA9" "crit"},
      {"an older catalogue's fragments", {{"in/a.txt", object}, {"out/palvenor.ht3", "old\n"}},
       batch + "in -o out", "contient d\xC3\xA9j\xC3\xA0 un lot ou un catalogue (palvenor.ht3)"},
      {"one object in two files", {{"in/a.txt", object}, {"in/b.txt", object}}, batch + "in -o out",
       "objets d'une m\xC3\xAAme racine \"000433\" (ils partageraient leurs fichiers): alcdef/a.obs 1, alcdef/b.obs 1"},
      {"object 1000001 beside Ceres",
       {{"in/a.txt", SyntheticAlcdef(1, 0.3, false) + SyntheticAlcdef(1000001, 0.25, false)}},
       batch + "in -o out", "objets d'une m\xC3\xAAme racine \"000001\""},
      {"no program", {{"in/a.txt", object}},
       "PALVENOR=/nowhere/palvenor '" SOURCE_DIR "/tools/alcdef-batch' in -o out", "pas de programme en /nowhere/palvenor"},
      {"an output folder that cannot be made", {{"in/a.txt", object}}, batch + "in -o in/a.txt/out",
       "impossible de cr\xC3\xA9" "er le dossier in/a.txt/out"},
      {"a resume where no batch is", {{"out/notes", "x\n"}}, batch + "--resume -o out", "ne contient aucun lot \xC3\xA0 continuer"},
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
      EXPECT_NE(out.find("/in/folder est un dossier: ses fichiers ne sont pas lus"), std::string::npos) << out;
      EXPECT_NE(out.find("/in/vide.txt: statut 1, reports/vide.conversion.log\n"
                         "      Aucun bloc ALCDEF dans vide.txt"),
                std::string::npos)
          << out;
      ExpectSameRows(RowsOf(project / "out"), expected, false);  // ".txt" comes before "a.txt"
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
