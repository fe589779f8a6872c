// Foreign measurement files as CP437 text, and the character-by-character line reading of the
// /FORM= conversion.
#include "palvenor/formconv/foreign_text.h"

#include "palvenor/astro/text.h"
#include "palvenor/io/console.h"
#include "palvenor/io/cp437.h"
#include "palvenor/io/exit_status.h"
#include "palvenor/io/files.h"

// A missing file and an empty one give the same result, so ConvertObservationFormat opens the
// input first to tell them apart.
std::string ReadForeignText(const std::string& name) {
  return IncomingFileText(ReadWholeFile(name));
}

bool RefuseOutputOverInput(const std::string& inputName, const std::string& outputName) {
  if (!SameFile(inputName, outputName)) return false;
  ConsoleWriteLine("Fichier de sortie identique au fichier d'entr\x82" "e: " +
                   CutText(outputName, kMaxTextLength - 48));
  // ConvertObservationFormat simply returns on true, so the failure status has to be raised here.
  RaiseExitStatus(kStatusFailure);
  return true;
}

bool ReadFormLine(std::string_view text, std::size_t& position, std::string& line) {
  line.clear();
  if (position >= text.size()) return false;
  // A longer line comes back in pieces: 300 characters give 255, then 45. After exactly 255, the
  // line end is still unread and gives an empty line next.
  while (position < text.size() && line.size() < kMaxTextLength) {
    const char c = text[position++];
    if (c == '\r' || c == '\n') break;
    line += c == '\t' ? ' ' : c;
  }
  return true;
}
