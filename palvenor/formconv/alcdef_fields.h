// The texts of ALCDEF fields as the import reads them: blanks around a value, the packed form of
// a position, the fields of a data line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// `text` without the blanks and tabs around it.
std::string TrimmedField(std::string_view text);

// "12:30:45", "03:30.3", "+03 11", "-06 22 10.5": hours or degrees, minutes, seconds (the last
// part given may carry a fraction) into the packed form D.MMSS of the observation file, written
// with up to 6 decimals. False when the text is empty or not such a value.
bool PackedSexagesimalText(const std::string& value, std::string& packed);

// The fields of a data line split at the delimiter, blanks around each removed.
std::vector<std::string> DataFields(std::string_view data, char delimiter);
