// The reader of the observation file: one pass over palvenor.obs (or the /FICH= file) that
// lists every object on the console, selects one and fills the run-wide records with its
// identification, settings and measurements. A selector that names no object of the file is
// said ("Objet introuvable") before the list; a file without object that holds ALCDEF blocks is
// said to be one, with the /ALCDEF= conversion that makes an observation file of it.
//
// The file is taken as CP437 unless it is valid UTF-8 holding a multi-byte sequence; such a
// file is transcoded to CP437 as a whole before its lines are read. Lines end at LF (a CR before
// it is dropped), a Ctrl-Z ends a DOS text file, and a line keeps at most 255 characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "palvenor/records/records.h"

// The settings that hold while the lines of one object are read.
struct ReaderState {
  int32_t currentObject = 0;    // number of NOM lines met so far
  double errorFactor = 0;       // -v right after FSI v, then v or 0 (see the measurement lines)
  double timeOffset = 0;        // added to calendar-dated times (days)
  bool suppressPoints = false;  // SSP: upper-case flags become lower case
  bool useMeasurements = true;  // UTM: measurement lines are stored
  std::string objectList;       // the list of objects, written once the pass has ended (CP437)
  // The stem of each object, 1..currentObject (index 0 unused): its first FIS line that names
  // one (TakeOutputName), or empty.
  std::vector<std::string> stems = {std::string()};
  // Lines of the selected object refused for a date outside the calendar (years 1 to 9999) or
  // that no calendar has: the first kNamedDateLines of them, and how many there were.
  std::vector<std::string> impossibleDateLines;
  int32_t impossibleDateCount = 0;
};

inline constexpr std::size_t kNamedDateLines = 10;

enum class ReadOutcome {
  kRead,     // the pass is complete
  kStopRun,  // a fifth publication ahead of the first object: the run stops (exit status 2)
};

// Reads runOptions.observationFile into the run-wide records. With RunOptions.listStems the list
// of objects is replaced by one line per object, its number and its stem ("12 000433"; the stem
// may be empty), and a file that cannot be opened is said whatever the selection. The store must exist
// (CreateObservationStore). A file that cannot be opened reads as an empty file.
ReadOutcome ReadObservationFile();

// The same pass over the bytes of an observation file already in memory.
ReadOutcome ReadObservationText(std::string_view fileBytes);
