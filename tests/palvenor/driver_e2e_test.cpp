// The built palvenor in a temporary directory: its console output, byte for byte, and its exit
// code, for the runs that end before the analysis.
#include <gtest/gtest.h>

#include "test_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The closing credits block, in UTF-8 as the console shows it.
const std::string kCredits =
    "\npalvenor - courbes de lumi\xC3\xA8re des petites plan\xC3\xA8tes\n"
    "s\xC3\xA9rie de Fourier ajust\xC3\xA9" "e par moindres carr\xC3\xA9s pond\xC3\xA9r\xC3\xA9s\n";

struct ProgramRun {
  std::string output;
  int exitCode;
};

class DriverRun : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = ScratchDirectory("palvenor_driver_");
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(directory_ / name, std::ios::binary) << bytes;
  }

  // Runs palvenor in the directory with no input on standard input.
  ProgramRun RunProgram(const std::string& arguments) {
    const std::string command = "cd '" + directory_.string() + "' && '" PROGRAM_PATH "' " +
                                arguments + " </dev/null";
    ProgramRun run{{}, -1};
    run.exitCode = RunCommand(command, run.output);
    return run;
  }

  std::filesystem::path directory_;
};

// Two objects, the second with an accent, in CP437 with DOS line ends.
const std::string kObservations =
    "; petit fichier d'essai\r\n"
    "PUB 1 Bulletin\r\n"
    "NOM 433 Eros\r\n"
    "PER 0.2194\r\n"
    " 1 1 2451984.50000  T 11.200 0.010\r\n"
    "NOM 1 C\x82r\x8As\r\n"
    " 1 1 2451984.60000  T  9.100 0.020\r\n";

const std::string kObjectList =
    "  1 433 Eros" + std::string(13, ' ') + "  2 1 C\xC3\xA9r\xC3\xA8s" + std::string(14, ' ') +
    "\n";

}  // namespace

TEST_F(DriverRun, WithoutArgumentsListsTheObjects) {
  WriteFile("palvenor.obs", kObservations);
  const ProgramRun run = RunProgram("");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kObjectList + kCredits);
}

TEST_F(DriverRun, MeasurementsAheadOfTheFirstObjectAreNotAnalysedWithoutSelector) {
  WriteFile("palvenor.obs", " 1 1 2451984.40000  T 11.000 0.010\n" + kObservations);
  EXPECT_EQ(RunProgram("").output, kObjectList + kCredits);
}

TEST_F(DriverRun, FileNameCaseDoesNotMatter) {
  WriteFile("PALVENOR.OBS", kObservations);
  EXPECT_EQ(RunProgram("").output, kObjectList + kCredits);
}

TEST_F(DriverRun, SelectorMatchingNoObject) {
  WriteFile("palvenor.obs", kObservations);
  const ProgramRun run = RunProgram("vesta /AUTO");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "Objet introuvable: vesta\n" + kObjectList + kCredits);
}

TEST_F(DriverRun, NamedObservationFile) {
  WriteFile("autre.obs", "NOM 21 Lut\x82" "ce\n");
  const ProgramRun run = RunProgram("/fich=autre.obs");
  EXPECT_EQ(run.output, "  1 21 Lut\xC3\xA9" "ce" + std::string(12, ' ') + "\n" + kCredits);
  // A missing file is named; nothing else is listed or written.
  EXPECT_EQ(RunProgram("/FICH=absent.obs").output,
            "Fichier d'observations introuvable: absent.obs\n" + kCredits);
}

TEST_F(DriverRun, FiniReadsNothing) {
  WriteFile("palvenor.obs", kObservations);
  const ProgramRun run = RunProgram("eros /FINI");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
}

TEST_F(DriverRun, FormUsage) {
  const ProgramRun run = RunProgram("/FORM=DVI");
  EXPECT_EQ(run.exitCode, 2);  // a usage error
  EXPECT_EQ(run.output,
            "/FORM=form,fentr\xC3\xA9" "e,fsortie\nform=DVI xDVI xxDVI DVRRRR aJMAhmsVRRRRR\n");
}

TEST_F(DriverRun, TooManyPublications) {
  WriteFile("palvenor.obs", "PUB 1 a\nPUB 2 b\nPUB 3 c\nPUB 4 d\nPUB 5 e\nNOM Eros\n");
  const ProgramRun run = RunProgram("eros");
  EXPECT_EQ(run.exitCode, 2);  // the file cannot be read as a whole
  EXPECT_EQ(run.output, "Pas assez de r\xC3\xA9" "f\xC3\xA9" "rences\n");
}
