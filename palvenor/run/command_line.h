// The command line of palvenor: switches, the observation file, the object selector and the
// /FORM= conversion.
//
// Arguments are handled from left to right. Each one is first taken in from the platform
// (UTF-8 with multi-byte sequences becomes CP437). One whose first six characters fold to
// "/FORM=" converts a foreign measurement file, one that folds to "/FICH=" names the observation
// file; every other argument is folded and compared exactly with the switches, and an argument
// that is none of them selects the object (by number, or by a piece of its folded name). Before
// any argument is handled, every one that begins with "/" or "-" and is no switch (nor -h,
// --help, --version) is said ("Option inconnue") and the run ends with exit status 2.
#pragma once

#include <string>

#include "palvenor/records/records.h"

// The exit status of a run that stops here is the one the console's lines gave (exit_status.h).
enum class CommandLineOutcome {
  kGoOn,     // the run goes on with the options set
  kStopRun,  // the help, the version, or the /FORM= or /ALCDEF= usage was shown: the run ends
  kFailRun,  // an unknown switch, or a /ALCDEF= conversion failed: the run ends
};

// Sets `options` (and clears object.outputName for /CR) from argv[1..argc-1].
CommandLineOutcome ParseCommandLine(int argc, char** argv, RunOptions& options,
                                    ObjectInfo& object);

// True for an argument that begins with "/" or "-" and is none of the switches.
bool IsUnknownSwitch(const std::string& platformArgument);

// The console line of an unknown switch: "Option inconnue: " and the argument as typed; one
// written with dashes for a switch (-auto, --auto) also names the switch (/AUTO).
std::string UnknownSwitchText(const std::string& platformArgument);

// One argument, as it comes from the platform.
CommandLineOutcome HandleArgument(const std::string& argument, RunOptions& options,
                                  ObjectInfo& object);
