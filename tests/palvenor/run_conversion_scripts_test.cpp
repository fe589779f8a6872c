// The picture-conversion scripts: the macro lines against the example of the format, creating
// and appending, bits per pixel, other letter sets and the closing line of /FINI.
#include <gtest/gtest.h>

#include "test_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "palvenor/run/conversion_scripts.h"
#include "palvenor/records/records.h"

namespace {


// The six lines of the format's example for the plot C:\OBS\r433a of a monochrome run.
const std::string kExample433a =
    "\tIf (DoesFileExist (\"C:\\OBS\\r433a.hpg\"))\n"
    "\t   FileOpen (FileName: \"C:\\OBS\\r433a.hpg\"; ReadOnly: Yes!)\n"
    "\t   ExportGIF ( FileName: \"C:\\OBS\\r433a.gif\"; WidthInPixels: 1600; HeightInPixels: 1200; "
    "BitsPerPixel: 1; DpiX: 100; DpiY: 100; SaveSelected: NO!; Interlaced: NO!; "
    "TransparencyIndex: -1)\n"
    "\t   FileClose (Save: NO!)\n"
    "\t   DeleteFile (FileName: \"C:\\OBS\\r433a.hpg\"; Prompts: NoPrompts!)\n"
    "\tEndIf\n";
// Opens a macro that the program creates. The tests below expect it once per file and not once per
// object, and they expect none when the file was already there.
const std::string kApplicationLine =
    "\tApplication (Presentations; \"Presentations\"; Default!; \"FR\")\n";

struct ConversionScripts : ::testing::Test {
  std::filesystem::path saved, dir;
  void SetUp() override {
    ResetRunRecords();
    saved = std::filesystem::current_path();
    // The process number keeps test programs that run at the same time apart. Tests of one process
    // share the name, so whatever an earlier one left is removed before the directory is created.
    dir = std::filesystem::temp_directory_path() / ("scripts_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    objectInfo.outputName = "433";
  }
  void TearDown() override {
    // The directory must be left before it is removed: otherwise the process would stand in a
    // directory that no longer exists, and current_path() in the next SetUp would throw.
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
  }
  // The 24 macro lines of the object in the current directory.
  std::string MacroLinesOf(const char* letters, bool colour) {
    // Six lines for each of the first four letters, so `letters` needs at least four characters.
    // The lines come from MacroScriptLines itself: their wording is checked only against the
    // example, while the tests that use this helper check which letters are written, in what order
    // and how often.
    std::string text;
    for (int i = 0; i < 4; ++i) {
      // The path is asked for again, not taken from `dir`, because the system may report the same
      // directory under another name when the temporary directory is reached through a symbolic
      // link.
      text += MacroScriptLines(std::filesystem::current_path().string() + "/", "433", letters[i],
                               colour);
    }
    return text;
  }
};

}  // namespace

TEST_F(ConversionScripts, MacroLinesOfTheExample) {
  EXPECT_EQ(MacroScriptLines("C:\\OBS\\", "433", 'a', false), kExample433a);
  std::string colour = kExample433a;
  // 15 is the length of "BitsPerPixel: 1". Colour changes that one value from 1 to 4, and the rest
  // of the six lines must stay the same.
  colour.replace(colour.find("BitsPerPixel: 1"), 15, "BitsPerPixel: 4");
  EXPECT_EQ(MacroScriptLines("C:\\OBS\\", "433", 'a', true), colour);
}

TEST_F(ConversionScripts, CommandLines) {
  // The position in the letter set, counted from 1, chooses the number of colours, and the letter
  // only goes into the file names: d and h both stand at position 4 and both get 6 colours.
  struct Case { char letter; int position; const char* want; };
  const Case cases[] = {
      {'a', 1, "convert -colors 8 -normalize r433a.fit p433a.gif\n"},
      {'b', 2, "convert -colors 8 -normalize r433b.fit p433b.gif\n"},
      {'c', 3, "convert -colors 3 -normalize r433c.fit p433c.gif\n"},
      {'d', 4, "convert -colors 6 -normalize r433d.fit p433d.gif\n"},
      {'h', 4, "convert -colors 6 -normalize r433h.fit p433h.gif\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConversionScriptLine("433", c.letter, c.position), c.want);
}

TEST_F(ConversionScripts, DirectoryOfTheMacro) {
  EXPECT_EQ(MacroDirectory(), std::filesystem::current_path().string() + "/");
  // The separator is added even to a path that already ends in one, so "/" becomes "//".
  std::filesystem::current_path("/");
  EXPECT_EQ(MacroDirectory(), "//");  // the root: two separators before the "r"
  EXPECT_NE(MacroScriptLines(MacroDirectory(), "433", 'a', false).find("\"//r433a.hpg\""),
            std::string::npos);
  std::filesystem::current_path(dir);
}

TEST_F(ConversionScripts, NewScriptsAndAppending) {
  WriteConversionScripts();  // no file yet, no /INIT: both are created
  // Positions 1 to 4 go with the letters a to d, the set in force after the records are reset.
  const std::string commands = ConversionScriptLine("433", 'a', 1) +
                               ConversionScriptLine("433", 'b', 2) +
                               ConversionScriptLine("433", 'c', 3) +
                               ConversionScriptLine("433", 'd', 4);
  EXPECT_EQ(ReadFileBytes("palvenor.wcm"), kApplicationLine + MacroLinesOf("abcd", false));
  EXPECT_EQ(ReadFileBytes("palvenor.cnv"), commands);
  WriteConversionScripts();  // a second object of the batch appends
  // Only the object's 24 lines are repeated; the application line stays single at the head.
  EXPECT_EQ(ReadFileBytes("palvenor.wcm"),
            kApplicationLine + MacroLinesOf("abcd", false) + MacroLinesOf("abcd", false));
  EXPECT_EQ(ReadFileBytes("palvenor.cnv"), commands + commands);
  runOptions.init = true;  // /INIT starts both anew
  WriteConversionScripts();
  EXPECT_EQ(ReadFileBytes("palvenor.wcm"), kApplicationLine + MacroLinesOf("abcd", false));
  EXPECT_EQ(ReadFileBytes("palvenor.cnv"), commands);
}

TEST_F(ConversionScripts, AnExistingEmptyMacroGetsNoApplicationLine) {
  // Creates the macro with no content: that the file exists, not its size, decides that the
  // application line is left out.
  std::ofstream("palvenor.wcm").close();
  std::ofstream("palvenor.cnv") << "convert earlier\n";
  WriteConversionScripts();
  EXPECT_EQ(ReadFileBytes("palvenor.wcm"), MacroLinesOf("abcd", false));
  // A match at position 0 shows that the earlier command is kept and that the new ones start right
  // after it.
  EXPECT_EQ(ReadFileBytes("palvenor.cnv").rfind("convert earlier\nconvert -colors 8", 0), 0u);
}

TEST_F(ConversionScripts, ColourAndLetterSet) {
  runOptions.colour = true;
  // Seven letters are given, but only the first four are plotted pictures for the scripts: x, y
  // and z must not appear.
  plotLetterSet = "efghxyz";
  runOptions.pictureExtension = ".png";  // the exported picture is a GIF all the same
  WriteConversionScripts();
  EXPECT_EQ(ReadFileBytes("palvenor.wcm"), kApplicationLine + MacroLinesOf("efgh", true));
  EXPECT_NE(ReadFileBytes("palvenor.cnv").find("r433h.fit p433h.gif\n"), std::string::npos);
  EXPECT_EQ(ReadFileBytes("palvenor.wcm").find(".png"), std::string::npos);
}

TEST_F(ConversionScripts, CloseMacroScript) {
  CloseMacroScript();  // no macro: nothing is created
  EXPECT_FALSE(std::filesystem::exists("palvenor.wcm"));
  WriteConversionScripts();
  const std::string macro = ReadFileBytes("palvenor.wcm");
  CloseMacroScript();
  // The closing line has no line end of its own, so it belongs after the last object: anything
  // appended later would continue on the same line.
  EXPECT_EQ(ReadFileBytes("palvenor.wcm"), macro + "\tFileExit");
}
