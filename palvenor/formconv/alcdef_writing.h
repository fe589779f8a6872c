// The objects of an ALCDEF file as the import gathers them, and their writing as lines of the
// observation file (see alcdef_import.h for the rules).
#pragma once

#include <string>
#include <vector>

#include "palvenor/formconv/alcdef_sessions.h"

// What a block's data lines need besides its points.
struct BlockSettings {
  std::string observer;     // OBSERVERS, else CONTACTNAME
  char flag = 'T';          // "T" when the light time is still to be removed
};

// A block read JD|AIRMASS|MAG|MAGERR (alcdef_columns.h): its first time (Julian day) and its
// data lines.
struct ReorderedBlock {
  double first = 0;
  int lines = 0;
};

// One object of the file: its blocks in file order, and the DATA lines that are not among its
// points, by cause.
struct AlcdefObject {
  std::string key;
  std::string name;
  std::string packedRa, packedDec;      // the first valid OBJECTRA and OBJECTDEC, packed
  std::vector<BlockSettings> settings;  // per block
  std::vector<AlcdefSession> sessions;  // per block, the same index
  std::vector<std::string> joinKeys;    // the join groups met, numbered in this order
  std::vector<ReorderedBlock> reorderedBlocks;  // in file order
  int linesOutside = 0;     // DATA lines ahead of the first block of the file
  int unreadableLines = 0;  // no time or magnitude that reads as a number
  int outOfFormat = 0;      // a magnitude or error that its columns cannot hold
  int outOfRange = 0;       // a time outside the Julian days taken
  bool outOfRangeLikeMjd = true;  // every such time looks like a modified Julian day
  int datedPoints = 0;      // points with a time within the Julian days taken
};

// "1 session", "2 sessions": a count and its noun, in the plural from 2 on.
std::string Counted(int count, const std::string& singular, const std::string& plural);

// The objects of the file written to `outputName`, the console lines they give kept in
// `console`; false when the file cannot be created or written.
bool WriteAlcdefObjects(const std::vector<AlcdefObject>& objects, const std::string& outputName,
                        std::vector<std::string>& console, int& measurements,
                        int& controlCharacters);
