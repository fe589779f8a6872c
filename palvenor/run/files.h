// Files of the current directory, as on the DOS file system: a file that is read or appended is
// found even when the case of its name differs; new files get the exact name built.
#pragma once

#include <cstdio>
#include <string>

// The existing name in the same directory that equals `name` ignoring ASCII case, or `name`.
std::string ExistingFileName(const std::string& name);
std::FILE* OpenForReading(const std::string& name);  // nullptr counts as a missing file
std::FILE* OpenForAppending(const std::string& name);
std::FILE* CreateFile(const std::string& name);     // created anew (truncated)
// The whole content of a file found as OpenForReading finds it; empty when it is missing.
std::string ReadWholeFile(const std::string& name);
