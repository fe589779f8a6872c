// Fuzz target: the /FORM= converter and the /ALCDEF= import on arbitrary input.
//
// Input layout: the first byte chooses the conversion (bit 0: ALCDEF) and the default error of
// /FORM= (bits 1-2: 0, 0.01, 0.02 or 0.03 mag); for /FORM= the form string follows up to the
// first line feed (at most 64 bytes), and the rest is the foreign file. The files live in the
// current directory, the fuzzer's scratch directory.
//
// Checks on the output: every measurement line holds only digits, blanks, "." and "-" besides
// its one flag letter (so no "nan" or "inf", no stray text), every line but the copied observer
// lines is a keyword line of an object block or a position; a failed import leaves no file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "palvenor/astro/text.h"
#include "palvenor/formconv/alcdef_import.h"
#include "palvenor/formconv/form_conversion.h"
#include "palvenor/io/console.h"
#include "palvenor/io/fields.h"
#include "palvenor/io/files.h"

static constexpr std::size_t kMaxForm = 64;
static const char* const kInput = "fuzz_in.txt";
static const char* const kOutput = "fuzz_out.obs";

static bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

static bool IsKeywordLine(std::string_view line) {
  // The settings of /FORM= (DER 1, DEA 1, H0Z) and of /ALCDEF= (DER 2, DEA 3, BIM, DRA, SEP).
  static constexpr const char* kKeywords[] = {"NOM ", "FIS ", "PER", "DER 1", "DEA 1", "H0Z",
                                              "DER 2", "DEA 3", "BIM", "DRA", "SEP", "EXP 1.0",
                                              "REM Provisoire", "CAT 1", "ASC ", "DEC "};
  for (const char* keyword : kKeywords) {
    if (StartsWith(line, keyword)) return true;
  }
  return false;
}

// An observer line: its first word folds to MES (/FORM= copies it with the case and accents
// of the input).
static bool IsObserverLine(std::string_view line) {
  std::string words(line);
  return FoldText(NextWord(words)) == "MES";
}

static bool IsMeasurementLine(std::string_view line) {
  int letters = 0;
  for (char c : line) {
    if ((c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '-') continue;
    if (c != 'T' && c != 'A' && c != 'B') return false;
    ++letters;
  }
  return letters <= 1 && line.size() >= 20;
}

static void CheckOutput(const std::string& output) {
  std::size_t position = 0;
  while (position < output.size()) {
    const std::size_t end = output.find("\r\n", position);
    if (end == std::string::npos) std::abort();  // every line ends with CR LF
    const std::string_view line(output.data() + position, end - position);
    if (!IsKeywordLine(line) && !IsObserverLine(line) && !IsMeasurementLine(line)) std::abort();
    position = end + 2;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string form;
  if ((mode & 1) == 0) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos || end > kMaxForm) return 0;
    form.assign(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  std::FILE* input = std::fopen(kInput, "wb");
  if (input == nullptr) std::abort();
  std::fwrite(rest.data(), 1, rest.size(), input);
  std::fclose(input);

  std::remove(kOutput);
  ConsoleCaptureBegin();
  if ((mode & 1) != 0) {
    // A failed import writes no output file.
    if (ImportAlcdef(kInput, kOutput) != AlcdefOutcome::kConverted) {
      ConsoleCaptureEnd();
      if (std::fopen(kOutput, "rb") != nullptr) std::abort();
      return 0;
    }
  } else {
    ConvertObservationFormat(form, kInput, kOutput, 1, 1, 0.01 * ((mode >> 1) & 3));
  }
  ConsoleCaptureEnd();
  CheckOutput(ReadWholeFile(kOutput));
  return 0;
}
