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

// Mistakes of a newcomer: a switch written with dashes, an ALCDEF file given as the observation
// file. Each is said with what it is about, ends with status 2 and writes no file; --version
// ends with status 0.
TEST_F(DriverRun, MistakesAreSaidAndWriteNothing) {
  WriteFile("palvenor.obs", kObservations);
  WriteFile("zachia.txt", "STARTMETADATA\r\nOBJECTNUMBER=999\r\nENDMETADATA\r\nDATA=2451425.6|13.1|0.01\r\n");
  WriteFile("lc.alcdef.txt", " startmetadata\nDATA=2451425.6|13.1|0.01\n");
  WriteFile("alcdef", "STARTMETADATA\n");
  std::filesystem::create_directory(directory_ / "in");
  WriteFile("in/z.obs", "STARTMETADATA\n");
  WriteFile("y.obs", "STARTMETADATA\n");
  struct Case { const char* arguments; int exitCode; std::string output; };
  const std::string alcdef = "Fichier ALCDEF, pas un fichier d'observations: ";
  const std::string convert = "Le convertir d'abord: palvenor /ALCDEF=";
  const Case cases[] = {
      {"-auto 1", 2, "Option inconnue: -auto (les options s'\xC3\xA9" "crivent avec /: /AUTO)\n"},
      {"1 --auto /HTML /CSV", 2, "Option inconnue: --auto (les options s'\xC3\xA9" "crivent avec /: /AUTO)\n"},
      {"--version", 0, "palvenor 1.0\n"},
      {"/FICH=zachia.txt 1 /AUTO /HTML /CSV", 2,
       alcdef + "zachia.txt\n" + convert + "zachia.txt,zachia.obs\n\n" + kCredits},
      {"/FICH=lc.alcdef.txt", 2, alcdef + "lc.alcdef.txt\n" + convert + "lc.alcdef.txt,lc.alcdef.obs\n\n" + kCredits},
      {"/FICH=alcdef 1", 2, alcdef + "alcdef\n" + convert + "alcdef,alcdef.obs\n\n" + kCredits},
      // The output in the current directory, and never the input.
      {"/FICH=in/z.obs 1", 2, alcdef + "in/z.obs\n" + convert + "in/z.obs,z.obs\n\n" + kCredits},
      {"/FICH=y.obs 1", 2, alcdef + "y.obs\n" + convert + "y.obs,y.obs.obs\n\n" + kCredits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) files += entry.exists();
    EXPECT_EQ(files, 6u) << "a file was written";
  }
}

TEST_F(DriverRun, TooManyPublications) {
  WriteFile("palvenor.obs", "PUB 1 a\nPUB 2 b\nPUB 3 c\nPUB 4 d\nPUB 5 e\nNOM Eros\n");
  const ProgramRun run = RunProgram("eros");
  EXPECT_EQ(run.exitCode, 2);  // the file cannot be read as a whole
  EXPECT_EQ(run.output, "Pas assez de r\xC3\xA9" "f\xC3\xA9" "rences\n");
}
