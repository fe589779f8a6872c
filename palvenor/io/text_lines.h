// Lines of a text file as observers' files come: a line ends at LF, CR LF, CR CR LF (a DOS file
// converted to DOS once more) or a lone CR (old Macintosh files), so that no line end is ever
// left inside a line where it would hide the number of a fixed-column field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The line that starts at `position` (without its line end, cut to `maxLength` characters);
// `position` moves past the line end. False when `position` is already at the end of `text`.
bool NextTextLine(std::string_view text, std::size_t& position, std::string& line,
                  std::size_t maxLength);
