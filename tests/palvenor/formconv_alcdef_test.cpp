// /ALCDEF= on small ALCDEF files: each case converts a file made for one rule and compares the
// observation-file lines byte for byte with the lines worked out by hand (2452000.5 is
// 2001 April 1.0; measurement columns as /FORM= writes them, CR LF line ends).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "formconv_scratch.h"
#include "palvenor/formconv/alcdef_import.h"
#include "palvenor/run/console.h"

namespace {

const std::string kDefaults =
    "PER\r\nDER 1\r\nDEA 1\r\nH0Z\r\nEXP 1.0\r\nREM Provisoire\r\nCAT 1\r\n";
const std::string kEros = "NOM (433) Eros\r\nFIS 000433\r\n" + kDefaults;

// A metadata block of (433) Eros; `extra` holds further KEYWORD=value lines.
std::string Block(const std::string& observers, const std::string& extra,
                  const std::string& data) {
  return "STARTMETADATA\nOBJECTNUMBER=433\nOBJECTNAME=Eros\nOBSERVERS=" + observers +
         "\nDELIMITER=PIPE\nLTCAPP=NONE\n" + extra + "ENDMETADATA\n" + data + "ENDDATA\n";
}

struct Converted {
  std::string output;
  std::string console;
};

Converted Import(const std::string& input) {
  const std::filesystem::path dir = MakeScratchDirectory();
  WriteWholeFile(dir / "in.txt", input);
  ConsoleCaptureBegin();
  ImportAlcdef((dir / "in.txt").string(), (dir / "out.obs").string());
  Converted result;
  result.console = ConsoleCaptureEnd();
  result.output = ReadWholeFile(dir / "out.obs");
  std::filesystem::remove_all(dir);
  return result;
}

struct AlcdefCase {
  const char* what;
  std::string input;
  std::string expected;
};

const AlcdefCase kCases[] = {
    {"pipe delimiter, error and air mass",
     Block("B. D. Warner", "", "DATA=2452000.5|14.321|0.012|1.583\n"),
     kEros + "MES B. D. Warner\r\n 1 1 20010401.00000 T 14.321 0.012\r\n"},
    {"trailing delimiter, blanks around values, CR LF",
     "STARTMETADATA\r\nOBJECTNUMBER = 433 \r\nOBJECTNAME=Eros\r\nOBSERVERS= B. D. Warner \r\n"
     "DELIMITER=PIPE\r\nLTCAPP=NONE\r\nENDMETADATA\r\nDATA= 2452000.5 | -0.913 |0.012|\r\n"
     "ENDDATA\r\n",
     kEros + "MES B. D. Warner\r\n 1 1 20010401.00000 T -0.913 0.012\r\n"},
    {"an empty error field writes no error column",
     Block("Warner", "", "DATA=2452000.5|14.321||1.2\nDATA=2452000.6|14.3\n"),
     kEros + "MES Warner\r\n 1 1 20010401.00000 T 14.321\r\n 1 1 20010401.10000 T 14.300\r\n"},
    {"tab delimiter",
     "STARTMETADATA\nOBJECTNUMBER=433\nOBJECTNAME=Eros\nOBSERVERS=Warner\nDELIMITER=TAB\n"
     "LTCAPP=NONE\nENDMETADATA\nDATA=2452000.5\t14.321\t0.012\nENDDATA\n",
     kEros + "MES Warner\r\n 1 1 20010401.00000 T 14.321 0.012\r\n"},
    {"light time applied: blank flag",
     Block("Warner", "LTCAPP=AVG\n", "DATA=2452000.5|14.321|0.012\n") +
         Block("Warner", "LTCAPP=POINT\n", "DATA=2452000.5|14.321|0.012\n") +
         Block("Warner", "LTCAPP=AVERAGE\n", "DATA=2452000.5|14.321|0.012\n"),
     kEros + "MES Warner\r\n 1 1 20010401.00000   14.321 0.012\r\n" +
         "MES Warner\r\n 1 2 20010401.00000   14.321 0.012\r\n" +
         "MES Warner\r\n 1 3 20010401.00000   14.321 0.012\r\n"},
    {"MAGADJUST added to differential magnitudes only",
     Block("Warner", "DIFFERMAGS=TRUE\nMAGADJUST=12.5\n", "DATA=2452000.5|-0.913|0.012\n") +
         Block("Warner", "DIFFERMAGS=FALSE\nMAGADJUST=12.5\n", "DATA=2452000.5|14.321\n"),
     kEros + "MES Warner\r\n 1 1 20010401.00000 T 11.587 0.012\r\n" +
         "MES Warner\r\n 1 2 20010401.00000 T 14.321\r\n"},
    {"observers give the symbols, blocks the packets",
     Block("Warner", "", "DATA=2452000.5|14.1\n") + Block("Oey", "", "DATA=2452001.5|14.2\n") +
         Block("Warner", "", "DATA=2452002.5|14.3\n"),
     kEros + "MES Warner\r\n 1 1 20010401.00000 T 14.100\r\n" +
         "MES Oey\r\n 2 2 20010402.00000 T 14.200\r\n" +
         "MES Warner\r\n 1 3 20010403.00000 T 14.300\r\n"},
    {"two objects; an unnumbered one keeps its name",
     Block("Warner", "", "DATA=2452000.5|14.1\n") +
         "STARTMETADATA\nOBJECTNUMBER=0\nOBJECTNAME=2003 RP8\nOBSERVERS=Oey\n"
         "DELIMITER=PIPE\nLTCAPP=NONE\nENDMETADATA\nDATA=2452001.5|16.2|0.05\nENDDATA\n",
     kEros + "MES Warner\r\n 1 1 20010401.00000 T 14.100\r\n" +
         "NOM 2003 RP8\r\nFIS 03r08p\r\n" + kDefaults +
         "MES Oey\r\n 1 1 20010402.00000 T 16.200 0.050\r\n"},
    {"the first position given becomes ASC and DEC",
     Block("Warner", "OBJECTRA=\nOBJECTDEC=\n", "DATA=2452000.5|14.1\n") +
         Block("Warner", "OBJECTRA=12:30:45\nOBJECTDEC=-06 22\n", "DATA=2452001.5|14.2\n") +
         Block("Warner", "OBJECTRA=03:30.3\nOBJECTDEC=+03 11\n", "DATA=2452002.5|14.3\n"),
     kEros + "MES Warner\r\n 1 1 20010401.00000 T 14.100\r\n" +
         "ASC 12.3045\r\nDEC -6.2200\r\nMES Warner\r\n 1 2 20010402.00000 T 14.200\r\n" +
         "MES Warner\r\n 1 3 20010403.00000 T 14.300\r\n"},
    {"decimal minutes and fractions of seconds",
     Block("Warner", "OBJECTRA=03:30.3\nOBJECTDEC=-00:30:45.25\n", "DATA=2452000.5|14.1\n"),
     kEros + "ASC 3.3018\r\nDEC -0.304525\r\nMES Warner\r\n 1 1 20010401.00000 T 14.100\r\n"},
    {"a position that does not read is left out",
     Block("Warner", "OBJECTRA=12h30m\nOBJECTDEC=+91:75\n", "DATA=2452000.5|14.1\n"),
     kEros + "MES Warner\r\n 1 1 20010401.00000 T 14.100\r\n"},
    {"malformed lines are skipped",
     "DATA=2452000.5|14.0\n" +
         Block("Warner", "EXTENDEDBLOCKS\n",
               "DATA=2452000.5|bright|0.01\nDATA=2452000.5\nDATA=|14.0\nDATA=0|14.0\n"
               "garbage line\nDATA=2452000.5|14.321|x\n") +
         "DATA=2452001.5|14.0\n",
     kEros + "MES Warner\r\n 1 1 20010401.00000 T 14.321\r\n"},
    {"no OBSERVERS: the contact's name",
     Block("", "CONTACTNAME=B. D. Warner\n", "DATA=2452000.5|14.1\n"),
     kEros + "MES B. D. Warner\r\n 1 1 20010401.00000 T 14.100\r\n"},
    {"UTF-8 observer names become CP437",
     Block("J\xC3\xA9r\xC3\xB4me", "", "DATA=2452000.5|14.1\n"),
     kEros + "MES J\x82r\x93me\r\n 1 1 20010401.00000 T 14.100\r\n"},
};

TEST(AlcdefImport, Lines) {
  for (const AlcdefCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const Converted converted = Import(c.input);
    EXPECT_EQ(converted.output, c.expected);
  }
}

TEST(AlcdefImport, ConsoleLinePerObject) {
  const std::string input = Block("Warner", "", "DATA=2452000.5|14.1\n") +
                            Block("Oey", "", "DATA=2452001.5|14.2\n") +
                            "STARTMETADATA\nOBJECTNUMBER=1\nOBJECTNAME=Ceres\nENDMETADATA\n";
  EXPECT_EQ(Import(input).console, "-> (433) Eros - 000433\n-> (1) Ceres - 000001\n");
}

TEST(AlcdefImport, MoreThanFifteenBlocks) {
  std::string input;
  std::string expected = kEros;
  // Each block by another observer: symbols 1..15, then the sixteenth and seventeenth
  // observers share symbol 15; the packets go on counting.
  for (int k = 1; k <= 17; ++k) {
    const std::string observer = "Observer " + std::to_string(k);
    input += Block(observer, "", "DATA=2452000.5|14.1\n");
    const int symbol = std::min(k, 15);
    const std::string columns = (symbol < 10 ? " " : "") + std::to_string(symbol) +
                                (k < 10 ? " " : "") + std::to_string(k);
    expected += "MES " + observer + "\r\n" + columns + " 20010401.00000 T 14.100\r\n";
  }
  const Converted converted = Import(input);
  EXPECT_EQ(converted.output, expected);
  EXPECT_EQ(converted.console,
            "-> (433) Eros - 000433\nPlus de 15 sessions: les suivantes rejoignent le paquet 15\n");
}

TEST(AlcdefImport, MissingInputGivesEmptyOutput) {
  const std::filesystem::path dir = MakeScratchDirectory();
  WriteWholeFile(dir / "out.obs", "old\n");
  ImportAlcdef((dir / "missing.txt").string(), (dir / "out.obs").string());
  EXPECT_TRUE(std::filesystem::exists(dir / "out.obs"));
  EXPECT_EQ(ReadWholeFile(dir / "out.obs"), "");
  std::filesystem::remove_all(dir);
}

TEST(AlcdefImport, UsageWhenANameIsMissing) {
  for (const char* argument : {"/ALCDEF=", "/ALCDEF=in.txt", "/alcdef=in.txt,"}) {
    SCOPED_TRACE(argument);
    ConsoleCaptureBegin();
    EXPECT_FALSE(HandleAlcdefArgument(argument));
    EXPECT_EQ(ConsoleCaptureEnd(), "/ALCDEF=fentr\x82" "e,fsortie\n");
  }
}

}  // namespace
