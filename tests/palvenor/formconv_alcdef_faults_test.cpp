// /ALCDEF= on damaged and unusual ALCDEF files, one fault each. The import either writes a value
// where the reader reads it back as it was, or counts the point out by its cause; the console
// line of the object accounts for every DATA line of the file. The measurements are read back
// with the observation reader. Failures of the whole conversion (missing, empty, binary or
// data-only input, an output that cannot be written) are run with the built palvenor: a message
// naming the file, exit status 1, and no word of a conversion.
#include <gtest/gtest.h>

#include "test_files.h"

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "formconv_scratch.h"
#include "palvenor/formconv/alcdef_import.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

const std::string kMetadata =
    "OBJECTNUMBER=433\nOBJECTNAME=Eros\nOBSERVERS=Warner\nDELIMITER=PIPE\nLTCAPP=NONE\n";

// A block of (433) Eros with `extra` metadata lines and the data lines `data`.
std::string Block(const std::string& extra, const std::string& data) {
  return "STARTMETADATA\n" + kMetadata + extra + "ENDMETADATA\n" + data + "ENDDATA\n";
}

// `count` data lines at 0.01 d steps from 2452000.5 + day on, magnitude 14.0: with a first line
// of the caller, a session of 5 points over 0.04 d.
std::string Points(int day, int count = 4, char delimiter = '|') {
  std::string data;
  for (int k = 1; k <= count; ++k) {
    data += "DATA=" + std::to_string(2452000 + day) + ".5" + std::to_string(k) + delimiter +
            "14.0\n";
  }
  return data;
}

struct Imported {
  std::string output;
  std::string console;
  std::vector<Observation> measurements;  // read back by the observation reader, object 1
};

Imported Import(const std::string& input) {
  const std::filesystem::path dir = MakeScratchDirectory();
  WriteWholeFile(dir / "in.txt", input);
  Imported result;
  ConsoleCaptureBegin();
  EXPECT_EQ(ImportAlcdef((dir / "in.txt").string(), (dir / "out.obs").string()),
            AlcdefOutcome::kConverted);
  result.console = ConsoleCaptureEnd();
  result.output = ReadWholeFile(dir / "out.obs");
  std::filesystem::remove_all(dir);

  ResetRunRecords();
  CreateObservationStore(observationStore);
  runOptions.selectedNumber = 1;
  ConsoleCaptureBegin();
  ReadObservationText(result.output);
  ConsoleCaptureEnd();
  for (int k = 1; k <= observationStore.count; ++k) {
    result.measurements.push_back(observationStore.observation[static_cast<std::size_t>(k)]);
  }
  ReleaseObservationStore(observationStore);
  return result;
}

int CountOf(const std::string& text, const std::regex& pattern) {
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                                        std::sregex_iterator()));
}

// The DATA lines that an object's console line accounts for: the points kept and every count
// of lines or points left out.
int AccountedLines(const std::string& line) {
  static const std::regex kCounts(
      "(\\d+) (lignes? DATA|mesures?)|\\((\\d+) mesures?\\)");
  int total = 0;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), kCounts);
       it != std::sregex_iterator(); ++it) {
    total += std::stoi((*it)[1].matched ? (*it)[1].str() : (*it)[3].str());
  }
  return total;
}

struct FaultCase {
  const char* what;
  std::string input;
  const char* console;      // the object's console line
  int stored;               // measurements the reader stores
  double magnitude = NAN;   // the first one's magnitude and error (with the import's floor)
                            // as read back, when given
  double sigma = NAN;
};

const FaultCase kFaults[] = {
    {"a magnitude of -12.6 is written as -12.60",
     Block("", "DATA=2452000.5|-12.6|0.010\n" + Points(0)),
     "Rien d'omis; 1 session, 5 mesures; erreurs + 0.010 mag en quadrature", 5, -12.6, 0.014},
    {"an error of 12.5 is written as 12.50",
     Block("", "DATA=2452000.5|14.321|12.5\n" + Points(0)),
     "Rien d'omis; 1 session, 5 mesures; erreurs + 0.010 mag en quadrature", 5, 14.321, 12.5},
    {"a magnitude of 1004 is written as 1004.0",
     Block("", "DATA=2452000.5|1004|0.012\n" + Points(0)),
     "Rien d'omis; 1 session, 5 mesures; erreurs + 0.010 mag en quadrature", 5, 1004.0, 0.016},
    {"a magnitude of -12.634 and an error of 10.005 do not fit: counted out",
     Block("", "DATA=2452000.5|-12.634|0.010\nDATA=2452000.505|14.0|10.005\n"
               "DATA=2452000.506|100.5|0.01\n" + Points(0)),
     "Omis: 2 mesures hors format; 1 session, 5 mesures; erreurs + 0.010 mag en quadrature", 5, 100.5, 0.014},
    {"a time of 1e9 and one of 1e300 are counted out",
     Block("", "DATA=1e9|14.1\nDATA=1e300|14.1\nDATA=2452000.5|14.1|0.01\n" + Points(0)),
     "Omis: 2 mesures hors des jours juliens 2400000 \x85 2500000; 1 session, 5 mesures; erreurs + 0.010 mag en quadrature",
     5, 14.1, 0.014},
    {"times that look like MJD are counted out and said",
     Block("", "DATA=52000.0|14.1\nDATA=52000.01|14.1\nDATA=1.0|14.1\n"),
     "Omis: 3 mesures hors des jours juliens 2400000 \x85 2500000, 1 session trop courte "
     "(0 mesure); 0 session, 0 mesure; les dates semblent \x88tre des MJD (JD - 2400000.5)", 0},
    {"a block without ENDMETADATA keeps its data",
     Block("", "DATA=2452000.5|14.1\n" + Points(0)) +
         "STARTMETADATA\n" + kMetadata + "DATA=2452001.5|14.2\n" + Points(1) + "ENDDATA\n",
     "Rien d'omis; 2 sessions, 10 mesures", 10, 14.1, 0.02},
    {"two blocks with a damaged STARTMETADATA keep their data",
     Block("", "DATA=2452000.5|14.1\n" + Points(0)) + "STARTMETADAT\n" + kMetadata +
         "ENDMETADATA\nDATA=2452001.5|14.2\n" + Points(1) + "ENDDATA\n" + kMetadata +
         "ENDMETADATA\nDATA=2452002.5|14.3\n" + Points(2) + "ENDDATA\n",
     "Rien d'omis; 3 sessions, 15 mesures", 15, 14.1, 0.02},
    {"DELIMITER=TAB over pipe-separated data: read at the pipes",
     "STARTMETADATA\nOBJECTNUMBER=433\nOBJECTNAME=Eros\nOBSERVERS=Warner\nDELIMITER=TAB\n"
     "LTCAPP=NONE\nENDMETADATA\nDATA=2452000.5|14.1|0.01\n" + Points(0) + "ENDDATA\n",
     "Rien d'omis; 1 session, 5 mesures; erreurs + 0.010 mag en quadrature", 5, 14.1, 0.014},
    {"lines that split at neither delimiter, or hold no number, are unreadable",
     Block("", "DATA=2452000.5 14.1\nDATA=2452000.5;14.1\nDATA=2452000.5|bright\nDATA=|14.1\n"
               "DATA=2452000.5|14.1\n" + Points(0)),
     "Omis: 4 lignes DATA illisibles; 1 session, 5 mesures", 5, 14.1, 0.02},
    {"data lines ahead of any block are counted; after ENDDATA they open a block",
     "DATA=2452000.5|14.1\nDATA=2452000.51|14.1\n" +
         Block("", "DATA=2452000.5|14.1\n" + Points(0)) + "DATA=2452001.5|14.2\n" + Points(1),
     "Omis: 2 lignes DATA hors bloc; 2 sessions, 10 mesures", 10, 14.1, 0.02},
};

TEST(AlcdefFaults, EveryDataLineIsWrittenRightOrCountedOut) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.what);
    const Imported imported = Import(c.input);
    const std::size_t start = imported.console.find('\n') + 1;
    const std::string line = imported.console.substr(start, imported.console.find('\n', start) - start);
    EXPECT_EQ(line, c.console);
    EXPECT_EQ(AccountedLines(line), CountOf(c.input, std::regex("(^|\n)DATA=")));
    ASSERT_EQ(static_cast<int>(imported.measurements.size()), c.stored);
    if (!std::isnan(c.magnitude)) {
      EXPECT_NEAR(imported.measurements.front().magnitude, c.magnitude, 1e-4);
      EXPECT_NEAR(imported.measurements.front().sigma, c.sigma, 1e-6);
    }
    // Every value read back is one of the file's; none is misread.
    for (const Observation& m : imported.measurements) {
      EXPECT_GT(m.time, 2400000.0);
      EXPECT_LT(m.time, 2500000.0);
      EXPECT_TRUE(m.magnitude == 14.0f || std::fabs(m.magnitude - c.magnitude) < 1e-4 ||
                  std::fabs(m.magnitude - 14.2f) < 1e-4 || std::fabs(m.magnitude - 14.3f) < 1e-4)
          << m.magnitude;
    }
  }
}

// The texts of a database file reach the catalogue as text: "<", ">" and "&" of the object's
// name and of its observers are written as their entities.
TEST(AlcdefFaults, MarkupOfTheDatabaseIsWrittenAsText) {
  const Imported imported =
      Import(Block("OBJECTNAME=<svg onload=alert(1)>\nOBSERVERS=<script>x</script> & Co\n",
                   Points(0, 5)));
  EXPECT_NE(imported.output.find("NOM (433) &lt;svg onload=alert(1)&gt;\r\n"), std::string::npos)
      << imported.output;
  EXPECT_NE(imported.output.find("MES &lt;script&gt;x&lt;/script&gt; &amp; Co\r\n"), std::string::npos)
      << imported.output;
  EXPECT_EQ(imported.output.find_first_of("<>"), std::string::npos);
  EXPECT_EQ(imported.measurements.size(), 5u);
}

// Letters that CP437 lacks and control characters (a NUL byte) in the texts are written "?",
// and the conversion says how many.
TEST(AlcdefFaults, CharactersThatCannotBeKeptAreCounted) {
  const Imported imported = Import(
      Block(std::string("OBJECTNAME=\xC5\xA0\xC5\xA5\x61stn\xC3\xBD, \xC5\x81.\nOBSERVERS=A") + '\0' + "B\n",
            Points(0, 5)));
  EXPECT_NE(imported.output.find("NOM (433) ??astn?, ?.\r\n"), std::string::npos) << imported.output;
  EXPECT_NE(imported.output.find("MES A?B\r\n"), std::string::npos) << imported.output;
  EXPECT_EQ(imported.output.find('\0'), std::string::npos);
  EXPECT_NE(imported.console.find("Caract\x8Ares sans \x82quivalent CP437 \x82" "crits \"?\": 5\n"),
            std::string::npos)
      << imported.console;
}

TEST(AlcdefFaults, LightTimeFlagOnlyForLtcappNone) {
  struct LightTimeCase {
    const char* metadata;  // the LTCAPP line, or none
    char flag;
  };
  const LightTimeCase cases[] = {
      {"LTCAPP=NONE\n", 'T'}, {"", ' '}, {"LTCAPP=\n", ' '}, {"LTCAPP=MAYBE\n", ' '},
      {"LTCAPP=AVERAGE\n", ' '}, {"LTCAPP=POINT\n", ' '},
  };
  for (const LightTimeCase& c : cases) {
    SCOPED_TRACE(c.metadata);
    const Imported imported =
        Import("STARTMETADATA\nOBJECTNUMBER=433\nOBJECTNAME=Eros\nOBSERVERS=Warner\n"
               "DELIMITER=PIPE\n" + std::string(c.metadata) + "ENDMETADATA\n"
               "DATA=2452000.5|14.0\n" + Points(0) + "ENDDATA\n");
    ASSERT_EQ(imported.measurements.size(), 5u);
    for (const Observation& m : imported.measurements) EXPECT_EQ(m.flag, c.flag);
  }
}

TEST(AlcdefFaults, LoneCarriageReturnsConvertLikeLineFeeds) {
  const std::string lf = Block("", "DATA=2452000.5|14.1|0.01\n" + Points(0)) +
                         Block("", "DATA=2452001.5|14.2|0.01\n" + Points(1));
  std::string cr = lf;
  for (char& c : cr) {
    if (c == '\n') c = '\r';
  }
  const Imported fromLf = Import(lf);
  const Imported fromCr = Import(cr);
  EXPECT_EQ(fromLf.measurements.size(), 10u);
  EXPECT_EQ(fromCr.output, fromLf.output);
  EXPECT_EQ(fromCr.console, fromLf.console);
}

// ---- Failures of the whole conversion, with the built program --------------------------------

TEST(AlcdefFaults, FailedConversionsSaySoAndEndWithTheirStatus) {
  const std::filesystem::path dir = ScratchDirectory("palvenor_alcdef_faults_");
  std::string binary;
  for (int k = 0; k < 1024; ++k) binary += static_cast<char>((k * 37) % 256);
  WriteWholeFile(dir / "empty.txt", "");
  WriteWholeFile(dir / "binary.bin", binary);
  WriteWholeFile(dir / "data.txt", "DATA=2452000.5|14.1\nDATA=2452000.51|14.1\n");
  WriteWholeFile(dir / "good.txt", Block("", "DATA=2452000.5|14.1\n" + Points(0)));
  const std::string good = ReadFileBytes(dir / "good.txt");
  struct FailureCase {
    const char* arguments;
    const char* message;  // as the console shows it (UTF-8)
    int status;           // 2: a file not read or written, or a usage error; 1: nothing to convert
  };
  const FailureCase cases[] = {
      {"/ALCDEF=missing.txt,out.obs", "Fichier ALCDEF introuvable ou illisible: missing.txt\n", 2},
      {"/ALCDEF=empty.txt,out.obs", "Aucun bloc ALCDEF dans empty.txt: rien n'est converti\n", 1},
      {"/ALCDEF=binary.bin,out.obs", "Aucun bloc ALCDEF dans binary.bin: rien n'est converti\n", 1},
      {"/ALCDEF=data.txt,out.obs", "Aucun bloc ALCDEF dans data.txt: rien n'est converti\n", 1},
      {"/ALCDEF=good.txt,/no-such-dir/o.obs",
       "Impossible d'\xC3\xA9" "crire le fichier /no-such-dir/o.obs: rien n'est converti\n", 2},
      // The run ends at the failure: no analysis of an old file follows.
      {"/ALCDEF=missing.txt,out.obs /FICH=out.obs 1 /AUTO",
       "Fichier ALCDEF introuvable ou illisible: missing.txt\n", 2},
      {"/ALCDEF=good.txt", "/ALCDEF=fentr\xC3\xA9" "e,fsortie\n", 2},
      // An output that is the input, by its name or by another path, is refused untouched.
      {"/ALCDEF=good.txt,good.txt",
       "Fichier de sortie identique au fichier d'entr\xC3\xA9" "e: good.txt\n", 2},
      {"/ALCDEF=good.txt,./GOOD.TXT",
       "Fichier de sortie identique au fichier d'entr\xC3\xA9" "e: ./GOOD.TXT\n", 2},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string out;
    const int status = RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' " +
                                      c.arguments + " < /dev/null",
                                  out);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.obs"));
    EXPECT_EQ(ReadFileBytes(dir / "good.txt"), good);
  }
  std::string out;
  EXPECT_EQ(RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /ALCDEF=good.txt,out.obs",
                       out),
            0);
  EXPECT_NE(out.find("Rien d'omis; 1 session, 5 mesures\n"), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}

// A full disk (writes beyond 4 KB fail): the conversion says so, and leaves no cut observation
// file, nor a temporary one; an older output stays as it was.
TEST(AlcdefFaults, AFullDiskLeavesNoCutFile) {
  const std::filesystem::path dir = ScratchDirectory("palvenor_alcdef_full_");
  WriteWholeFile(dir / "big.txt", Block("", Points(0, 400)));
  const std::string full = "cd '" + dir.string() + "' && (trap '' XFSZ; ulimit -f 4; '" PROGRAM_PATH "' ";
  std::string out;
  EXPECT_EQ(RunCommand(full + "/ALCDEF=big.txt,out.obs)", out), 2) << out;
  EXPECT_EQ(out, "Impossible d'\xC3\xA9" "crire le fichier out.obs: rien n'est converti\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.obs"));
  WriteWholeFile(dir / "old.obs", "NOM ancien\n");
  EXPECT_EQ(RunCommand(full + "/ALCDEF=big.txt,old.obs)", out), 2) << out;
  EXPECT_EQ(ReadFileBytes(dir / "old.obs"), "NOM ancien\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().extension(), entry.path().filename() == "big.txt" ? ".txt" : ".obs") << entry.path();
  }
  EXPECT_EQ(RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /ALCDEF=big.txt,out.obs", out), 0) << out;
  EXPECT_GT(std::filesystem::file_size(dir / "out.obs"), 4096u);
  std::filesystem::remove_all(dir);
}

}  // namespace
