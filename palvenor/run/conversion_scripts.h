// The picture-conversion scripts that a batch of runs builds for outside tools: the macro
// palvenor.wcm of the presentation program ("Presentations"), which exports each of the first
// four plot files of an object as a GIF picture of 1600 x 1200 pixels and deletes the HP-GL
// file, and palvenor.cnv, one "convert" command per picture that writes its reduced thumbnail
// "p" + stem + letter + ".gif".
//
// Both files are in the current directory and end their lines with LF. A script that is missing,
// or every script under /INIT, is created anew; otherwise the object's lines are appended, at
// once and under the script's lock (files.h). A script that cannot be written is said.
#pragma once

#include <string>

// The directory that the macro names its files in: the current directory as getcwd reports
// it, followed by "/" (the root gives "//").
std::string MacroDirectory();

// The six macro lines (each a tab, the text, LF) of the plot "r" + stem + letter in `directory`
// (which ends with its separator); 4 bits per pixel when `colour`, else 1.
std::string MacroScriptLines(const std::string& directory, const std::string& stem, char letter,
                             bool colour);

// The conversion command of letter position 1..4 (colour counts 8, 8, 3, 6), with its LF.
std::string ConversionScriptLine(const std::string& stem, char letter, int position);

// /CONV after the analysis: 24 macro lines and 4 command lines for the object of the run.
void WriteConversionScripts();

// /INIT: both scripts started anew (the macro with its first line), whatever the run's object
// gives.
void StartConversionScripts();

// /FINI with /CONV: a tab and "FileExit" at the end of palvenor.wcm, without a line end;
// nothing when the file does not exist.
void CloseMacroScript();
