// Files of the current directory with the DOS file system's indifference to the case of names.
#include "palvenor/run/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

// Opens files by name while tolerating a different case in the last part of the path. Reading and
// appending go through ExistingFileName, which prefers the exact name and otherwise scans the
// directory; CreateFile skips that search.
static bool FileExists(const std::string& name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0;
}

std::string ExistingFileName(const std::string& name) {
  if (name.empty() || FileExists(name)) return name;
  const std::size_t slash = name.rfind('/');
  // The slash is kept so that directory and entry join directly: "data/X.OBS" gives "data/" and
  // "X.OBS". Case is ignored in the leaf alone.
  const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return name;
  std::string found = name;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, leaf.c_str()) == 0) {
      // Copied into a string because the entry is no longer valid after closedir. With several
      // matches, the first in directory order wins.
      found = slash == std::string::npos ? std::string(entry->d_name)
                                         : directory + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

std::FILE* OpenForReading(const std::string& name) {
  return std::fopen(ExistingFileName(name).c_str(), "rb");
}

std::FILE* OpenForAppending(const std::string& name) {
  return std::fopen(ExistingFileName(name).c_str(), "ab");
}

std::FILE* CreateFile(const std::string& name) { return std::fopen(name.c_str(), "wb"); }

std::string ReadWholeFile(const std::string& name) {
  std::string bytes;
  std::FILE* file = OpenForReading(name);
  if (file == nullptr) return bytes;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}
