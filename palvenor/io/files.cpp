// Files of the current directory with the DOS file system's indifference to the case of names,
// the outputs whose failures are said, and the locked appends of a batch's shared files.
#include "palvenor/io/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/io/console.h"
#include "palvenor/io/exit_status.h"

static bool FileExists(const std::string& name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0;
}

std::string ExistingFileName(const std::string& name) {
  if (name.empty() || FileExists(name)) return name;
  const std::size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return name;
  std::string found = name;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, leaf.c_str()) == 0) {
      found = slash == std::string::npos ? std::string(entry->d_name)
                                         : directory + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

std::FILE* OpenForReading(const std::string& name) {
  // A folder opens, but reads as nothing: it is no file to read.
  const std::string found = ExistingFileName(name);
  struct stat info;
  if (::stat(found.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
  return std::fopen(found.c_str(), "rb");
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

bool SameFile(const std::string& a, const std::string& b) {
  const std::string foundA = ExistingFileName(a), foundB = ExistingFileName(b);
  if (foundA == foundB) return true;
  struct stat infoA, infoB;
  return ::stat(foundA.c_str(), &infoA) == 0 && ::stat(foundB.c_str(), &infoB) == 0 &&
         infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

void SayNotWritten(const std::string& name) {
  ConsoleStartLine();
  ConsoleWriteLine("Impossible d'\x82" "crire le fichier " + CutText(name, kMaxTextLength - 32));
  RaiseExitStatus(kStatusFailure);
}

// ---- Outputs created anew -------------------------------------------------------------------

// The outputs that are open: each is written under a temporary name of its folder and renamed
// over its own name once whole, so that a full disk leaves no cut file (the file stays as it
// was, or missing). A name that is a link or no regular file (a device such as /dev/null, a
// FIFO) is written as it stands: there is nothing to rename over it.
struct OpenOutput {
  std::FILE* file;
  std::string name;
  std::string temporary;  // empty: written under its own name
};
static std::vector<OpenOutput> openOutputs;
static std::vector<std::string> createdOutputs;

const std::vector<std::string>& CreatedOutputNames() { return createdOutputs; }

static std::string TemporaryName(const std::string& name) {
  static int made = 0;
  const std::size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  return directory + ".palvenor-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".tmp";
}

std::FILE* CreateWholeFile(const std::string& name) {
  struct stat info;
  const bool asItStands = ::lstat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
  const std::string temporary = asItStands ? std::string() : TemporaryName(name);
  std::FILE* file = CreateFile(asItStands ? name : temporary);
  if (file != nullptr) openOutputs.push_back({file, name, temporary});
  return file;
}

bool CloseWholeFile(std::FILE* file) {
  if (file == nullptr) return false;
  OpenOutput output{file, {}, {}};
  for (std::size_t i = 0; i < openOutputs.size(); ++i) {
    if (openOutputs[i].file != file) continue;
    output = openOutputs[i];
    openOutputs.erase(openOutputs.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (output.temporary.empty()) return flushed && closed;
  if (flushed && closed && std::rename(output.temporary.c_str(), output.name.c_str()) == 0) return true;
  std::remove(output.temporary.c_str());
  return false;
}

static std::string NameOf(std::FILE* file) {
  for (const OpenOutput& output : openOutputs) {
    if (output.file == file) return output.name;
  }
  return {};
}

std::FILE* CreateOutputFile(const std::string& name) {
  std::FILE* file = CreateWholeFile(name);
  if (file == nullptr) {
    SayNotWritten(name);
    return nullptr;
  }
  createdOutputs.push_back(name);
  return file;
}

bool CloseOutputFile(std::FILE* file) {
  if (file == nullptr) return false;
  const std::string name = NameOf(file);
  if (CloseWholeFile(file)) return true;
  SayNotWritten(name);
  return false;
}

bool WriteWholeFile(const std::string& name, std::string_view bytes) {
  const std::string part = name + ".part";
  std::FILE* file = CreateFile(part);
  bool written = file != nullptr;
  if (written) {
    written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written && std::ferror(file) == 0;
    written = std::fclose(file) == 0 && written;
  }
  if (written) written = std::rename(part.c_str(), name.c_str()) == 0;
  if (!written) {
    std::remove(part.c_str());
    SayNotWritten(name);
  }
  return written;
}

// ---- Locked appends -------------------------------------------------------------------------

static bool WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(descriptor, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Waits for the exclusive lock of the whole file.
static bool LockWholeFile(int descriptor) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  while (::fcntl(descriptor, F_SETLKW, &lock) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Puts a missing file in place holding `start`, whole: written to a scratch file of the same
// directory, then linked under its name, which fails when another run was first (its file then
// stands, with its own start). False when the file can be neither made nor found.
static bool PlaceNewFile(const std::string& name, std::string_view start) {
  const std::string scratch = name + ".tmp" + std::to_string(::getpid());
  const int descriptor = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (descriptor < 0) return FileExists(name);
  const bool written = WriteAll(descriptor, start);
  const bool closed = ::close(descriptor) == 0;
  bool placed = false;
  if (written && closed) {
    placed = ::link(scratch.c_str(), name.c_str()) == 0 || errno == EEXIST;
    // A file system without hard links: the name is taken only if it is still free.
    if (!placed && (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP)) {
      const int made = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (made >= 0) placed = WriteAll(made, start) && ::close(made) == 0;
      else placed = errno == EEXIST;
    }
  }
  ::unlink(scratch.c_str());
  return placed;
}

bool OpenLockedAppend(const std::string& name, AppendStart how, std::string_view start,
                      LockedAppend& file) {
  file = LockedAppend{};
  file.name = ExistingFileName(name);
  const bool exists = FileExists(file.name);
  if (!exists && how == AppendStart::kExisting) return false;
  if (!exists && how == AppendStart::kCreate && !start.empty() &&
      !PlaceNewFile(file.name, start)) {
    SayNotWritten(file.name);
    return false;
  }
  // Read as well as written, so that the run can see under the lock how the file ends (another
  // descriptor of the file would release the lock when closed).
  const int flags = O_RDWR | O_APPEND | (how == AppendStart::kExisting ? 0 : O_CREAT);
  file.descriptor = ::open(file.name.c_str(), flags, 0666);
  if (file.descriptor < 0 && errno == EACCES) {  // a file that may be written but not read
    file.descriptor = ::open(file.name.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666);
  }
  if (file.descriptor < 0 || !LockWholeFile(file.descriptor)) {
    if (file.descriptor < 0 && how == AppendStart::kExisting && errno == ENOENT) return false;
    if (file.descriptor >= 0) ::close(file.descriptor);
    file.descriptor = -1;
    SayNotWritten(file.name);
    return false;
  }
  if (how == AppendStart::kRestart) {
    if (::ftruncate(file.descriptor, 0) != 0) {
      ::close(file.descriptor);
      file.descriptor = -1;
      SayNotWritten(file.name);
      return false;
    }
    file.wasEmpty = true;
    file.text = std::string(start);
  } else {
    struct stat info;
    file.wasEmpty = ::fstat(file.descriptor, &info) == 0 && info.st_size == 0;
  }
  return true;
}

std::string LockedFileEnd(const LockedAppend& file, std::size_t length) {
  struct stat info;
  if (file.descriptor < 0 || ::fstat(file.descriptor, &info) != 0) return {};
  const auto size = static_cast<std::size_t>(info.st_size);
  const std::size_t start = size > length ? size - length : 0;
  std::string bytes(size - start, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(file.descriptor, bytes.data() + got, bytes.size() - got,
                              static_cast<off_t>(start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool CloseLockedAppend(LockedAppend& file) {
  if (file.descriptor < 0) return false;
  // A text that could not be written whole (a full disk) is taken back out, under the lock, so
  // that no run's lines are glued to a torn row.
  struct stat before;
  const bool sized = ::fstat(file.descriptor, &before) == 0;
  const bool written = WriteAll(file.descriptor, file.text);
  if (!written && sized) (void)!::ftruncate(file.descriptor, before.st_size);
  // Closing the descriptor releases the lock, after the text is in the file.
  const bool closed = ::close(file.descriptor) == 0;
  file.descriptor = -1;
  file.text.clear();
  if (written && closed) return true;
  SayNotWritten(file.name);
  return false;
}
