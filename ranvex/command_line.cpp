// ranvex's command line: splitting the command tail and expanding the words into names.
//
// Names longer than the 63 characters of the old name buffers are kept whole: paths on this file
// system are long, and the ArgumentArea bounds the total anyway. A numbered sequence whose count
// reads 0 ("+0", "+-0", "+--3") adds no name, and a count is read up to 65535 at most.
#include "ranvex/command_line.h"

#include <cstring>
#include <string>
#include <vector>

#include "ranvex/dos_names.h"
#include "ranvex/pools.h"
#include "ranvex/response_files.h"

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

SwitchKind ClassifyWord(const char* word) {
  std::string folded = word;
  for (char& c : folded) c = LowerAscii(c);
  if (folded == "-h" || folded == "--help" || folded == "/?") return SwitchKind::kHelp;
  if (folded == "--version") return SwitchKind::kVersion;
  return folded[0] == '-' ? SwitchKind::kUnknown : SwitchKind::kName;
}

std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

bool SplitCommandLine(std::string& tail, WordList& words) {
  static char placeholder[] = "c";
  words.count = 0;
  words.word[words.count++] = placeholder;
  for (char& c : tail) {
    if (c == ' ' || c == '\t') c = '\0';
    c = LowerAscii(c);
  }
  // The tail ends at its first zero byte once split; c_str() supplies the final one.
  char* text = tail.data();
  std::size_t length = tail.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\0' || (i > 0 && text[i - 1] != '\0')) continue;
    if (words.count + 1 > kMaxWordEntries) return false;  // a 32nd entry
    words.word[words.count++] = text + i;
  }
  return true;
}

// Steps the digits of `name` up (+1) or down (-1) as an odometer, from the last digit leftward
// across non-digits; a carry out of the leftmost digit is lost.
static void StepName(char* name, int direction) {
  char low = direction > 0 ? '9' : '0';
  char wrap = direction > 0 ? '0' : '9';
  for (std::size_t i = std::strlen(name); i > 0; --i) {
    char& c = name[i - 1];
    if (!IsDigit(c)) continue;
    if (c != low) {
      c = static_cast<char>(c + direction);
      return;
    }
    c = wrap;
  }
}

// The numbered sequence `word`, whose "+" stands at `plus`: |n| names counting up from the name
// for n > 0, counting down to it for n < 0.
static void ExpandSequence(ArgumentArea& area, char* word, std::size_t plus) {
  word[plus] = '\0';
  const char* count = word + plus + 1;
  bool negative = *count == '-';
  if (negative) ++count;
  long n = 0;
  for (; IsDigit(*count); ++count) {
    n = n * 10 + (*count - '0');
    if (n > 65535) n = 65535;
  }
  int direction = negative ? -1 : 1;
  if (negative)
    for (long i = 1; i < n; ++i) StepName(word, 1);
  for (long i = 0; i < n && area.status == kExpandOk; ++i) {
    if (i > 0) StepName(word, direction);
    AddArgument(area, word, true);
  }
}

// Every normal file matching the pattern `word`, its name lower-cased in place of the name part.
static void ExpandWildcard(ArgumentArea& area, const char* word) {
  std::string pattern(word);
  std::size_t cut = DirectoryPartLength(pattern);
  std::string directory = pattern.substr(0, cut);
  for (const std::string& found : FindMatchingFiles(directory, pattern.substr(cut))) {
    std::string path = directory;
    for (char c : found) path += LowerAscii(c);
    AddArgument(area, path.c_str(), false);
    if (area.status != kExpandOk) return;
  }
}

void ExpandWord(ArgumentArea& area, char* word) {
  if (area.status != kExpandOk) return;
  if (std::strpbrk(word, "?*") != nullptr) {
    ExpandWildcard(area, word);
    return;
  }
  std::size_t length = std::strlen(word);
  if (length > 0 && IsDigit(word[length - 1])) {
    std::size_t i = length;
    while (i > 0 && (IsDigit(word[i - 1]) || word[i - 1] == '-')) --i;
    if (i > 0 && word[i - 1] == '+') {
      ExpandSequence(area, word, i - 1);
      return;
    }
  }
  AddArgument(area, word, true);
}

// Expands the tokens of the response file `name` into `area`, each as the same word given on the
// command line.
static void ExpandResponseFile(ArgumentArea& area, const char* name) {
  const ResponseText response = ReadResponseText(area, name);
  if (response.text == nullptr) return;
  char* text = response.text;
  const std::size_t got = response.length;
  for (std::size_t i = 0; i < got && area.status == kExpandOk;) {
    if (text[i] == '\0') {
      ++i;
      continue;
    }
    std::size_t length = std::strlen(text + i);  // before ExpandWord changes the token
    ExpandWord(area, text + i);
    i += length;
  }
  FreeInternal(text);
}

void AddArgument(ArgumentArea& area, const char* text, bool mayReferToResponseFile) {
  if (area.status != kExpandOk) return;
  if (mayReferToResponseFile && text[0] == '@') {
    ExpandResponseFile(area, text + 1);
    return;
  }
  std::size_t bytes = std::strlen(text) + 1;
  if (area.used + bytes >= area.size) {
    area.status = kExpandTooManyParameters;
    return;
  }
  std::memcpy(area.bytes + area.used, text, bytes);
  area.used = static_cast<std::uint16_t>(area.used + bytes);
  ++area.count;
}

// Marks an InternalPool overflow of `requested` bytes in the area.
static void NoteInternalOverflow(ArgumentArea& area, std::uint16_t requested) {
  area.status = kExpandInternalOverflow;
  area.requested = requested;
  area.gap = InternalGap();
}

void ExpandArguments(WordList& words, ArgumentArea& area) {
  area = ArgumentArea{};
  std::uint16_t gap = InternalGap();
  std::uint16_t size = gap > kArgumentReserve ? static_cast<std::uint16_t>(gap - kArgumentReserve) : 0;
  area.bytes = static_cast<char*>(TryAllocInternal(size));
  if (area.bytes == nullptr) {
    NoteInternalOverflow(area, size);
    return;
  }
  area.size = size;
  for (int i = 0; i < words.count && area.status == kExpandOk; ++i) ExpandWord(area, words.word[i]);
  if (area.status != kExpandOk) return;
  area.bytes = static_cast<char*>(ResizeInternal(area.bytes, area.used));
  area.size = area.used;
  std::uint32_t wanted = 2u * area.count;
  std::uint16_t listBytes = wanted > 0xFFFFu ? 0xFFFFu : static_cast<std::uint16_t>(wanted);
  area.offsets = static_cast<std::uint16_t*>(wanted > 0xFFFFu ? nullptr : TryAllocInternal(listBytes));
  if (area.offsets == nullptr) {
    NoteInternalOverflow(area, listBytes);
    return;
  }
  std::uint16_t at = 0;
  for (std::uint16_t i = 0; i < area.count; ++i) {
    area.offsets[i] = at;
    at = static_cast<std::uint16_t>(at + std::strlen(area.bytes + at) + 1);
  }
}

const char* ArgumentName(const ArgumentArea& area, int i) { return area.bytes + area.offsets[i]; }
