// Files of the current directory, as on the DOS file system: a file that is read or appended is
// found even when the case of its name differs; new files get the exact name built.
//
// Outputs are never lost without a word, nor left cut: a file made anew is written under a
// temporary name and renamed once whole; a file that cannot be created, appended to or written
// is named on the console ("Impossible d'écrire le fichier X"), the run's exit status becomes 2,
// and the run goes on. The files that a batch of runs grows together (the catalogue, the
// scripts, the results table) are appended under an exclusive advisory lock (a POSIX record
// lock, which also holds on NFS): a missing file is put in place with its first lines whole,
// the file is never truncated but by /INIT, and each run's lines go in at once, so that runs
// started together in one folder neither lose nor mix their lines.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The existing name in the same directory that equals `name` ignoring ASCII case, or `name`.
std::string ExistingFileName(const std::string& name);
std::FILE* OpenForReading(const std::string& name);  // nullptr (a folder too): a missing file
std::FILE* CreateFile(const std::string& name);      // created anew (truncated); silent
// The whole content of a file found as OpenForReading finds it; empty when it is missing.
std::string ReadWholeFile(const std::string& name);
// True when the two names lead to one file: the same name as found, or the same file on disk
// (another path to it, a link).
bool SameFile(const std::string& a, const std::string& b);

// "Impossible d'écrire le fichier " and the name, on the console; the exit status becomes 2.
void SayNotWritten(const std::string& name);

// An output file made anew and whole: written under a temporary name of its folder, renamed
// over `name` by CloseWholeFile once every byte is written, so that a full disk leaves no cut
// file (a name that is a link or no regular file, such as /dev/null, is written as it stands).
// Silent: nullptr when it cannot be created.
std::FILE* CreateWholeFile(const std::string& name);
// Closes a file of CreateWholeFile and puts it under its name; false, the temporary file
// removed, when a write, the close or the rename failed.
bool CloseWholeFile(std::FILE* file);

// An output file made as CreateWholeFile makes it; one that cannot be created is said (nullptr).
std::FILE* CreateOutputFile(const std::string& name);
// Closes a file of CreateOutputFile; false, said with its name, when a write, the close or the
// rename failed. Nothing for nullptr (its creation was said).
bool CloseOutputFile(std::FILE* file);
// The names of the outputs this run created with CreateOutputFile, in order.
const std::vector<std::string>& CreatedOutputNames();

// Writes `bytes` as the whole file `name`: into "<name>.part" of the same folder, which then
// takes the name, so that the name never holds a cut file. False, said with the name, when the
// file could not be written (a full disk, a folder without the right); the part is then
// removed and an older file of that name stays as it was.
bool WriteWholeFile(const std::string& name, std::string_view bytes);

// A file of the batch being appended to by this run: the descriptor holding the lock, and the
// run's text, written at CloseLockedAppend.
struct LockedAppend {
  int descriptor = -1;
  std::string name;
  bool wasEmpty = false;  // the file held nothing when the lock was taken (or was restarted)
  std::string text;       // the lines to append
};

// How OpenLockedAppend treats the file it finds.
enum class AppendStart {
  kCreate,    // a missing file is created holding `start`; an existing one is appended to
  kRestart,   // the file is emptied under the lock and gets `start` (/INIT)
  kExisting,  // only an existing file is appended to; a missing one is left missing
};

// Opens `name` for appending without truncation and waits for its exclusive lock. False when
// the file cannot be opened or locked (said, status 2), or, with kExisting, is missing
// (silent).
bool OpenLockedAppend(const std::string& name, AppendStart how, std::string_view start,
                      LockedAppend& file);
// The last `length` bytes of the file as they stand under the lock (fewer in a shorter file;
// empty when it cannot be read).
std::string LockedFileEnd(const LockedAppend& file, std::size_t length);
// Writes the run's text at the end of the file in one piece, then releases the lock and
// closes it; false, said, when the text could not be written, the file then cut back to where
// the text began.
bool CloseLockedAppend(LockedAppend& file);
