// Object blocks of converted files: the name with its number in parentheses, the file stem
// and the default keyword lines.
#include "palvenor/formconv/object_block.h"

#include "palvenor/formconv/packed_designation.h"
#include "palvenor/io/console.h"

// Builds the lines that open an object in the output, and the names they need. WriteObjectBlock
// derives the stem through ObjectStem, reports it on the console, then sends each line through
// WriteObservationLine. NumberedObjectName is separate: the block writes the name exactly as it is
// given.
static constexpr std::size_t kStemLength = 6;

static constexpr const char* kDefaultSettings[] = {
    "PER", "DER 1", "DEA 1", "H0Z", "EXP 1.0", "REM Provisoire", "CAT 1",
};

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string NumberedObjectName(std::string_view name) {
  if (name.find_first_of("()") != std::string_view::npos) return std::string(name);
  const std::size_t blank = name.find(' ');
  // A leading blank must stop here, because the digit loop would then check nothing and the result
  // would start with "()".
  if (blank == std::string_view::npos || blank == 0) return std::string(name);
  for (std::size_t k = 0; k < blank; ++k) {
    if (!IsDigit(name[k])) return std::string(name);
  }
  return "(" + std::string(name.substr(0, blank)) + ")" + std::string(name.substr(blank));
}

std::string ObjectStem(std::string_view name) {
  const bool designation = !name.empty() && (name.front() == '(' || IsDigit(name.front()));
  std::string stem = designation ? PackedDesignation(name) : std::string(name.substr(0, 6));
  if (stem.size() < kStemLength) stem.insert(0, kStemLength - stem.size(), '0');
  // Padding comes first so that this subtraction cannot wrap. "1998 AB12" packs to "J98A12B",
  // loses its first character and ends as "98a12b"; "(1234) Ceres" gives "001234".
  stem.erase(0, stem.size() - kStemLength);
  for (char& c : stem) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ' ') c = '_';
  }
  return stem;
}

void WriteObservationLine(std::FILE* output, std::string_view line) {
  // With a null output WriteObjectBlock still prints its console line and returns the stem.
  if (output == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), output);
  std::fputs("\r\n", output);
}

std::string WriteObjectBlock(std::FILE* output, const std::string& name) {
  const std::string stem = ObjectStem(name);
  ConsoleWriteLine("-> " + name + " - " + stem);
  WriteObservationLine(output, "NOM " + name);
  WriteObservationLine(output, "FIS " + stem);
  for (const char* line : kDefaultSettings) WriteObservationLine(output, line);
  return stem;
}
