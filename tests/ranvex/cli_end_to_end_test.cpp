// End-to-end tests of ranvex: the built program runs in a scratch directory; its messages are
// compared byte for byte (CR LF line ends) and its exit codes checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli_test_support.h"

using cli_test::ReadFile;
using cli_test::RunRanvexIn;
using cli_test::ScratchDirectory;
using cli_test::WriteFile;

namespace {

// The whole usage text, including its closing blank line. Runs that print it print nothing else,
// so the tests compare it for equality and any change of wording in the program must be copied
// here.
const std::string kUsage =
    "RANVEX  - PIC or PCX to GIF Picture Conversion Utility\r\n"
    "          Version 1.5 - August 10, 1989\r\n"
    "          PIC, short-header, BSAVE screen dump and PCX pictures to GIF87a\r\n"
    "\r\n"
    "To use this utility, execute the following command:\r\n"
    "\r\n"
    "RANVEX filename filename ...\r\n"
    "\r\n"
    "Options: -h, --help (this usage), --version.\r\n"
    "Exit status: 0 when every picture was converted, 1 otherwise, 2 for an unknown option.\r\n"
    "\r\n";
// Opens the output of every run below that gets as far as trying its pictures. Refused command
// lines print their message without it, and --version ends with one line break instead of two.
const std::string kVersion = "RANVEX 1.5 - August 10, 1989\r\n\r\n";
// The three endings follow the upper-cased file name directly, so one picture's expected line is
// name + ending.
const std::string kDone = "  Loading...  Saving...  Done.\r\n";
const std::string kMissing = "  Loading...Unable to open file to load.\r\n";
const std::string kInvalid = "  Loading...Not a valid picture file.\r\n";

// A 4-colour BSAVE screen dump of 16384 bytes: a valid picture.
std::string ScreenDump() {
  // Built from a list of characters because a string literal would be cut at its first zero byte.
  // The last two bytes are the length, low byte first: 0x4000 = 16384, which must agree with the
  // number of bytes appended below.
  std::string dump = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\x00', '\x40'};
  // 0x1B is 00 01 10 11 in binary, so each byte holds all four colours once.
  dump += std::string(16384, '\x1B');
  return dump;
}

TEST(CliEndToEnd, NothingToConvertGivesTheUsage) {
  ScratchDirectory dir;
  WriteFile(dir / "empty.rsp", "");
  // No word at all, a wildcard without a match, an empty response file and a word of blanks all
  // leave an empty list of pictures. The inner quotes keep the shell that starts the program from
  // expanding or dropping the word.
  for (const char* arguments : {"", "'*.pcx'", "@empty.rsp", "'   '"}) {
    SCOPED_TRACE(arguments);
    cli_test::RunResult run = RunRanvexIn(dir.path, arguments);
    EXPECT_EQ(run.output, kUsage);
    EXPECT_EQ(run.exitCode, 1);
  }
}

// The usage asked for ends the run at once, successfully, whatever else the line holds.
TEST(CliEndToEnd, HelpShowsTheUsage) {
  ScratchDirectory dir;
  WriteFile(dir / "good.bsv", ScreenDump());
  // "-H" shows that case does not matter. "/?" is quoted because the shell could otherwise match
  // it against a one-character name in the root directory. The last entry puts the switch after a
  // valid picture, which must still not be converted.
  for (const char* arguments : {"-h", "--help", "-H", "'/?'", "good.bsv --help"}) {
    SCOPED_TRACE(arguments);
    cli_test::RunResult run = RunRanvexIn(dir.path, arguments);
    EXPECT_EQ(run.output, kUsage);
    EXPECT_EQ(run.exitCode, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "good.gif"));
  EXPECT_FALSE(std::filesystem::exists(dir / "--HELP.PIC"));
}

// --version gives the version line alone; a word that begins with "-" and is no switch is
// named, every one, and nothing is converted (status 2); a path that begins with "/" is a name.
TEST(CliEndToEnd, VersionAndUnknownSwitches) {
  ScratchDirectory dir;
  WriteFile(dir / "good.bsv", ScreenDump());
  struct Case { const char* arguments; std::string output; int exitCode; };
  // Unknown options win over --help: "-v --help" reports -v and ends with 2. The version cases
  // spell out their text because kVersion has one more blank line.
  const Case cases[] = {
      {"--version", "RANVEX 1.5 - August 10, 1989\r\n", 0},
      {"--VERSION good.bsv", "RANVEX 1.5 - August 10, 1989\r\n", 0},
      {"good.bsv -x --verbose", "Unknown option: -x\r\nUnknown option: --verbose\r\n", 2},
      {"-v --help", "Unknown option: -v\r\n", 2},
      {"-", "Unknown option: -\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    cli_test::RunResult run = RunRanvexIn(dir.path, c.arguments);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_FALSE(std::filesystem::exists(dir / "good.gif"));
  }
  // The scratch path is absolute, so this word begins with "/" and would fail if a leading slash
  // were read as a switch.
  cli_test::RunResult run = RunRanvexIn(dir.path, "'" + (dir / "good.bsv") + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "good.gif"));
}

TEST(CliEndToEnd, ThirtyWordsAreConvertedAndThirtyOneRefused) {
  ScratchDirectory dir;
  std::string arguments, expected = kVersion;
  // Each name comes back in upper case with .PIC added, since it was given without an extension:
  // n1 is reported as N1.PIC.
  for (int i = 1; i <= 30; ++i) {
    arguments += " n" + std::to_string(i);
    expected += "N" + std::to_string(i) + ".PIC" + kMissing;
  }
  cli_test::RunResult thirty = RunRanvexIn(dir.path, arguments);
  EXPECT_EQ(thirty.output, expected);
  EXPECT_EQ(thirty.exitCode, 1);  // none of them exists
  // The 31st word stops the run before the version line, so none of the first thirty is tried.
  cli_test::RunResult thirtyOne = RunRanvexIn(dir.path, arguments + " n31");
  EXPECT_EQ(thirtyOne.output, "\r\nToo many arguments\r\n");
  EXPECT_EQ(thirtyOne.exitCode, 1);
}

TEST(CliEndToEnd, NumberedSequences) {
  ScratchDirectory dir;
  // The number after "+" is a count: pic7+3 gives 7, 8, 9, and pic7+-3 gives the same three from
  // the highest down. The digits keep their width, so a19+2 goes on to A20 but pic9+2 wraps to
  // PIC0. A name without digits is repeated unchanged.
  cli_test::RunResult run = RunRanvexIn(dir.path, "pic7+3 pic7+-3 a19+2 pic9+2 pic+3");
  std::string expected = kVersion;
  for (const char* name : {"PIC7", "PIC8", "PIC9", "PIC9", "PIC8", "PIC7", "A19", "A20", "PIC9", "PIC0",
                           "PIC", "PIC", "PIC"})
    expected += std::string(name) + ".PIC" + kMissing;
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.exitCode, 1);
}

TEST(CliEndToEnd, NestedResponseFiles) {
  ScratchDirectory dir;
  // The words of the inner file take the place of its @ word, so P1 and P2 come between FIRST and
  // LAST. The @ name is in upper case while the file on disk is not, and the closing 0x1A byte
  // must not become a word.
  WriteFile(dir / "outer.rsp", "first @INNER.RSP\r\nlast.pcx\r\n\x1a");
  WriteFile(dir / "inner.rsp", "p1+2\r\n");
  cli_test::RunResult run = RunRanvexIn(dir.path, "@outer.rsp");
  EXPECT_EQ(run.output, kVersion + "FIRST.PIC" + kMissing + "P1.PIC" + kMissing + "P2.PIC" + kMissing +
                            "LAST.PCX" + kMissing);
  EXPECT_EQ(run.exitCode, 1);
}

TEST(CliEndToEnd, ASelfReferencingResponseFileEndsWithTheInternalPoolMessage) {
  ScratchDirectory dir;
  // Each reading of the file asks for the same file again, so the expansion can only end when the
  // pool runs out.
  WriteFile(dir / "self.rsp", "@self.rsp");
  cli_test::RunResult run = RunRanvexIn(dir.path, "@self.rsp");
  std::smatch match;
  // The free byte count is captured instead of fixed, and the match must succeed before it is
  // converted to a number. The match points into run.output, which therefore has to outlive it.
  ASSERT_TRUE(std::regex_match(run.output, match,
                               std::regex("Internal Memory allocation overflow, 10 bytes requested,  "
                                          "([0-9]+) bytes free\r\n\r\n")))
      << run.output;
  EXPECT_LT(std::stoi(match[1]), 10 + 4);  // the block and its header did not fit
  EXPECT_EQ(run.exitCode, 1);
}

TEST(CliEndToEnd, AbortMessages) {
  ScratchDirectory dir;
  struct Case {
    const char* arguments;
    // Both outputs lack the version line and any line for a picture. In the first case the word
    // "a" is not tried although it comes first, so the whole list is expanded before the first
    // conversion.
    const char* output;
  } cases[] = {
      {"a @missing.rsp", "\r\nABORT:- CANNOT FIND '@' FILE!\r\n"},
      {"n0000+9999", "\r\nABORT:- TO MANY PARAMETERS!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    cli_test::RunResult run = RunRanvexIn(dir.path, c.arguments);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exitCode, 1);
  }
}

TEST(CliEndToEnd, GoodMissingAndInvalidFilesInOneRun) {
  ScratchDirectory dir;
  WriteFile(dir / "good.bsv", ScreenDump());
  WriteFile(dir / "junk.pic", std::string(40, '\0'));
  // The failures come after a good picture and one after the other, which shows that a failure
  // does not stop the run but does decide its exit code.
  cli_test::RunResult run = RunRanvexIn(dir.path, "good.bsv absent junk");
  EXPECT_EQ(run.output, kVersion + "GOOD.BSV" + kDone + "ABSENT.PIC" + kMissing + "JUNK.PIC" + kInvalid);
  EXPECT_EQ(run.exitCode, 1);  // a picture missing and one invalid: not all converted
  EXPECT_EQ(ReadFile(dir / "good.gif").substr(0, 6), "GIF87a");
  EXPECT_FALSE(std::filesystem::exists(dir / "junk.gif"));
}

TEST(CliEndToEnd, UpperCaseNamesOnDiskAreFoundThroughTheCaseRule) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir / "Pics");
  WriteFile(dir / "Pics/SHOT.BSV", ScreenDump());
  WriteFile(dir / "TOP.PIC", ScreenDump());
  // Neither the directory nor the file names are typed as they stand on disk. The GIF goes into
  // the existing directory Pics under a lower-case name, and TOP.PIC shows that a screen dump is
  // also accepted under the .PIC extension.
  cli_test::RunResult run = RunRanvexIn(dir.path, "PICS/shot.bsv top");
  EXPECT_EQ(run.output, kVersion + "PICS/SHOT.BSV" + kDone + "TOP.PIC" + kDone);
  EXPECT_EQ(run.exitCode, 0);  // every picture converted
  EXPECT_TRUE(std::filesystem::exists(dir / "Pics/shot.gif"));
  EXPECT_TRUE(std::filesystem::exists(dir / "top.gif"));
}

TEST(CliEndToEnd, TheGifLandsBesideItsInput) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir / "sub");
  WriteFile(dir / "sub/a.bsv", ScreenDump());
  WriteFile(dir / "x.y.z", ScreenDump());
  // The second word leaves the scratch directory and enters it again, so its path begins with dots
  // that are not part of the file name.
  cli_test::RunResult run = RunRanvexIn(dir.path, "sub/a.bsv ../" + std::filesystem::path(dir.path).filename().string() + "/x.y.z");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "sub/a.gif"));
  // The GIF's name is cut at the first dot of the file name, giving x.gif and not x.y.gif. Cutting
  // at the first dot of the whole path would leave an empty name, hence the check for ".gif".
  EXPECT_TRUE(std::filesystem::exists(dir / "x.gif"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".gif"));
}

TEST(CliEndToEnd, WildcardsConvertEveryMatchInNameOrder) {
  ScratchDirectory dir;
  // In byte order "B" (0x42) comes before "a" (0x61). Expecting A.BSV first therefore requires an
  // order that ignores case, and the lower-case pattern must match the upper-case name too.
  WriteFile(dir / "B.BSV", ScreenDump());
  WriteFile(dir / "a.bsv", ScreenDump());
  cli_test::RunResult run = RunRanvexIn(dir.path, "'*.bsv'");
  EXPECT_EQ(run.output, kVersion + "A.BSV" + kDone + "B.BSV" + kDone);
  EXPECT_TRUE(std::filesystem::exists(dir / "b.gif"));
}

TEST(CliEndToEnd, OutputThatCannotBeCreatedOrWritten) {
  ScratchDirectory dir;
  WriteFile(dir / "a.bsv", ScreenDump());
  WriteFile(dir / "b.bsv", ScreenDump());
  // A directory in the GIF's place makes opening fail. The link to /dev/full opens normally but
  // every write fails for lack of space, so the two error messages are reached separately.
  std::filesystem::create_directory(dir / "a.gif");
  std::filesystem::create_symlink("/dev/full", dir / "b.gif");
  cli_test::RunResult run = RunRanvexIn(dir.path, "a.bsv b.bsv");
  EXPECT_EQ(run.output, kVersion + "A.BSV  Loading...  Saving...Unable to open file to save.\r\n" +
                            "B.BSV  Loading...  Saving...  Write failed.\r\n");
  EXPECT_EQ(run.exitCode, 1);
}

}  // namespace

// A picture cut short is refused, not drawn black; a picture whose GIF would be written over
// itself (named x.gif, or with its GIF's name a link to it) is left as it is.
TEST(CliEndToEnd, CutPicturesAndOutputsOverTheInputAreRefused) {
  ScratchDirectory dir;
  const std::string pcx = ReadFile(SOURCE_DIR "/tests/ranvex/fixtures/pcx/im_8bit.pcx");
  // Makes sure that both cuts below really drop data from the fixture.
  ASSERT_GT(pcx.size(), 200u);
  WriteFile(dir / "whole.pcx", pcx);
  WriteFile(dir / "header.pcx", pcx.substr(0, 100));
  WriteFile(dir / "lines.pcx", pcx.substr(0, 150));  // 55 bytes of lines after the header
  // The x.gif file holds PCX data, so its output name equals its input name. The linked pair
  // differs in name only: writing linked.gif would follow the link and overwrite linked.pcx.
  WriteFile(dir / "x.gif", pcx);
  WriteFile(dir / "linked.pcx", pcx);
  std::filesystem::create_symlink("linked.pcx", dir / "linked.gif");
  struct Case {
    const char* word;
    std::string said;
    int status;
  };
  // The whole picture converts, so the two shorter copies can only be refused for what was cut
  // off. The refusals to overwrite come without "Loading...", before the picture is loaded.
  const Case cases[] = {
      {"whole.pcx", "WHOLE.PCX" + kDone, 0},
      {"header.pcx", "HEADER.PCX" + kInvalid, 1},
      {"lines.pcx", "LINES.PCX" + kInvalid, 1},
      {"x.gif", "X.GIF  Output file is the input file.\r\n", 1},
      {"linked.pcx", "LINKED.PCX  Output file is the input file.\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    cli_test::RunResult run = RunRanvexIn(dir.path, c.word);
    EXPECT_EQ(run.output, kVersion + c.said);
    EXPECT_EQ(run.exitCode, c.status);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "header.gif"));
  EXPECT_FALSE(std::filesystem::exists(dir / "lines.gif"));
  // The message alone would not prove the input intact, so the bytes are compared with the
  // fixture.
  EXPECT_EQ(ReadFile(dir / "x.gif"), pcx);
  EXPECT_EQ(ReadFile(dir / "linked.pcx"), pcx);
}
