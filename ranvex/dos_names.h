// File names as a DOS user of ranvex expects them on a case-sensitive file system.
//
// ranvex lower-cases every name it is given, while the files on disk may carry any case. A name
// is therefore looked up component by component: a component that exists as written is taken as
// it is, otherwise the entry of that directory whose name equals it ignoring ASCII case (the first
// one in name order when several do). Both "/" and "\" separate the components of a name.
//
// Wildcards ("?" one character, "*" any run of characters) match the name part of a pattern
// ignoring ASCII case, against normal files only: directories, special files and hidden files
// (names beginning with ".") are left out, as the DOS directory search leaves out directory,
// hidden and system entries. A pattern ending in ".*" also matches names without an extension,
// so that "*.*" finds every file. Matches come sorted by name so the order is stable.
//
// Shares no code with palvenor; only the standard library is used.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The path on disk for `name`, found by the case rule above; `name` itself when nothing fits.
std::string ResolveNameIgnoringCase(std::string_view name);

// Length of the directory part of `name`: up to and including its last "\", else its last "/",
// else its last ":" (0 when it has none). The name part follows it.
std::size_t DirectoryPartLength(std::string_view name);

// True when the name part `name` matches the wildcard `pattern`, ignoring ASCII case.
bool WildcardMatches(std::string_view pattern, std::string_view name);

// The names (name parts, as they are on disk) of the normal files of `directory` ("" = the
// current directory; looked up by the case rule) that match `pattern`, sorted by name.
std::vector<std::string> FindMatchingFiles(std::string_view directory, std::string_view pattern);

// Opens an existing normal file for reading bytes, found by the case rule; nullptr when there is
// none or it cannot be opened.
std::FILE* OpenByteFileForReading(std::string_view name);

// Creates (or truncates) `name` for writing bytes; its directory part is found by the case rule
// and its name part is used as written. nullptr when it cannot be created.
std::FILE* CreateByteFile(std::string_view name);

// True when CreateByteFile(output) would write over the file that OpenByteFileForReading(input)
// reads (the same name, or another path or link to that file).
bool CreatingWouldOverwrite(std::string_view input, std::string_view output);
