// The macro and the command list that turn the object's first four plot files into pictures.
//
// The exported picture always has the extension ".gif", whatever the catalogue's picture
// extension is; the command list reads the pictures as "r" + stem + letter + ".fit".
#include "palvenor/run/conversion_scripts.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/run/files.h"
#include "palvenor/run/records.h"

inline constexpr const char* kMacroFile = "palvenor.wcm";
inline constexpr const char* kCommandFile = "palvenor.cnv";
inline constexpr std::string_view kMacroFirstLine =
    "\tApplication (Presentations; \"Presentations\"; Default!; \"FR\")\n";
inline constexpr int kPictureWidth = 1600;
inline constexpr int kPictureHeight = 1200;
inline constexpr const char* kColourCounts[4] = {"8", "8", "3", "6"};  // letter positions 1..4

static void Write(std::FILE* f, std::string_view text) {
  if (f != nullptr && !text.empty()) std::fwrite(text.data(), 1, text.size(), f);
}

static bool Exists(const std::string& name) {
  std::FILE* f = OpenForReading(name);
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// Created anew when missing or under /INIT (true), else opened for appending (false).
static std::FILE* OpenScript(const std::string& name, bool& created) {
  created = !Exists(name) || runOptions.init;
  return created ? CreateFile(name) : OpenForAppending(name);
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
  bool created = false;
  std::FILE* macro = OpenScript(kMacroFile, created);
  if (created) Write(macro, kMacroFirstLine);
  for (int i = 1; i <= 4 && i <= static_cast<int>(plotLetterSet.size()); ++i) {
    Write(macro, MacroScriptLines(directory, stem, plotLetterSet[i - 1], runOptions.colour));
  }
  if (macro != nullptr) std::fclose(macro);

  std::FILE* commands = OpenScript(kCommandFile, created);
  for (int i = 1; i <= 4 && i <= static_cast<int>(plotLetterSet.size()); ++i) {
    Write(commands, ConversionScriptLine(stem, plotLetterSet[i - 1], i));
  }
  if (commands != nullptr) std::fclose(commands);
}

void CloseMacroScript() {
  if (!Exists(kMacroFile)) return;
  std::FILE* macro = OpenForAppending(kMacroFile);
  Write(macro, "\tFileExit");
  if (macro != nullptr) std::fclose(macro);
}
