// The console, code page 437 and case-insensitive file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "palvenor/io/console.h"
#include "palvenor/io/cp437.h"
#include "palvenor/io/files.h"

// Checks text conversion byte by byte, then the console fed from a string, then file lookup on
// disk. The console input is shared by the whole process, so each test that feeds it ends by
// restoring standard input.
TEST(Cp437, BothDirections) {
  // The literals are split where a hex digit follows an escape: \x82b would be read as one number.
  EXPECT_EQ(Cp437ToUtf8("B\x82" "b\x88" "te: \xF1"), "B\xC3\xA9" "b\xC3\xAA" "te: \xC2\xB1");
  EXPECT_EQ(Utf8ToCp437("C\xC3\xA9r\xC3\xA8s \xE2\x82\xAC"), "C\x82r\x8As ?");  // no euro sign
  // Two bytes decoding to the same character would fail here, as only one could come back.
  for (int c = 128; c < 256; ++c) {
    const std::string one(1, static_cast<char>(c));
    ASSERT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << c;
  }
}

TEST(Cp437, IncomingTextDecidesByMultiByteUtf8) {
  EXPECT_EQ(IncomingText("c\xC3\xA9r\xC3\xA8s"), "c\x82r\x8As");  // UTF-8 with accents
  EXPECT_EQ(IncomingText("c\x82r\x8As"), "c\x82r\x8As");          // CP437 already
  EXPECT_EQ(IncomingText("ceres"), "ceres");
  EXPECT_FALSE(IsMultiByteUtf8("\xC3"));  // cut sequence: not UTF-8
}

TEST(Console, YesNoKeysAndEndOfInput) {
  // Q1 skips x and y and takes o; if y counted as yes, the leftover o would answer Q2 with 'O'.
  ConsoleFeedInput("xyo" "\x1b" "n");
  ConsoleCaptureBegin();
  EXPECT_EQ(AskYesNo("Q1: "), 'O');
  EXPECT_TRUE(ConsoleKeyPressed());
  EXPECT_EQ(AskYesNo("Q2: "), 'N');  // the Escape byte is ignored
  EXPECT_FALSE(ConsoleKeyPressed());
  EXPECT_EQ(AskYesNo("Q3: "), 'N');  // end of input
  // Not on a terminal: each question starts a line of its own.
  EXPECT_EQ(ConsoleCaptureEnd(), "Q1: \nQ2: \nQ3: ");
  ConsoleUseStandardInput();
}

TEST(Console, LinesWithoutLineEnds) {
  ConsoleFeedInput("one\r\ntwo\nlast");
  std::string line;
  ASSERT_TRUE(ConsoleReadLine(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(ConsoleReadLine(line));
  EXPECT_EQ(line, "two");
  ASSERT_TRUE(ConsoleReadLine(line));
  // A last line without a line end is still returned; only the next call reports the end.
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(ConsoleReadLine(line));
  ConsoleUseStandardInput();
}

TEST(Files, NamesMatchIgnoringCase) {
  namespace fs = std::filesystem;
  // The process id keeps simultaneous runs apart.
  const fs::path dir = fs::temp_directory_path() / ("palvenor_files_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string upper = (dir / "PALVENOR.OBS").string();
  std::FILE* f = CreateFile(upper);
  ASSERT_NE(f, nullptr);
  std::fputs("NOM x\n", f);
  std::fclose(f);
  // The result is the name as stored on disk, not as asked for.
  EXPECT_EQ(ExistingFileName((dir / "palvenor.obs").string()), upper);
  std::FILE* r = OpenForReading((dir / "Palvenor.Obs").string());
  ASSERT_NE(r, nullptr);
  std::fclose(r);
  EXPECT_EQ(OpenForReading((dir / "missing.obs").string()), nullptr);
  fs::remove_all(dir);
}
