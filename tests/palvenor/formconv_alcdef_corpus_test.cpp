// /ALCDEF= on the real ALCDEF files of the corpus: the built palvenor converts each file in a
// temporary directory and analyses the result in the automatic mode; the observation reader
// and the preparation read the converted file back.
#include <gtest/gtest.h>

#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "formconv_scratch.h"
#include "hp2xx_comparison.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

int CountOf(const std::string& text, const std::regex& pattern) {
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                                        std::sregex_iterator()));
}

// The number caught by the group of `pattern` in the import's console line, 0 when it is not
// there.
int Caught(const std::string& line, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(line, match, std::regex(pattern))) return 0;
  return std::stoi(match[1]);
}

// The summary that the preparation prints for object 1 of an observation file.
std::string Summary(const std::string& observationBytes) {
  ResetRunRecords();
  ResetPreparationRecords();
  CreateObservationStore(observationStore);
  runOptions.selectedNumber = 1;
  ConsoleCaptureBegin();
  ReadObservationText(observationBytes);
  PrepareObservations();
  const std::string summary = ConsoleCaptureEnd();
  ReleaseObservationStore(observationStore);
  return summary;
}

// The output of a command (its standard output and error).
std::string CommandOutput(const std::string& command) {
  std::string output;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// The pictures the run drew as it went (/PNG /PDF): each plot's PNG draws the strokes hp2xx
// draws of its plot file (tests/palvenor/compare_with_hp2xx.py: labels left out, same frame,
// within 128 grey levels of a pixel's 5 x 5 neighbours and 5 % of ink), and its PDF opens in a
// PDF reader. Skipped where hp2xx, rsvg-convert, Pillow or pdfinfo are missing.
void ExpectPicturesOfEveryPlot(const std::filesystem::path& dir) {
  if (std::system("command -v hp2xx rsvg-convert pdfinfo >/dev/null && /usr/bin/python3 -c 'import PIL'") != 0)
    return;
  int plots = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".hpg") continue;
    ++plots;
    const std::string pdf = (dir / entry.path().stem()).string() + ".pdf";
    EXPECT_NE(CommandOutput("pdfinfo " + pdf).find("\nPages:           1\n"), std::string::npos) << pdf;
    EXPECT_TRUE(std::filesystem::exists(dir / (entry.path().stem().string() + ".png")));
  }
  const std::string output =
      CommandOutput("/usr/bin/python3 " SOURCE_DIR "/tests/palvenor/compare_with_hp2xx.py " PROGRAM_PATH " '" +
                    dir.string() + "' '" + (dir / "hp2xx").string() + "' 2");
  const int compared = ExpectTheStrokesOfHp2xx(output);
  EXPECT_EQ(compared, plots) << output;
}

// Every file: the console line of the import accounts for every DATA line of the file (points
// kept, and every count of lines and points left out); the reader stores every measurement
// line written (no more than 768), tells every session apart (no more than 15) and every
// observer written.
// The object is then analysed in the automatic mode to the end: the scan, the fit, the plots,
// and no undefined number. The period found is printed for the record.
TEST(AlcdefCorpus, EveryFileConvertsAndIsAnalysedInTheAutomaticMode) {
  SKIP_WITHOUT_CORPUS();
  const std::filesystem::path corpus = std::filesystem::path(CORPUS_DIR) / "alcdef";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const std::filesystem::path dir = MakeScratchDirectory();
    const std::string convert = "cd '" + dir.string() + "' && '" PROGRAM_PATH "' '/ALCDEF=" +
                                entry.path().string() + ",out.obs' > console.txt";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    const std::string analyse = "cd '" + dir.string() + "' && '" PROGRAM_PATH
                                "' /FICH=out.obs 1 /AUTO /PNG /PDF < /dev/null > report.txt";
    // A file whose data decide no period ends without result (status 1), and says why.
    const int status = std::system(analyse.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1) << WEXITSTATUS(status);

    const std::string console = ReadWholeFile(dir / "console.txt");
    ASSERT_EQ(console.rfind("-> (", 0), 0u) << console;
    const std::size_t start = console.find('\n') + 1;
    const std::string line = console.substr(start, console.find('\n', start) - start);
    const std::string output = ReadWholeFile(dir / "out.obs");
    const int points = CountOf(ReadWholeFile(entry.path()), std::regex("(^|\n)DATA="));
    const int written = CountOf(output, std::regex("\n[ 0-9]{4} +[0-9]{8}\\.[0-9]{5}"));
    const int sessions = CountOf(output, std::regex("\nMES "));
    // The console shows UTF-8.
    EXPECT_EQ(Caught(line, "(\\d+) lignes? DATA hors bloc") +
                  Caught(line, "(\\d+) lignes? DATA illisibles?") +
                  Caught(line, "(\\d+) mesures? hors format") +
                  Caught(line, "(\\d+) mesures? hors des jours juliens") +
                  Caught(line, "(\\d+) mesures? r\xC3\xA9p\xC3\xA9t\xC3\xA9") +
                  Caught(line, "discordantes \\((\\d+) mesures?\\)") +
                  Caught(line, "trop courtes? \\((\\d+) mesures?\\)") +
                  Caught(line, "au-del\xC3\xA0 de 15 \\((\\d+) mesures?\\)") +
                  Caught(line, "sessions?, (\\d+) mesures?"),
              points)
        << line;
    // Every error written carries the import's floor: none reads 0.000.
    EXPECT_EQ(CountOf(output, std::regex("\n[ 0-9]{4} +[0-9]{8}\\.[0-9]{5} . +-?[0-9.]+ +0\\.00[0-9]\r")), 0);
    EXPECT_LE(written, kStoreCapacity);
    EXPECT_LE(sessions, kMaxPackets);
    std::set<std::string> observers;
    std::smatch match;
    for (auto it = output.cbegin();
         std::regex_search(it, output.cend(), match, std::regex("\nMES ([^\r]*)"));
         it = match.suffix().first) {
      observers.insert(match[1]);
    }
    const std::string summary = Summary(output);
    EXPECT_NE(summary.find("Nombre d'observations: " + std::to_string(written) + "/768\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Nombre d'observateurs: " + std::to_string(observers.size())),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Nombre de paquets coh\x82rents: " + std::to_string(sessions) + "\n"),
              std::string::npos)
        << summary;

    const std::string report = ReadWholeFile(dir / "report.txt");
    EXPECT_FALSE(std::regex_search(report, std::regex("\\b(nan|inf)\\b", std::regex::icase)));
    ExpectPicturesOfEveryPlot(dir);
    if (WEXITSTATUS(status) == 1) {
      EXPECT_NE(report.find("Pas de r\xC3\xA9sultat"), std::string::npos) << report;
      std::printf("%s: %s; no result\n", entry.path().filename().string().c_str(), line.c_str());
      std::filesystem::remove_all(dir);
      continue;
    }
    const std::size_t found = report.rfind("\nT=");
    ASSERT_NE(found, std::string::npos) << report;
    const double period = std::atof(report.c_str() + found + 3);
    EXPECT_GT(period, 0.02);
    EXPECT_LT(period, 6.0);
    EXPECT_FALSE(std::regex_search(report, std::regex("\\b(nan|inf)\\b", std::regex::icase)));
    const std::string stem = output.substr(output.find("FIS ") + 4, 6);
    EXPECT_TRUE(std::filesystem::exists(dir / ("r" + stem + "a.hpg"))) << stem;
    EXPECT_TRUE(std::filesystem::exists(dir / ("r" + stem + "z.hpg"))) << stem;
    std::printf("%s: %s; period %.8f d%s\n", entry.path().filename().string().c_str(),
                line.c_str(), period,
                report.find("p\xC3\xA9riode doubl\xC3\xA9" "e") != std::string::npos
                    ? " (doubled)" : "");
    std::filesystem::remove_all(dir);
  }
  EXPECT_GE(files, 1);
}

}  // namespace
