// ranvex's program flow: start-up, the command line, the expansion, and the conversion of each
// name in list order.
#include "ranvex/driver.h"

#include <string>

#include "ranvex/command_line.h"
#include "ranvex/convert_file.h"
#include "ranvex/messages.h"
#include "ranvex/pools.h"

// The line before the first file, and the answer to --version.
static const char* const kVersionLine = "RANVEX 1.5 - August 10, 1989\r\n";

void WriteBannerAndUsage() {
  WriteText("RANVEX  - PIC or PCX to GIF Picture Conversion Utility\r\n");
  WriteText("          Version 1.5 - August 10, 1989\r\n");
  WriteText("          PIC, short-header, BSAVE screen dump and PCX pictures to GIF87a\r\n");
  WriteText("\r\n");
  WriteText("To use this utility, execute the following command:\r\n");
  WriteText("\r\n");
  WriteText("RANVEX filename filename ...\r\n");
  WriteText("\r\n");
  WriteText("Options: -h, --help (this usage), --version.\r\n");
  WriteText("Exit status: 0 when every picture was converted, 1 otherwise, 2 for an unknown option.\r\n");
  WriteText("\r\n");
}

// The switches among the arguments: every unknown one is said and the run ends with code 2,
// before anything is converted; otherwise -h, --help or /? anywhere gives the usage and
// --version the version line, and the run ends with code 0. -1 when the names are to be
// converted.
static int HandleSwitches(int argc, char** argv) {
  bool unknown = false, help = false, version = false;
  for (int k = 1; k < argc; ++k) {
    switch (ClassifyWord(argv[k])) {
      case SwitchKind::kUnknown:
        WriteText("Unknown option: ");
        WriteText(argv[k]);
        WriteText("\r\n");
        unknown = true;
        break;
      case SwitchKind::kHelp:
        help = true;
        break;
      case SwitchKind::kVersion:
        version = true;
        break;
      case SwitchKind::kName:
        break;
    }
  }
  if (unknown) return 2;
  if (help) {
    WriteBannerAndUsage();
    return 0;
  }
  if (version) {
    WriteText(kVersionLine);
    return 0;
  }
  return -1;
}

// The message of a failed expansion; every one ends the run with code 1.
static void WriteExpandFailure(const ArgumentArea& area) {
  switch (area.status) {
    case kExpandTooManyParameters:
      WriteText("\r\nABORT:- TO MANY PARAMETERS!\r\n");
      break;
    case kExpandCannotFindAtFile:
      WriteText("\r\nABORT:- CANNOT FIND '@' FILE!\r\n");
      break;
    case kExpandInternalOverflow:
      WriteText("Internal Memory allocation overflow, ");
      // `requested` and `gap` are set only along with this status.
      WriteNumber(area.requested);
      WriteText(" bytes requested,  ");
      WriteNumber(area.gap);
      WriteText(" bytes free\r\n\r\n");
      break;
    case kExpandOk:
      break;
  }
}

int RunRanvex(int argc, char** argv) {
  const int switchesEnd = HandleSwitches(argc, argv);
  if (switchesEnd >= 0) return switchesEnd;
  SetupPools();
  if (InternalGap() == 0 || LargestExternalBlock() == 0) {
    WriteText("Not enough memory to run program");
    return 255;
  }
  std::string tail = CommandTail(argc, argv);
  WordList words;
  if (!SplitCommandLine(tail, words)) {
    WriteText("\r\nToo many arguments\r\n");
    return 1;
  }
  ArgumentArea area;
  ExpandArguments(words, area);
  if (area.status != kExpandOk) {
    WriteExpandFailure(area);
    return 1;
  }
  if (area.count <= 1) {
    WriteBannerAndUsage();
    return 1;
  }
  WriteText(kVersionLine);
  WriteText("\r\n");
  bool allConverted = true;
  for (int i = 1; i < area.count; ++i) {
    if (!ConvertFile(ArgumentName(area, i))) allConverted = false;
  }
  return allConverted ? 0 : 1;
}
