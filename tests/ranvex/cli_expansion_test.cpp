// Tests of ranvex's command line: the split into words and the expansion of numbered sequences,
// wildcards and response files into the ArgumentArea (in-process, with fresh pools per test).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "ranvex/command_line.h"
#include "ranvex/pools.h"

using cli_test::ScratchDirectory;
using cli_test::WriteFile;

namespace {

// A command tail is split into a WordList, whose words ExpandArguments turns into names in an
// ArgumentArea; the tests check the words, the names and the status that come out. Expand runs
// this whole path and returns its result as an Expansion, whose list stays empty when the status
// is not kExpandOk. The pools are shared state and have to be set up before an expansion, because
// the space for the names is measured from the internal pool's gap. Names come out in lower case
// even where the file on disk is spelt otherwise.
struct Expansion {
  ExpandStatus status;
  std::vector<std::string> names;  // without the placeholder
};

// Sets up the pools on each call, so that a test can expand many tails in a loop without one using
// up the room of the next. The tail is taken by value, which leaves the caller's string untouched
// by the split.
Expansion Expand(std::string tail) {
  SetupPools();
  WordList words;
  EXPECT_TRUE(SplitCommandLine(tail, words));
  ArgumentArea area;
  ExpandArguments(words, area);
  Expansion result{area.status, {}};
  if (area.status != kExpandOk) return result;
  EXPECT_STREQ(ArgumentName(area, 0), "c");
  // Entry 0 is the placeholder "c", which area.count includes, so the real names start at 1.
  for (int i = 1; i < area.count; ++i) result.names.push_back(ArgumentName(area, i));
  return result;
}

using Names = std::vector<std::string>;

TEST(CliSplitCommandLine, BlanksAndTabsSeparateAndLettersAreLowered) {
  // Leading, trailing and mixed separators must not produce empty words. The count of 4 is three
  // words and the placeholder.
  std::string tail = "  Pic1.PCX\tb  \t C:\\X ";
  WordList words;
  ASSERT_TRUE(SplitCommandLine(tail, words));
  ASSERT_EQ(words.count, 4);
  EXPECT_STREQ(words.word[0], "c");
  EXPECT_STREQ(words.word[1], "pic1.pcx");
  EXPECT_STREQ(words.word[2], "b");
  EXPECT_STREQ(words.word[3], "c:\\x");
}

TEST(CliSplitCommandLine, ThirtyWordsFitAndThirtyOneDoNot) {
  std::string thirty, thirtyOne;
  // The blank after every word makes "last" a word of its own, the thirty-first. With the
  // placeholder, thirty words give a count of 31.
  for (int i = 0; i < 30; ++i) thirty += "w" + std::to_string(i) + " ";
  thirtyOne = thirty + "last";
  WordList words;
  ASSERT_TRUE(SplitCommandLine(thirty, words));
  EXPECT_EQ(words.count, 31);
  EXPECT_FALSE(SplitCommandLine(thirtyOne, words));
}

TEST(CliCommandTail, ArgumentsAreJoinedByBlanks) {
  char a[] = "ranvex", b[] = "one", c[] = "two words";
  char* argv[] = {a, b, c};
  // The program name is left out. The blank inside "two words" looks like any other afterwards, so
  // a later split would see three words.
  EXPECT_EQ(CommandTail(3, argv), "one two words");
  EXPECT_EQ(CommandTail(1, argv), "");
}

TEST(CliExpandWord, NumberedSequencesAndPlainWords) {
  // A positive count steps upwards from the given name; a negative one lists the same names from
  // the highest down, so "pic7+-3" starts at pic9. The last digit steps even when an extension
  // follows it. A "+" without a number behind it stays part of the name.
  struct Case {
    const char* tail;
    Names names;
  } cases[] = {
      {"pic7+3", {"pic7", "pic8", "pic9"}},
      {"pic7+-3", {"pic9", "pic8", "pic7"}},
      {"a19+2", {"a19", "a20"}},
      {"pic9+2", {"pic9", "pic0"}},
      {"pic+3", {"pic", "pic", "pic"}},
      {"PIC7+2", {"pic7", "pic8"}},
      {"p9x9+2", {"p9x9", "p0x0"}},         // the carry crosses the letter and is lost
      {"a00+-3", {"a02", "a01", "a00"}},
      {"v1.pcx+2", {"v1.pcx", "v2.pcx"}},
      {"x+1-2", {"x"}},                      // the count stops at the "-"
      {"pic1+0", {}},                        // a count of 0 adds no name
      {"pic1+-0", {}},
      {"pic1+--3", {}},
      {"a-3", {"a-3"}},                      // no "+": a plain name
      {"b+", {"b+"}},
      {"c+x1", {"c+x1"}},
      {"one two", {"one", "two"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    Expansion got = Expand(c.tail);
    EXPECT_EQ(got.status, kExpandOk);
    EXPECT_EQ(got.names, c.names);
  }
}

TEST(CliExpandWord, NamesLongerThanSixtyThreeCharactersAreKept) {
  std::string name(150, 'n');
  // The 150 letters and ".pcx" make 154 characters, which must come back uncut.
  Expansion got = Expand(name + ".pcx");
  ASSERT_EQ(got.status, kExpandOk);
  EXPECT_EQ(got.names, Names{name + ".pcx"});
}

TEST(CliExpandWord, AFullArgumentAreaAborts) {
  // Each name takes 9 bytes with its closing zero, so 9999 of them need 89991 bytes, more than a
  // 16-bit size can express.
  Expansion got = Expand("name0000+9999");
  EXPECT_EQ(got.status, kExpandTooManyParameters);
}

TEST(CliExpandWord, TheAreaHoldsWhatFitsBelowItsEnd) {
  // The area is InternalGap - 5120 bytes; a copy that would reach its end aborts.
  SetupPools();
  // Expand sets up the pools again, so the gap measured here is the one it will start from. The
  // extra 1 taken off below keeps the last name short of the end: with a size of 1002, fit is 99
  // and 2 + 990 = 992 bytes are used, while a hundredth name would reach 1002 and abort.
  std::uint16_t size = static_cast<std::uint16_t>(InternalGap() - kArgumentReserve);
  // "c" takes 2 bytes; names of 9 characters take 10.
  int fit = (size - 2 - 1) / 10;
  Expansion ok = Expand("name00000+" + std::to_string(fit));
  ASSERT_EQ(ok.status, kExpandOk);
  EXPECT_EQ(static_cast<int>(ok.names.size()), fit);
  Expansion full = Expand("name00000+" + std::to_string(fit + 1));
  EXPECT_EQ(full.status, kExpandTooManyParameters);
}

TEST(CliExpandWord, WildcardsFindNormalFilesInNameOrder) {
  ScratchDirectory dir;
  for (const char* name : {"B.PCX", "a.pcx", "c.txt", ".hidden.pcx", "@r.pcx", "noext", "x.pcx.bak"})
    WriteFile(dir / name, "x");
  // This directory matches "*.pcx" but must not be listed, and neither must the file whose name
  // starts with a dot.
  std::filesystem::create_directory(dir / "d.pcx");
  // A pattern has to match the whole name, so "*.pcx" leaves out "x.pcx.bak". "*.*" gives the same
  // list as "*" and includes "noext", which has no dot.
  struct Case {
    std::string pattern;
    Names names;
  } cases[] = {
      {"*.pcx", {"@r.pcx", "a.pcx", "b.pcx"}},  // found names never refer to response files
      {"*.PCX", {"@r.pcx", "a.pcx", "b.pcx"}},
      {"?.pcx", {"a.pcx", "b.pcx"}},
      {"*.*", {"@r.pcx", "a.pcx", "b.pcx", "c.txt", "noext", "x.pcx.bak"}},
      {"*", {"@r.pcx", "a.pcx", "b.pcx", "c.txt", "noext", "x.pcx.bak"}},
      {"*.gif", {}},
      {"n*t", {"noext"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Names want;
    for (const std::string& name : c.names) want.push_back(dir.path + "/" + name);
    Expansion got = Expand(dir.path + "/" + c.pattern);
    EXPECT_EQ(got.status, kExpandOk);
    EXPECT_EQ(got.names, want);
  }
}

TEST(CliExpandWord, WildcardDirectoryPartsFollowTheCaseRule) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir / "Pics");
  WriteFile(dir / "Pics/One.PCX", "x");
  // The directory is found as "Pics", yet the result keeps the spelling of the pattern, backslash
  // included, and only the found file name is put behind it in lower case.
  Expansion got = Expand(dir.path + "/pics\\*.pcx");
  ASSERT_EQ(got.status, kExpandOk);
  EXPECT_EQ(got.names, Names{dir.path + "/pics\\one.pcx"});
}

TEST(CliResponseFile, TokensAreExpandedLikeWords) {
  ScratchDirectory dir;
  WriteFile(dir / "p1.pcx", "x");
  WriteFile(dir / "p2.pcx", "x");
  WriteFile(dir / "inner.rsp", "Deep\r\n");
  // The 0x1A byte separates tokens here and does not end the file: the "@" behind it starts a
  // nested response file.
  WriteFile(dir / "list.rsp", "  First\tpic1+2\r\n" + dir.path + "/p?.pcx\x1a@" + dir.path +
                                  "/INNER.RSP\r\n");
  // The words around the reference show that the names of the file are put in its place, not at
  // the end.
  Expansion got = Expand("before @" + dir.path + "/list.rsp after");
  ASSERT_EQ(got.status, kExpandOk);
  EXPECT_EQ(got.names, (Names{"before", "first", "pic1", "pic2", dir.path + "/p1.pcx", dir.path + "/p2.pcx",
                              "deep", "after"}));
}

TEST(CliResponseFile, AnEmptyFileAddsNothing) {
  ScratchDirectory dir;
  WriteFile(dir / "empty.rsp", "");
  WriteFile(dir / "blank.rsp", " \r\n\t\x1a");
  Expansion got = Expand("@" + dir.path + "/empty.rsp @" + dir.path + "/blank.rsp");
  EXPECT_EQ(got.status, kExpandOk);
  EXPECT_TRUE(got.names.empty());
}

TEST(CliResponseFile, AMissingFileAborts) {
  ScratchDirectory dir;
  EXPECT_EQ(Expand("a @" + dir.path + "/missing.rsp b").status, kExpandCannotFindAtFile);
  // A lone "@" names no file, and gives the same status as a missing one.
  EXPECT_EQ(Expand("@").status, kExpandCannotFindAtFile);
  EXPECT_EQ(Expand("@" + dir.path).status, kExpandCannotFindAtFile);  // a directory
}

TEST(CliResponseFile, ASelfReferenceExhaustsTheInternalPool) {
  ScratchDirectory dir;
  std::string text = "@" + dir.path + "/self.rsp";
  WriteFile(dir / "self.rsp", text);
  // The steps of Expand are written out here because the checks need the requested size and the
  // gap, which an Expansion does not carry.
  SetupPools();
  std::string tail = text;
  WordList words;
  ASSERT_TRUE(SplitCommandLine(tail, words));
  ArgumentArea area;
  ExpandArguments(words, area);
  ASSERT_EQ(area.status, kExpandInternalOverflow);
  EXPECT_EQ(area.requested, text.size() + 1);
  // The last request did not fit: with its header and the reserve it passes the gap.
  EXPECT_LT(area.gap, area.requested + 4 + 1);
  // Every copy was released on the way back: the pool holds the area alone again.
  EXPECT_GT(InternalGap(), 2 * (area.requested + 4));
}

}  // namespace
