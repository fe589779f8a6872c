// The built palvenor on the example observation file as a user meets it: a redirected report
// whose questions and answers stand on lines of their own, the same run on a terminal (a
// pseudo-terminal) unchanged, a missing observation file named, the usage of the help switches,
// and a scan curve that stays inside the frame of its plot.
#include <gtest/gtest.h>

#include "test_files.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kExample = std::string(SOURCE_DIR) + "/examples/palvenor.obs";

RedirectedRun RunRedirected(const fs::path& dir, const std::string& arguments) {
  return ::RunRedirected(dir, PROGRAM_PATH, arguments);
}

// The program in `dir` on a pseudo-terminal (standard input, output and error), everything it
// writes; carriage returns that the terminal adds before line ends are removed.
RedirectedRun RunOnTerminal(const fs::path& dir, const std::vector<std::string>& arguments) {
  RedirectedRun run;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::setsid();
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (slave > 2) ::close(slave);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(PROGRAM_PATH)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PROGRAM_PATH, argv.data());
    ::_exit(127);
  }
  ::close(slave);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended and closed the terminal
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string text;
  for (std::size_t i = 0; i < run.output.size(); ++i) {
    if (run.output[i] == '\r' && i + 1 < run.output.size() && run.output[i + 1] == '\n') continue;
    text += run.output[i];
  }
  run.output = text;
  return run;
}

class Report : public testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDirectory("palvenor_report_"); }
  void TearDown() override { fs::remove_all(dir_); }
  void CopyExample() { fs::copy_file(kExample, dir_ / "palvenor.obs"); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }
  fs::path dir_;
};

TEST_F(Report, RedirectedQuestionsAndAnswersStandOnLinesOfTheirOwn) {
  CopyExample();
  // 433 Eros has a period in the file (5.27 h): no scan, the period is shown and optimised.
  const RedirectedRun run = RunRedirected(dir_, "2 /AUTO");
  ASSERT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  EXPECT_NE(out.find("\nRechercher la p\xC3\xA9riode ?: N\nP\xC3\xA9riode estim\xC3\xA9" "e: 0.21958\n"
                     "Optimiser la p\xC3\xA9riode ?: \n433 Eros\nE="),
            std::string::npos)
      << out;
  // No line end was written ahead of the report.
  EXPECT_EQ(out.substr(0, 6), "  1 16");
  // Every question begins its line.
  for (const char* question : {"Rechercher la p\xC3\xA9riode ?: ", "Optimiser la p\xC3\xA9riode ?: "}) {
    const std::size_t at = out.find(question);
    ASSERT_NE(at, std::string::npos) << question;
    EXPECT_EQ(out[at - 1], '\n') << question;
  }
}

TEST_F(Report, TerminalRunKeepsTheScreenLayout) {
  CopyExample();
  const RedirectedRun run = RunOnTerminal(dir_, {"2", "/AUTO"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string& out = run.output;
  // The screen is cleared and the cursor placed; the questions follow one another as on the
  // screen, without extra line ends.
  EXPECT_EQ(out.substr(0, 7), "\x1b[2J\x1b[H");
  EXPECT_NE(out.find("P\xC3\xA9riode estim\xC3\xA9" "e: 0.21958Optimiser la p\xC3\xA9riode ?: \x1b[2J\x1b[H433 Eros\n"),
            std::string::npos)
      << out.substr(0, 3000);
  // Every iteration of the fit overwrites the display from screen line 2.
  std::size_t displays = 0;
  for (std::size_t at = out.find("\x1b[2;1HE="); at != std::string::npos; at = out.find("\x1b[2;1HE=", at + 1)) {
    ++displays;
  }
  EXPECT_GT(displays, 16u);
}

// The progress reports of trials, each ending with a carriage return, after "Tnbr: ".
std::vector<std::string> ProgressReports(const std::string& output, long& steps) {
  std::vector<std::string> reports;
  const std::size_t tnbr = output.find("Tnbr: ");
  if (tnbr == std::string::npos) return reports;
  steps = std::stol(output.substr(tnbr + 6));
  std::size_t start = output.find('\n', tnbr) + 1;
  for (std::size_t at = output.find('\r', start); at != std::string::npos; at = output.find('\r', at + 1)) {
    reports.push_back(output.substr(start, at - start));
    start = at + 1;
  }
  return reports;
}

TEST_F(Report, TerminalScanProgressOverwritesItself) {
  CopyExample();
  const RedirectedRun run = RunOnTerminal(dir_, {"1", "/AUTO"});
  ASSERT_EQ(run.exitCode, 0);
  // The progress is written at most ten times a second, on a trial that is a multiple of 16,
  // and always for the first and the last trial; each report overwrites the one before.
  long steps = 0;
  const std::vector<std::string> reports = ProgressReports(run.output, steps);
  ASSERT_GE(reports.size(), 2u) << run.output.substr(0, 3000);
  EXPECT_LE(reports.size(), static_cast<std::size_t>(steps / 16 + 2));
  EXPECT_EQ(reports.front().substr(0, 17), "    0  0.02000000");
  const std::string last = std::to_string(steps) + "  3.00000000";
  EXPECT_EQ(reports.back().substr(0, last.size()), last);
  for (const std::string& report : reports) {
    EXPECT_EQ(report.find('\n'), std::string::npos) << report;
    // The trial number fills at least five columns and grows past them beyond 99999 trials.
    const long m = std::stol(report);
    EXPECT_TRUE(m % 16 == 0 || m == steps) << report;
  }
}

// The example file with one date ten years off scans 65 million trials: on a terminal its
// progress stays small, a few reports a second.
TEST_F(Report, TerminalLongScanWritesLittle) {
  std::string example = ReadFileBytes(kExample);
  const std::size_t at = example.find(" 1 1 20261201.");
  ASSERT_NE(at, std::string::npos);
  example.replace(at + 5, 4, "2016");
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << example;
  const RedirectedRun run = RunOnTerminal(dir_, {"1", "/AUTO"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_LT(run.output.size(), 2u * 1024 * 1024);
  long steps = 0;
  const std::vector<std::string> reports = ProgressReports(run.output, steps);
  EXPECT_EQ(steps, 65496961);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.back().substr(0, 20), "65496961  3.00000000");
}

TEST_F(Report, RedirectedScanKeepsTheLastProgressOnly) {
  CopyExample();
  const RedirectedRun run = RunRedirected(dir_, "1 /AUTO");
  ASSERT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  const std::size_t tnbr = out.find("\nTnbr: ");
  ASSERT_NE(tnbr, std::string::npos);
  const std::size_t end = out.find('\n', tnbr + 1);
  const std::string steps = out.substr(tnbr + 7, end - tnbr - 7);
  // The next line is the progress of the last trial (number, period 3 days, ...), then the
  // empty line before the periods.
  const std::size_t next = out.find('\n', end + 1);
  const std::string progress = out.substr(end + 1, next - end - 1);
  EXPECT_EQ(progress.substr(0, steps.size() + 12), steps + "  3.00000000") << progress;
  EXPECT_EQ(progress.find('\r'), std::string::npos);
  const std::string periods = "\n\nP\xC3\xA9riode nominale: ";
  EXPECT_EQ(out.substr(next, periods.size()), periods);
  EXPECT_LT(out.size(), 5000u);
}

// Every text of the form digits-digits-digits in `text` is a date YYYY-MM-DD, with a month
// and a day that a calendar has; the first one that is not, or the empty text.
std::string FirstBrokenDate(const std::string& text) {
  static const std::regex kDateLike("-?[0-9]+-[0-9]+-[0-9]+");
  static const std::regex kDate("[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kDateLike); it != std::sregex_iterator(); ++it) {
    if (!std::regex_match(it->str(), kDate)) return it->str();
  }
  return {};
}

// The example's 433 Eros with an epoch and a measurement whose dates no calendar has: both lines
// are named and ignored, and every date of the report and of the files is a date.
TEST_F(Report, ImpossibleDatesAreRefusedAndNoDateIsBroken) {
  std::string example = ReadFileBytes(kExample);
  const std::string after = "PER 5.27h\r\n";
  const std::size_t at = example.find(after);
  ASSERT_NE(at, std::string::npos);
  const std::string year1 = " 1 1 00010315.50000 T 12.079 0.015  0.000";
  example.insert(at + after.size(), "EPO 99999999\r\n" + year1 + "\r\n");
  std::ofstream(dir_ / "palvenor.obs", std::ios::binary) << example;
  const RedirectedRun run = RunRedirected(dir_, "2 /AUTO /HTML");
  ASSERT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  const std::string refused = "Date impossible, ligne ignor\xC3\xA9" "e: ";
  EXPECT_NE(out.find("\n" + refused + "EPO 99999999\n" + refused + year1 + "\n\nB\xC3\xA9" "b\xC3\xAA" "te: 433 Eros\n"),
            std::string::npos)
      << out.substr(0, 2000);
  // As without the two lines: the same measurements and span.
  EXPECT_NE(out.find("\nNombre d'observations: 271/768\n"), std::string::npos) << out.substr(0, 2000);
  EXPECT_NE(out.find("\nIntervalle: 2026-12-06 \xC3\xA0 2026-12-21\n"), std::string::npos) << out.substr(0, 2000);
  EXPECT_EQ(FirstBrokenDate(out), "") << out;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".hpg" && extension.substr(0, 3) != ".ht") continue;
    ++files;
    EXPECT_EQ(FirstBrokenDate(ReadFileBytes(entry.path())), "") << entry.path();
  }
  EXPECT_GT(files, 4u);
}

TEST_F(Report, MissingObservationFileIsNamed) {
  for (const std::string& arguments : {std::string(), std::string("2 /AUTO"), std::string("/FICH=autre.obs 1")}) {
    SCOPED_TRACE(arguments);
    const RedirectedRun run = RunRedirected(dir_, arguments);
    EXPECT_EQ(run.exitCode, 2);  // a file not read
    const std::string name = arguments.find("autre") == std::string::npos ? "palvenor.obs" : "autre.obs";
    EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1),
              "Fichier d'observations introuvable: " + name + "\n");
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(Report, ConversionRunWithoutObjectDoesNotAskForTheFile) {
  std::ofstream(dir_ / "mesures.txt", std::ios::binary) << "2452000.5 14.321 0.012\n";
  RedirectedRun run = RunRedirected(dir_, "/FORM=DVI,mesures.txt,sortie.obs");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.find("introuvable"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFileBytes(dir_ / "sortie.obs"), " 1 1 20010401.00000 T 14.321 0.012\r\n");
  // With an object to analyse the missing file is named.
  run = RunRedirected(dir_, "/FORM=DVI,mesures.txt,sortie.obs 1");
  EXPECT_NE(run.output.find("Fichier d'observations introuvable: palvenor.obs\n"), std::string::npos);
}

TEST_F(Report, HelpSwitchesShowTheUsage) {
  CopyExample();
  // As typed in a shell; the usage ends the run wherever it stands.
  for (const char* form : {"'/?'", "-h", "--help", "-H", "2 /auto --HELP"}) {
    SCOPED_TRACE(form);
    const RedirectedRun run = RunRedirected(dir_, form);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.substr(0, 27), "palvenor [objet] [options]\n");
    for (const char* word : {"\n  /AUTO ", "\n  /FICH=nom ", "\n  /HTML ", "\n  /FINI ", "\n  /FORM=",
                             "\n  /GIF, /PNG, /SVG "}) {
      EXPECT_NE(run.output.find(word), std::string::npos) << word;
    }
    // Nothing is read or analysed: no object list, no credits, no file.
    EXPECT_EQ(run.output.find("Geographos"), std::string::npos);
    EXPECT_EQ(run.output.find("courbes de lumi"), std::string::npos);
    EXPECT_EQ(Files(), std::vector<std::string>{"palvenor.obs"});
  }
}

// The points of the trial curve of a scan plot: the coordinates after "DI0,-1;" up to ";PU"
// of the period axis.
std::vector<std::pair<long, long>> ScanCurve(const std::string& plot) {
  std::vector<std::pair<long, long>> points;
  const std::size_t start = plot.find("DI0,-1;PU");
  if (start == std::string::npos) return points;
  const std::size_t end = plot.find(";PU500,1000;", start);
  std::string numbers = plot.substr(start + 9, end - start - 9);
  for (char& c : numbers) {
    if (c == ',' || c == ';' || (c >= 'A' && c <= 'Z')) c = ' ';
  }
  std::istringstream in(numbers);
  long x = 0, y = 0;
  while (in >> x >> y) points.emplace_back(x, y);
  return points;
}

TEST_F(Report, ScanCurveStaysInItsFrame) {
  CopyExample();
  const RedirectedRun run = RunRedirected(dir_, "1 /AUTO");
  ASSERT_EQ(run.exitCode, 0);
  const auto points = ScanCurve(ReadFileBytes(dir_ / "rgeograz.hpg"));
  ASSERT_GT(points.size(), 10000u);
  long highest = 0, atTop = 0;
  for (const auto& [x, y] : points) {
    EXPECT_GE(x, 500);
    EXPECT_LE(x, 10500);
    highest = std::max(highest, y);
    if (y == 6500) ++atTop;
  }
  EXPECT_EQ(highest, 6500);
  // Geographos has trials far above a scatter of 10: they are drawn at the top of the axis.
  EXPECT_GT(atTop, 100);
}

}  // namespace
