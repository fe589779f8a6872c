// Fuzz target: ranvex's word expansion with response files.
//
// The input is cut at its 0xFF bytes into a command tail and the texts of three response files
// (a.rsp, b.rsp and sub/c.rsp) of a working directory that also holds a few picture names for
// the wildcards. Every name stays inside that directory: no text may begin a name with "/" or
// "\" (after a separator or "@"), and ".." cannot occur. After each expansion the ArgumentArea
// is checked: the names fill exactly the bytes used, none holds an upper-case letter, and the
// pools are whole again after a failure.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ranvex/command_line.h"
#include "ranvex/pools.h"

static bool IsSeparatorByte(unsigned char c) { return c <= 32; }

// Keeps names inside the working directory.
static std::string KeepInside(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char& c = text[i];
    unsigned char before = i == 0 ? 0 : static_cast<unsigned char>(text[i - 1]);
    if ((c == '/' || c == '\\') && (i == 0 || IsSeparatorByte(before) || before == '@')) c = '_';
    if (c == '.' && before == '.') c = '_';
  }
  return text;
}

static void WriteText(const char* path, const std::string& text) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

static std::string gHome;  // the fuzzer's own directory, where its corpus paths start

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gHome = std::filesystem::current_path().string();
  std::filesystem::remove_all("words");
  std::filesystem::create_directories("words/sub");
  for (const char* name : {"p1.pcx", "P2.PCX", "pic7.pic", "sub/Shot.bsv", "@x.pcx"})
    WriteText((std::string("words/") + name).c_str(), "x");
  return 0;
}

static void ExpandInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (chdir((gHome + "/words").c_str()) != 0) std::abort();
  ExpandInput(data, size);
  if (chdir(gHome.c_str()) != 0) std::abort();
  return 0;
}

static void ExpandInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(4);
  std::size_t part = 0, start = 0;
  for (std::size_t i = 0; i <= size && part < parts.size(); ++i) {
    if (i == size || data[i] == 0xFF) {
      parts[part++] = KeepInside(data + start, i - start);
      start = i + 1;
    }
  }
  WriteText("a.rsp", parts[1]);
  WriteText("b.rsp", parts[2]);
  WriteText("sub/c.rsp", parts[3]);

  SetupPools(kInternalPoolBytes, 0);  // the expansion takes nothing from the ExternalPool
  std::uint16_t gapBefore = InternalGap();
  std::string tail = parts[0];
  WordList words;
  if (!SplitCommandLine(tail, words)) return;
  ArgumentArea area;
  ExpandArguments(words, area);
  if (area.status != kExpandOk) {
    // Every response-file text was released on the way back: only the area is held.
    if (area.bytes != nullptr) FreeInternal(area.bytes);
    if (InternalGap() != gapBefore) std::abort();
    return;
  }
  std::size_t bytes = 0;
  for (int i = 0; i < area.count; ++i) {
    const char* name = ArgumentName(area, i);
    std::size_t length = std::strlen(name);
    for (std::size_t k = 0; k < length; ++k)
      if (name[k] >= 'A' && name[k] <= 'Z') std::abort();
    bytes += length + 1;
  }
  if (bytes != area.used || std::strcmp(ArgumentName(area, 0), "c") != 0) std::abort();
}
