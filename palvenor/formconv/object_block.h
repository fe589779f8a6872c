// The block of observation-file lines that opens a converted object, and the object's name
// and file stem.
//
// A converted object gets the default settings of a first analysis: "NOM name", "FIS stem",
// an empty "PER", "DER 1", "DEA 1", "H0Z", "EXP 1.0", "REM Provisoire", "CAT 1"; the console
// shows "-> name - stem".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// "1234 Ceres" -> "(1234) Ceres": a name without parentheses whose text before its first blank
// is all digits gets its number in parentheses; any other name is returned as it is.
std::string NumberedObjectName(std::string_view name);

// The 6-character file stem of a name: PackedDesignation for a name that begins with "(" or a
// digit, else the first 6 characters; padded on the left with "0" or cut from the left to 6,
// A-Z in lower case and blanks as "_".
std::string ObjectStem(std::string_view name);

// Writes the object block of `name` to `output` (nothing when it is null) and the console
// line; returns the stem.
std::string WriteObjectBlock(std::FILE* output, const std::string& name);

// One line of the observation file and its line end (CR LF, as in the observation file).
void WriteObservationLine(std::FILE* output, std::string_view line);
