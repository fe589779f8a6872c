// The command line of palvenor: switches, the observation file, the object selector and the
// /FORM= conversion.
//
// Arguments are handled from left to right. Each one is first taken in from the platform
// (UTF-8 with multi-byte sequences becomes CP437). One whose first six characters fold to
// "/FORM=" converts a foreign measurement file, one that folds to "/FICH=" names the observation
// file; every other argument is folded and compared exactly with the switches, and an argument
// that is none of them selects the object (by number, or by a piece of its folded name); one
// that begins with "/" is said to be an unknown switch first ("Option inconnue").
#pragma once

#include <string>

#include "palvenor/run/records.h"

enum class CommandLineOutcome {
  kGoOn,     // the run goes on with the options set
  kStopRun,  // the /FORM= or /ALCDEF= usage was shown: the run ends (exit code 0)
  kFailRun,  // a /ALCDEF= conversion failed, as the console says: the run ends (exit code 1)
};

// Sets `options` (and clears object.outputName for /CR) from argv[1..argc-1].
CommandLineOutcome ParseCommandLine(int argc, char** argv, RunOptions& options,
                                    ObjectInfo& object);

// One argument, as it comes from the platform.
CommandLineOutcome HandleArgument(const std::string& argument, RunOptions& options,
                                  ObjectInfo& object);
