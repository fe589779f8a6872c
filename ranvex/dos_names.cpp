// File names as a DOS user of ranvex expects them: the case rule and the wildcard search.
//
// The directory is read with std::filesystem and the error_code overloads, so that no failure of
// the file system throws; an unreadable directory simply holds no names.
#include "ranvex/dos_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Only the 26 ASCII letters change, whatever the locale; all other bytes, such as those of
// accented letters, must match exactly.
static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

static bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

static std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// Entry names of `directory` ("" = current), sorted by their lower-cased name, then as written.
static std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(directory.empty() ? fs::path(".") : fs::path(directory), error);
  // A failed step also ends the loop, and the names read up to then are kept and sorted.
  for (; !error && it != fs::directory_iterator(); it.increment(error))
    names.push_back(it->path().filename().string());
  // Directory iteration has no promised order. Names that differ only in case, such as "A.pic" and
  // "a.pic", are ordered by their bytes, so the choice among them is repeatable.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string la = Lowered(a), lb = Lowered(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

static bool Exists(const std::string& path) {
  std::error_code error;
  // The link itself is examined, so a dangling symbolic link counts as present; a status error
  // counts as absent.
  return fs::exists(fs::symlink_status(path, error));
}

// Builds the path from left to right, each component being searched for in the directory already
// resolved. With "Pics/A.PIC" on disk, "pics\\a.pic" becomes "Pics/" and then "Pics/A.PIC". Runs
// of separators shrink to one "/", and a component without a match is kept as written.
std::string ResolveNameIgnoringCase(std::string_view name) {
  std::string resolved;
  std::size_t i = 0;
  if (!name.empty() && IsSeparator(name[0])) {
    resolved.push_back('/');
    while (i < name.size() && IsSeparator(name[i])) ++i;
  }
  while (i < name.size()) {
    std::size_t end = i;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string component(name.substr(i, end - i));
    std::string candidate = resolved + component;
    // Directory iteration never yields "." or "..", so a search for them could not succeed.
    if (!Exists(candidate) && component != "." && component != "..") {
      for (const std::string& entry : DirectoryNames(resolved)) {
        if (EqualIgnoringCase(entry, component)) {
          candidate = resolved + entry;
          break;
        }
      }
    }
    resolved = candidate;
    // A trailing separator survives as "/", so CreatedPath can append a file name directly to a
    // resolved directory.
    if (end < name.size()) resolved += '/';
    i = end;
    while (i < name.size() && IsSeparator(name[i])) ++i;
  }
  return resolved;
}

std::size_t DirectoryPartLength(std::string_view name) {
  std::size_t at = name.rfind('\\');
  if (at == std::string_view::npos) at = name.rfind('/');
  if (at == std::string_view::npos) at = name.rfind(':');
  return at == std::string_view::npos ? 0 : at + 1;
}

// Glob match with "*" and "?", ignoring ASCII case; backtracks to the last "*" only, which is
// enough for these two wildcards and keeps the match linear in practice.
static bool GlobMatches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star first takes no characters; its position and the name position are kept for a
      // retry.
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // After a mismatch the star takes one more character: "*ab" against "aab" fails at the
      // second "a", restarts from there and matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool WildcardMatches(std::string_view pattern, std::string_view name) {
  if (GlobMatches(pattern, name)) return true;
  // "*.*" fails on "readme" for want of a dot, then matches as "*".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return GlobMatches(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

static bool IsNormalFile(const std::string& path) {
  std::error_code error;
  // Links are followed here, so a link to a regular file qualifies and a dangling one does not.
  return fs::is_regular_file(fs::status(path, error));
}

std::vector<std::string> FindMatchingFiles(std::string_view directory, std::string_view pattern) {
  std::string where = directory.empty() ? std::string() : ResolveNameIgnoringCase(directory);
  // Entries are appended directly to this prefix for the file check, so it must end in a separator
  // unless empty.
  if (!where.empty() && !IsSeparator(where.back())) where += '/';
  std::vector<std::string> found;
  for (const std::string& entry : DirectoryNames(where)) {
    if (entry.empty() || entry[0] == '.') continue;
    if (!WildcardMatches(pattern, entry)) continue;
    if (IsNormalFile(where + entry)) found.push_back(entry);
  }
  return found;
}

std::FILE* OpenByteFileForReading(std::string_view name) {
  std::string path = ResolveNameIgnoringCase(name);
  // On POSIX systems fopen can open a directory for reading, so the type is checked first.
  if (path.empty() || !IsNormalFile(path)) return nullptr;
  return std::fopen(path.c_str(), "rb");
}

// The path CreateByteFile writes: the directory part found ignoring case, the name as given.
static std::string CreatedPath(std::string_view name) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (IsSeparator(name[i])) cut = i + 1;
  std::string path = cut == 0 ? std::string() : ResolveNameIgnoringCase(name.substr(0, cut));
  path += name.substr(cut);
  return path;
}

std::FILE* CreateByteFile(std::string_view name) {
  std::string path = CreatedPath(name);
  if (path.empty()) return nullptr;
  // Opening truncates an existing file at once, so CreatingWouldOverwrite has to be asked
  // beforehand, as ConvertFile does.
  return std::fopen(path.c_str(), "wb");
}

bool CreatingWouldOverwrite(std::string_view input, std::string_view output) {
  std::string read = ResolveNameIgnoringCase(input), written = CreatedPath(output);
  struct stat a, b;
  // Device and inode together identify a file, so links and differing spellings are caught; an
  // output that does not exist yet fails its stat and gives false.
  return !read.empty() && !written.empty() && ::stat(read.c_str(), &a) == 0 &&
         ::stat(written.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
