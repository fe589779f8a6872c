// The reader of the observation file.
//
// One pass, line by line. The keyword of a line is the folded form of its first three
// characters. "PUB" lines ahead of the first object build the publication list, "NOM" lines
// open an object (listed on the console three to a line once the pass has ended, after the
// line that says the selector found no object), and every other line is
// handled only when it belongs to the selected object: a keyword line sets the object's
// identification or a reading setting, any other line is a measurement.
//
// The keyword lines of the selected object are read in object_settings, its measurement lines
// in measurement_lines.
#include "palvenor/measurements/observation_reader.h"

#include <cstdio>

#include "palvenor/astro/text.h"
#include "palvenor/formconv/alcdef_import.h"
#include "palvenor/io/console.h"
#include "palvenor/io/cp437.h"
#include "palvenor/io/exit_status.h"
#include "palvenor/io/fields.h"
#include "palvenor/io/files.h"
#include "palvenor/io/text_lines.h"
#include "palvenor/measurements/object_settings.h"

static constexpr std::size_t kNameLength = 21;
static constexpr std::size_t kNumberWordLength = 3;

static const char* const kTooManyPublications = "Pas assez de r\x82" "f\x82" "rences";

// ---- The publication list --------------------------------------------------------------------

static bool AddPublication(std::string line) {
  NextWord(line);  // PUB
  const int32_t number = IntOfText(CutText(NextWord(line), kNumberWordLength));
  if (number == 0) return true;
  for (int k = 1; k <= kMaxPublications; ++k) {
    Publication& entry = publicationTable.entry[k];
    if (entry.number != 0) continue;
    entry.number = static_cast<uint8_t>(number);
    entry.text = CutText(line, kMaxTextLength);
    entry.cited = false;
    return true;
  }
  return false;
}

// ---- Objects and observers -------------------------------------------------------------------

static void ListObject(int32_t number, const std::string& name, ReaderState& state) {
  state.objectList += IntToText(number, 3) + " " + name;
  if (number % 3 == 0) {
    state.objectList += '\n';
  } else {
    state.objectList.append(kNameLength - name.size(), ' ');
  }
}

static void StartObject(const std::string& line, ReaderState& state) {
  ++state.currentObject;
  state.stems.emplace_back();
  const std::string name = KeywordText(line, kNameLength);
  ListObject(state.currentObject, name, state);
  if (runOptions.selectedNumber == 0 && !runOptions.selectorText.empty() &&
      FoldText(name).find(runOptions.selectorText) != std::string::npos) {
    runOptions.selectedNumber = state.currentObject;
    runOptions.selectorText.clear();
  }
  if (state.currentObject == runOptions.selectedNumber) {
    measurementLineCounts.objectFound = true;
    objectInfo.name = name;
    objectInfo.alias = name;
  }
  ResetObserverBlock(state);
}


// Handles one line; false when the run has to stop.
static bool HandleLine(const std::string& line, bool lastLine, ReaderState& state) {
  if (!lastLine && !line.empty() && line[0] == ';') return true;
  const std::string keyword = FoldText(CutText(line, 3));
  if (keyword == "PUB" && state.currentObject == 0) {
    if (AddPublication(line)) return true;
    ConsoleWriteLine(kTooManyPublications);
    return false;
  }
  if (keyword == "NOM") {
    StartObject(line, state);
    return true;
  }
  if (keyword == "FIS" && state.currentObject > 0) TakeOutputName(state.stems.back(), line);
  if (state.currentObject == runOptions.selectedNumber) {
    HandleObjectLine(keyword, line, state);
  }
  return true;
}

// ---- The pass --------------------------------------------------------------------------------

// The lines refused for their date, after the list of objects; beyond the first ones only
// their number, so that a file of wrong dates does not scroll the report away. Lines ahead of
// the first object belong to no object when none is selected, and are not named.
static void WriteImpossibleDates(const ReaderState& state) {
  if (runOptions.selectedNumber == 0) return;
  for (const std::string& line : state.impossibleDateLines) {
    ConsoleWriteLine("Date impossible, ligne ignor\x82" "e: " + line);
  }
  const int32_t unnamed = state.impossibleDateCount - static_cast<int32_t>(state.impossibleDateLines.size());
  if (unnamed > 0) {
    ConsoleWriteLine("Dates impossibles: " + IntToText(unnamed, 0) + " autres lignes ignor\x82" "es");
  }
}

// /RACINES: each object's number and stem, one line each.
static void WriteStems(const ReaderState& state) {
  for (int32_t k = 1; k <= state.currentObject; ++k) {
    ConsoleWriteLine(IntToText(k, 0) + " " + state.stems[static_cast<std::size_t>(k)]);
  }
}

// "Objet introuvable: " and the selector as it was typed.
static void WriteObjectNotFound() {
  std::string typed = runOptions.selectorArgument;
  if (typed.empty()) {
    typed = runOptions.selectedNumber != 0 ? IntToText(runOptions.selectedNumber, 0) : runOptions.selectorText;
  }
  ConsoleWriteLine("Objet introuvable: " + typed);
  RaiseExitStatus(kStatusFailure);
}

// An ALCDEF file read as the observation file holds no object; the conversion that makes one
// of it is named, with an output in the current directory: the input's file name with ".obs" for
// its extension.
static bool HoldsAlcdefBlock(const std::string& text) {
  std::string line;
  for (std::size_t position = 0; NextTextLine(text, position, line, kMaxTextLength);) {
    if (IsAlcdefBlockStart(line)) return true;
  }
  return false;
}

static void SayAlcdefFile() {
  const std::string& input = runOptions.observationFile;
  const std::size_t slash = input.find_last_of('/');
  const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  std::string output = (dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name) + ".obs";
  if (output == input) output = input + ".obs";
  ConsoleWriteLine("Fichier ALCDEF, pas un fichier d'observations: " + input);
  ConsoleWriteLine("Le convertir d'abord: palvenor /ALCDEF=" + input + "," + output);
  RaiseExitStatus(kStatusFailure);
}

ReadOutcome ReadObservationText(std::string_view fileBytes) {
  const std::string text = IncomingFileText(fileBytes);
  const bool selects = runOptions.selectedNumber != 0 || !runOptions.selectorText.empty();
  ReaderState state;
  std::string line;
  std::size_t position = 0;
  ReadOutcome outcome = ReadOutcome::kRead;
  while (NextTextLine(text, position, line, kMaxTextLength)) {
    if (!HandleLine(line, position >= text.size(), state)) {
      outcome = ReadOutcome::kStopRun;
      break;
    }
  }
  if (outcome == ReadOutcome::kRead) {
    const bool found =
        runOptions.selectedNumber > 0 && runOptions.selectedNumber <= state.currentObject;
    if (state.currentObject == 0 && HoldsAlcdefBlock(text)) {
      SayAlcdefFile();
    } else if (selects && !found) {
      WriteObjectNotFound();
    }
    if (runOptions.listStems) {
      WriteStems(state);
    } else {
      ConsoleWrite(state.objectList);
      ConsoleWriteLine();
    }
    WriteImpossibleDates(state);
  }
  return outcome;
}

ReadOutcome ReadObservationFile() {
  // A missing file is said by name, so a newcomer in the wrong directory knows what is wrong;
  // the run then ends as with an empty file. A conversion run that selects no object does not
  // need the file and says nothing of it.
  std::FILE* file = OpenForReading(runOptions.observationFile);
  if (file == nullptr) {
    const bool selects = runOptions.selectedNumber != 0 || !runOptions.selectorText.empty();
    if (selects || !runOptions.converted || runOptions.listStems) {
      ConsoleWriteLine("Fichier d'observations introuvable: " + runOptions.observationFile);
      RaiseExitStatus(kStatusFailure);
    }
    return ReadOutcome::kRead;
  }
  std::fclose(file);
  return ReadObservationText(ReadWholeFile(runOptions.observationFile));
}
