// palvenor on a small observation file: the object list and the prepared object's summary, as
// they reach the console (UTF-8), byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Three objects; the second has every line that shows in the summary. The file is CP437
// ("\x8A" is e grave, "\x82" e acute); the measurement lines use the three date forms.
const char kObservationFile[] =
    "PUB 1 Bulletin des observateurs\n"
    "NOM 1999 JM8\n"
    "FIS jm8\n"
    " 1 1 2451000.5000000  14.000 0.010  0.000\n"
    "NOM 2000 AB12\n"
    "ANO (12345) Test\n"
    "FIS ab12\n"
    "ASC 12.0000\n"
    "DEC 0\n"
    "DER 0\n"
    "REM Tr\x8As rapide !\n"
    "BIS 0\n"
    "H0Z\n"
    "EPO 20010315.5\n"
    "PER 5.5h\n"
    "MES H\x82l\x8Ane\n"
    " 1 7 2451984.9000000T 14.500 0.010  0.000\n"
    " 1 3 20010316.250000  14.600 0.020  0.100\n"
    " 1 7 20010316:120000x 14.700 0.000  0.000\n"
    "NOM Eros\n"
    " 1 1 2451000.5000000  11.000 0.010  0.000\n";

// The list of the three objects and the summary of the second (the times are 2451984.75, about
// 2451984.906 after the light time of an object opposite to the Sun, and 2451985.0 at noon, which
// is dated by the following midnight).
const char kExpectedReport[] =
    "  1 1999 JM8               2 2000 AB12              3 Eros\n"
    "\n"
    "\n"
    "Bébête: (12345) Test\n"
    "Alias: 2000 AB12\n"
    "Entrée: 2\n"
    "Sorties: ab12\n"
    "Remarque: Très rapide !\n"
    "Degré de recherche: 1\n"
    "Harmonique 0: nulle\n"
    "Degré d'amélioration: 2\n"
    "Nombre d'observations: 3/768\n"
    "Nombre d'observateurs: 1\n"
    "Nombre de paquets cohérents: 2\n"
    "Bisecteur: 0.00\n"
    "Epoque: 2001-03-15.50000\n"
    "Intervalle: 2001-03-16 à 2001-03-17\n"
    "Période nominale: 0.22917\n";

struct RunResult {
  std::string output;
  int exitCode = -1;
};

// Runs palvenor in `directory` with `arguments` and no console input.
RunResult RunProgram(const std::filesystem::path& directory, const std::string& arguments) {
  const std::string command = "cd '" + directory.string() + "' && '" PROGRAM_PATH "' " +
                              arguments + " </dev/null 2>/dev/null";
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

std::filesystem::path MakeRunDirectory() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "palvenor-preparation-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

TEST(PreparationEndToEnd, ObjectListAndSummary) {
  const std::filesystem::path directory = MakeRunDirectory();
  ASSERT_FALSE(directory.empty());
  {
    std::ofstream file(directory / "palvenor.obs", std::ios::binary);
    file << kObservationFile;
  }
  const RunResult run = RunProgram(directory, "ab12");
  std::filesystem::remove_all(directory);
  EXPECT_EQ(run.exitCode, 1);  // three measurements are too few for the fit: no result
  // The summary is the first part of the report; the later steps of the run follow it.
  ASSERT_GE(run.output.size(), sizeof kExpectedReport - 1) << run.output;
  EXPECT_EQ(run.output.substr(0, sizeof kExpectedReport - 1), kExpectedReport);
}

TEST(PreparationEndToEnd, NoSummaryWithoutASelector) {
  const std::filesystem::path directory = MakeRunDirectory();
  ASSERT_FALSE(directory.empty());
  {
    std::ofstream file(directory / "palvenor.obs", std::ios::binary);
    file << kObservationFile;
  }
  const RunResult run = RunProgram(directory, "");
  std::filesystem::remove_all(directory);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.find("Bébête"), std::string::npos);
  EXPECT_EQ(run.output.find("Période nominale"), std::string::npos);
}
