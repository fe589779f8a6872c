// The macro and the command list that turn the object's first four plot files into pictures.
//
// The exported picture always has the extension ".gif", whatever the catalogue's picture
// extension is; the command list reads the pictures as "r" + stem + letter + ".fit".
#include "palvenor/run/conversion_scripts.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/io/console.h"
#include "palvenor/io/exit_status.h"
#include "palvenor/io/files.h"
#include "palvenor/records/records.h"

inline constexpr const char* kMacroFile = "palvenor.wcm";
inline constexpr const char* kCommandFile = "palvenor.cnv";
inline constexpr std::string_view kMacroFirstLine =
    "\tApplication (Presentations; \"Presentations\"; Default!; \"FR\")\n";
inline constexpr std::string_view kMacroEnd = "\tFileExit";
inline constexpr int kPictureWidth = 1600;
inline constexpr int kPictureHeight = 1200;
inline constexpr const char* kColourCounts[4] = {"8", "8", "3", "6"};  // letter positions 1..4

// The script's lines are appended at once under its lock; a missing script is put in place
// with its first line `start`, and /INIT starts both scripts anew.
static bool OpenScript(const std::string& name, std::string_view start, LockedAppend& script) {
  return OpenLockedAppend(name, runOptions.init ? AppendStart::kRestart : AppendStart::kCreate,
                          start, script);
}

// A macro closed by /FINI takes nothing more (lines after its FileExit would never run): said,
// the status becomes 2, and the lock released.
static bool MacroClosed(LockedAppend& macro) {
  if (LockedFileEnd(macro, kMacroEnd.size()) != kMacroEnd) return false;
  ConsoleWriteLine(std::string("Script ") + kMacroFile + " d\x82j\x85 ferm\x82 par /FINI: rien n'est ajout\x82" +
                   " (/INIT pour de nouveaux scripts)");
  RaiseExitStatus(kStatusFailure);
  macro.text.clear();
  CloseLockedAppend(macro);
  return true;
}

std::string MacroDirectory() {
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "./";
  return std::string(buffer.data()) + "/";
}

std::string MacroScriptLines(const std::string& directory, const std::string& stem, char letter,
                             bool colour) {
  const std::string p = directory + "r" + stem + letter;
  const std::string bits = IntToText(colour ? 4 : 1, 0);
  std::string text;
  text += "\tIf (DoesFileExist (\"" + p + ".hpg\"))\n";
  text += "\t   FileOpen (FileName: \"" + p + ".hpg\"; ReadOnly: Yes!)\n";
  text += "\t   ExportGIF ( FileName: \"" + p + ".gif\"; WidthInPixels: " +
          IntToText(kPictureWidth, 0) + "; HeightInPixels: " + IntToText(kPictureHeight, 0) +
          "; BitsPerPixel: " + bits + "; DpiX: 100; DpiY: 100;" +
          " SaveSelected: NO!; Interlaced: NO!; TransparencyIndex: -1)\n";
  text += "\t   FileClose (Save: NO!)\n";
  text += "\t   DeleteFile (FileName: \"" + p + ".hpg\"; Prompts: NoPrompts!)\n";
  text += "\tEndIf\n";
  return text;
}

std::string ConversionScriptLine(const std::string& stem, char letter, int position) {
  return std::string("convert -colors ") + kColourCounts[position - 1] + " -normalize r" + stem +
         letter + ".fit p" + stem + letter + ".gif\n";
}

void WriteConversionScripts() {
  const std::string& stem = objectInfo.outputName;
  const std::string directory = MacroDirectory();
  const int letters = std::min(4, static_cast<int>(plotLetterSet.size()));
  LockedAppend macro;
  if (OpenScript(kMacroFile, kMacroFirstLine, macro)) {
    if (MacroClosed(macro)) return;
    for (int i = 1; i <= letters; ++i) {
      macro.text += MacroScriptLines(directory, stem, plotLetterSet[i - 1], runOptions.colour);
    }
    CloseLockedAppend(macro);
  }
  LockedAppend commands;
  if (OpenScript(kCommandFile, {}, commands)) {
    for (int i = 1; i <= letters; ++i) {
      commands.text += ConversionScriptLine(stem, plotLetterSet[i - 1], i);
    }
    CloseLockedAppend(commands);
  }
}

void StartConversionScripts() {
  LockedAppend macro, commands;
  if (OpenScript(kMacroFile, kMacroFirstLine, macro)) CloseLockedAppend(macro);
  if (OpenScript(kCommandFile, {}, commands)) CloseLockedAppend(commands);
}

void CloseMacroScript() {
  LockedAppend macro;
  if (!OpenLockedAppend(kMacroFile, AppendStart::kExisting, {}, macro)) return;
  if (MacroClosed(macro)) return;
  macro.text = kMacroEnd;
  CloseLockedAppend(macro);
}
