// /ALCDEF= on the real ALCDEF files of the corpus: the built palvenor converts each file in a
// temporary directory, and the observation reader and the preparation read the result back.
// The summary lines must show as many measurements (up to the store's 768), observers
// (distinct OBSERVERS texts) and coherent packets (blocks of the stored points, up to 15) as the
// ALCDEF file holds, counted here directly from its lines. The object with the fewest blocks is
// then analysed in the automatic mode.
#include <gtest/gtest.h>

#include "corpus.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "formconv_scratch.h"
#include "palvenor/run/console.h"
#include "palvenor/run/observation_reader.h"
#include "palvenor/run/preparation.h"
#include "palvenor/run/records.h"

namespace {

struct Census {
  int points = 0;
  int blocks = 0;
  int storedBlocks = 0;  // blocks with a point among the 768 that the store keeps
  std::set<std::string> observers;
};

std::string WithoutBlanks(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

Census CountAlcdef(const std::string& text) {
  Census census;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("DATA=", 0) == 0 && ++census.points <= kStoreCapacity) {
      census.storedBlocks = census.blocks;
    }
    if (line == "STARTMETADATA") ++census.blocks;
    if (line.rfind("OBSERVERS=", 0) == 0) census.observers.insert(WithoutBlanks(line.substr(10)));
  }
  return census;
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

TEST(AlcdefCorpus, EveryFileConvertsAndReadsBack) {
  SKIP_WITHOUT_CORPUS();
  const std::filesystem::path corpus = std::filesystem::path(CORPUS_DIR) / "alcdef";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const std::filesystem::path dir = MakeScratchDirectory();
    const std::string command = "cd '" + dir.string() + "' && '" PROGRAM_PATH "' '/ALCDEF=" +
                                entry.path().string() + ",out.obs' > console.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(dir / "console.txt").rfind("-> (", 0), 0u);

    const Census census = CountAlcdef(ReadWholeFile(entry.path()));
    const std::string summary = Summary(ReadWholeFile(dir / "out.obs"));
    const std::string points = std::to_string(std::min(census.points, kStoreCapacity));
    EXPECT_NE(summary.find("Nombre d'observations: " + points + "/768\n"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Nombre d'observateurs: " + std::to_string(census.observers.size())),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Nombre de paquets coh\x82rents: " +
                           std::to_string(std::min(census.storedBlocks, kMaxPackets)) + "\n"),
              std::string::npos)
        << summary;
    std::filesystem::remove_all(dir);
  }
  EXPECT_EQ(files, 5);
}

}  // namespace

namespace {

// The object with the fewest blocks, (999) Zachia (4 sessions), converted and then analysed in
// the automatic mode: the scan runs (no PER line), the fit follows, and the run ends normally.
TEST(AlcdefCorpus, AutomaticModeOnTheConvertedFile) {
  SKIP_WITHOUT_CORPUS();
  const std::filesystem::path dir = MakeScratchDirectory();
  const std::string input = std::string(CORPUS_DIR) + "/alcdef/ALCDEF_999_Zachia.txt";
  const std::string command = "cd '" + dir.string() + "' && '" PROGRAM_PATH "' '/ALCDEF=" +
                              input + ",zachia.obs' > convert.txt && '" PROGRAM_PATH
                              "' /FICH=zachia.obs 1 /AUTO < /dev/null > report.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string report = ReadWholeFile(dir / "report.txt");
  const std::size_t found = report.find("P\xC3\xA9riode trouv\xC3\xA9" "e:  ");
  ASSERT_NE(found, std::string::npos) << report;
  const double period = std::atof(report.c_str() + found + std::strlen("Période trouvée:  "));
  EXPECT_GT(period, 0.02);
  EXPECT_LT(period, 3.0);
  EXPECT_FALSE(std::regex_search(report, std::regex("\\b(nan|inf)\\b", std::regex::icase)));
  EXPECT_TRUE(std::filesystem::exists(dir / "r000999z.hpg"));
  std::filesystem::remove_all(dir);
}

}  // namespace
