// ranvex's conversion of one file: load the picture, write its GIF beside it, report each step.
//
// One line of messages per name: the input name in upper case, then "  Output file is the input
// file." (a picture named like its GIF is not converted over itself), or "  Loading..." and
// either a failure ("Unable to open file to load.", "Not a valid picture file.", "Unable to open
// file to save.", "  Write failed.") or "  Saving..." and "  Done.", each ending the line with
// CR LF.
#pragma once

#include <string>
#include <string_view>

// The input file name of `word`: the word, with ".pic" appended when it holds no ".".
std::string InputName(std::string_view word);

// The output file name of `word`: the word up to the first "." of its name part (the text after
// its last "/" or "\"), then ".gif"; so "x.y.z" gives "x.gif" and "../pics/a.pcx" gives
// "../pics/a.gif", beside its input.
std::string OutputName(std::string_view word);

// Converts the file named by `word` (as stored by the expansion, in lower case); false when no
// complete GIF was written.
bool ConvertFile(std::string_view word);
