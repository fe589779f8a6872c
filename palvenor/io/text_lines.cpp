// Splitting a text into lines whatever the line ends of the system that wrote it.
#include "palvenor/io/text_lines.h"

#include <algorithm>

bool NextTextLine(std::string_view text, std::size_t& position, std::string& line,
                  std::size_t maxLength) {
  line.clear();
  if (position >= text.size()) return false;
  std::size_t end = position;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  line.assign(text.substr(position, std::min(end - position, maxLength)));
  // Any run of CRs followed by LF is one line end; CRs without an LF after them end one line
  // each, as in a file of lone-CR line ends with an empty line in it.
  std::size_t next = end;
  while (next < text.size() && text[next] == '\r') ++next;
  if (next < text.size() && text[next] == '\n') {
    position = next + 1;
  } else {
    position = end < text.size() ? end + 1 : end;
  }
  return true;
}
