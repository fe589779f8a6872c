// The reader of the observation file.
//
// One pass, line by line. The keyword of a line is the folded form of its first three
// characters. "PUB" lines ahead of the first object build the publication list, "NOM" lines
// open an object (listed on the console three to a line once the pass has ended, after the
// line that says the selector found no object), and every other line is
// handled only when it belongs to the selected object: a keyword line sets the object's
// identification or a reading setting, any other line is a measurement.
//
// Columns of a measurement line:
//   1-2 symbol   3-4 packet   6-20 date   21 flag   23-28 magnitude   30-34 error   36-41 reduction
// The date is a Julian day when columns 6-13 hold an integer below 10000101; otherwise it is a
// calendar date YYYYMMDD.ddddd, or YYYYMMDD:hhmmss when column 14 is a colon. A measurement or
// an epoch whose date is not one of the calendar's years 1 to 9999, or that no calendar has
// (a month 13, a February 30th), is not read: the line is named after the list of objects.
#include "palvenor/measurements/observation_reader.h"

#include <cmath>
#include <cstdio>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/sexagesimal.h"
#include "palvenor/astro/text.h"
#include "palvenor/formconv/alcdef_import.h"
#include "palvenor/io/console.h"
#include "palvenor/io/cp437.h"
#include "palvenor/io/exit_status.h"
#include "palvenor/io/fields.h"
#include "palvenor/io/files.h"
#include "palvenor/io/text_lines.h"

// 80-bit constants of the reading.
static constexpr long double kPiOver12 = 0.261799387799149436538553615273291907L;    // rad/h
static constexpr long double kPiOver180 = 0.0174532925199432957692369076848861271L;  // rad/deg
static constexpr long double kHalfSecond = 1.0L / 172800.0L;     // days
static constexpr long double kDaysPerHour = 1.0L / 24.0L;        // days
static constexpr long double kDaysPerMinute = 1.0L / 1440.0L;    // days
static constexpr long double kDaysPerSecond = 1.0L / 86400.0L;   // days
static constexpr double kCalendarDateLimit = 10000101;  // dates are written YYYYMMDD
static constexpr float kDefaultSigma = 0.02f;           // mag, for an error field of 0

// Text maxima of the records.
static constexpr std::size_t kNameLength = 21;
static constexpr std::size_t kShortTextLength = 25;
static constexpr int kOutputNameLength = 6;  // columns 5-10
static constexpr std::size_t kCreditLength = 51;
static constexpr std::size_t kCommentLength = 127;
static constexpr std::size_t kObserverNameLength = 50;
static constexpr std::size_t kNumberWordLength = 3;

static const char* const kTooManyPublications = "Pas assez de r\x82" "f\x82" "rences";
static const char* const kOtherObservers = "Autres personnes";

// Columns 5 to the end of the line: the text of a keyword line, cut to `max`.
static std::string KeywordText(const std::string& line, std::size_t max) {
  return CutText(TextField(line, 5, WidthToLineEnd(5)), max);
}

static void ResetObserverBlock(ReaderState& state) {
  state.errorFactor = 0;
  state.timeOffset = 0;
  state.suppressPoints = false;
  state.useMeasurements = true;
}

// ---- The publication list and citations ------------------------------------------------------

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

static void CitePublications(std::string line) {
  NextWord(line);  // PUB
  for (int word = 1; word <= 4; ++word) {
    const int32_t number = IntOfText(CutText(NextWord(line), kNumberWordLength));
    if (number == 0) continue;
    for (int k = 1; k <= kMaxPublications; ++k) {
      if (publicationTable.entry[k].number == number) {
        publicationTable.entry[k].cited = true;
        break;
      }
    }
  }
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

static void SelectObserver(const std::string& line, ReaderState& state) {
  const std::string name = CutText(KeywordText(line, kMaxTextLength), kObserverNameLength);
  ObserverTable& observers = observerTable;
  int found = 0;
  for (int k = observers.count; k >= 1 && found == 0; --k) {
    if (observers.names[k] == name) found = k;
  }
  if (found != 0) {
    observers.current = static_cast<uint8_t>(found);
  } else {
    if (observers.count < kMaxObservers) {
      ++observers.count;
      observers.names[observers.count] = name;
    } else {
      observers.names[kMaxObservers] = kOtherObservers;
    }
    observers.current = observers.count;
  }
  ResetObserverBlock(state);
}

// ---- Settings of the selected object ---------------------------------------------------------

static void SetExposureTiming(std::string line, ReaderState& state) {
  NextWord(line);  // POS
  const std::string position = CutText(NextWord(line), kNumberWordLength);
  const long double seconds = RealOfText(line);
  if (position == "+1") {
    state.timeOffset = static_cast<double>(state.timeOffset - seconds * kHalfSecond);
  } else if (position == "-1") {
    state.timeOffset = static_cast<double>(state.timeOffset + seconds * kHalfSecond);
  } else {
    state.timeOffset = 0;
  }
}

static void SetPeriod(std::string line) {
  bool hours = false;
  if (line.size() > 5 && (line.back() == 'H' || line.back() == 'h')) {
    line.pop_back();
    hours = true;
  }
  const long double value = RealField(line, 5, WidthToLineEnd(5));
  objectInfo.period = static_cast<double>(hours ? value / 24.0L : value);
}

// SEP alone switches the search for a second period on or off; "SEP a b" switches it on with
// the range a to b days (a below b, both above 0; another pair leaves the orbit range).
static void SetSecondPeriod(const std::string& line, ObjectInfo& object) {
  const std::string rest = line.size() > 4 ? line.substr(4) : std::string();
  double low = 0, high = 0;
  char extra = 0;
  const int read = std::sscanf(rest.c_str(), "%lf %lf %c", &low, &high, &extra);
  if (read < 1) {
    object.secondPeriod = !object.secondPeriod;
    return;
  }
  object.secondPeriod = true;
  const bool range = read >= 2 && low > 0 && high > low && std::isfinite(high);
  object.secondMin = range ? low : 0;
  object.secondMax = range ? high : 0;
}

// A line refused for its date is named after the list of objects.
static void RefuseDateLine(const std::string& line, ReaderState& state) {
  if (state.impossibleDateLines.size() < kNamedDateLines) state.impossibleDateLines.push_back(line);
  ++state.impossibleDateCount;
}

// The epoch of an EPO line; 0 leaves it to the preparation. An epoch that is not a date of the
// calendar is refused and the epoch stays as it was.
static void SetEpoch(const std::string& line, ReaderState& state) {
  const double value = RealField(line, 5, WidthToLineEnd(5));
  double epoch = value;
  bool real = InCalendarRange(value) || value == 0;
  if (value > kCalendarDateLimit) {
    const double year = IntField(line, 5, 4), month = IntField(line, 9, 2);
    const double day = RealField(line, 11, WidthToLineEnd(11));
    real = IsCalendarDate(year, month, day);
    epoch = JulianDay(year, month, day);
  }
  if (real) {
    objectInfo.epoch = epoch;
  } else {
    RefuseDateLine(line, state);
  }
}

static void SetPlotLetters(int32_t version) {
  switch (version) {
    case 2: plotLetterSet = "efghxyz"; break;
    case 3: plotLetterSet = "ijklxyz"; break;
    case 4: plotLetterSet = "mnopxyz"; break;
    case 5: plotLetterSet = "qrstxyz"; break;
    default: plotLetterSet = kDefaultPlotLetters; break;
  }
}

static void AddComment(const std::string& line) {
  for (int k = 1; k <= kMaxComments; ++k) {
    if (objectInfo.comments[k].empty()) {
      objectInfo.comments[k] = KeywordText(line, kCommentLength);
      return;
    }
  }
}

// ---- Measurement lines -----------------------------------------------------------------------

// The time of a measurement line (Julian day); false when its date is not a date of the
// calendar, or when the time falls outside the calendar's years once the offset is added.
static bool MeasurementTime(const std::string& line, const ReaderState& state, double& jd) {
  if (IntField(line, 6, 8) < kCalendarDateLimit) {
    jd = RealField(line, 6, 15);
    return InCalendarRange(jd);
  }
  const double year = IntField(line, 6, 4);
  const double month = IntField(line, 10, 2);
  long double time = 0;
  bool real = false;
  if (line.size() >= 14 && line[13] == ':') {
    real = IsCalendarDate(year, month, IntField(line, 12, 2));
    time = JulianDay(year, month, IntField(line, 12, 2));
    time += IntField(line, 15, 2) * kDaysPerHour;
    time += IntField(line, 17, 2) * kDaysPerMinute;
    time += IntField(line, 19, 2) * kDaysPerSecond;
  } else {
    real = IsCalendarDate(year, month, RealField(line, 12, 9));
    time = JulianDay(year, month, RealField(line, 12, 9));
  }
  jd = static_cast<double>(time + state.timeOffset);
  return real && InCalendarRange(jd);
}

// The error factor of an FSI line holds for the run of measurements that follows it and shares
// the symbol and packet numbers of its first measurement.
static void ApplyErrorFactor(Observation& observation, ReaderState& state) {
  const ObservationStore& store = observationStore;
  if (state.errorFactor < 0) {
    state.errorFactor = -state.errorFactor;
  } else if (state.errorFactor > 0 && store.count > 1) {
    const Observation& previous = store.observation[store.count - 1];
    if (observation.symbol != previous.symbol || observation.packetKey != previous.packetKey) {
      state.errorFactor = 0;
    }
  }
  if (state.errorFactor > 0) {
    observation.sigma = static_cast<float>(std::fabs(static_cast<long double>(state.errorFactor)) *
                                           static_cast<long double>(observation.sigma));
  }
}

static void StoreMeasurement(const std::string& line, ReaderState& state) {
  if (line.find_first_not_of(" \t\x1A") == std::string::npos) return;  // a blank line
  MeasurementLineCounts& counts = measurementLineCounts;
  ++counts.read;
  const int32_t symbol = IntField(line, 1, 2);
  ObservationStore& store = observationStore;
  if (symbol == 0) {
    ++counts.unreadable;
    return;
  }
  if (store.count >= kStoreCapacity || !state.useMeasurements) {
    ++counts.notStored;
    return;
  }
  double time = 0;
  if (!MeasurementTime(line, state, time)) {
    ++counts.unreadable;  // a date that no calendar has
    RefuseDateLine(line, state);
    return;
  }
  ++store.count;
  Observation& observation = store.observation[store.count];
  observation = Observation{};
  observation.symbol = static_cast<uint8_t>(symbol);
  if (observation.symbol >= 1 && observation.symbol <= kMaxObservers &&
      observerTable.symbolObserver[observation.symbol] == 0) {
    observerTable.symbolObserver[observation.symbol] = observerTable.current;
  }
  observation.packetKey = static_cast<uint8_t>(IntField(line, 3, 2));
  observation.time = time;
  observation.flag = line.size() >= 21 ? line[20] : ' ';
  if (state.suppressPoints && observation.flag >= 'A' && observation.flag <= 'Z') {
    observation.flag = static_cast<char>(observation.flag - 'A' + 'a');
  }
  observation.magnitude = static_cast<float>(RealField(line, 23, 6));
  observation.sigma = static_cast<float>(RealField(line, 30, 5));
  if (observation.sigma == 0) observation.sigma = kDefaultSigma;
  ApplyErrorFactor(observation, state);
  observation.reduction = static_cast<float>(RealField(line, 36, 6));
}

// ---- One line --------------------------------------------------------------------------------

static void HandleObjectLine(const std::string& keyword, const std::string& line,
                             ReaderState& state) {
  ObjectInfo& object = objectInfo;
  const int from5 = WidthToLineEnd(5);
  if (keyword == "ANO") {
    object.replacementName = KeywordText(line, kShortTextLength);
  } else if (keyword == "FIS") {
    if (object.outputName.empty()) {
      object.outputName = SafeOutputName(TextField(line, 5, kOutputNameLength));
    }
  } else if (keyword == "NOC") {
    object.alias = KeywordText(line, kShortTextLength);
  } else if (keyword == "ASC") {
    object.rightAscension =
        static_cast<double>(SexagesimalToDecimal(RealField(line, 5, 12)) * kPiOver12);
  } else if (keyword == "DEC") {
    object.declination =
        static_cast<double>(SexagesimalToDecimal(RealField(line, 5, 12)) * kPiOver180);
  } else if (keyword == "EPO") {
    SetEpoch(line, state);
  } else if (keyword == "DER") {
    object.searchDegree = static_cast<int16_t>(IntField(line, 5, from5));
  } else if (keyword == "DEA") {
    object.fitDegree = static_cast<int16_t>(IntField(line, 5, from5));
  } else if (keyword == "PER") {
    SetPeriod(line);
  } else if (keyword == "H0Z") {
    object.noFundamental = !object.noFundamental;
  } else if (keyword == "POP") {
    object.keepPeriod = !object.keepPeriod;
  } else if (keyword == "PMA") {
    object.manualOnly = !object.manualOnly;
  } else if (keyword == "BIM") {
    object.bimodal = !object.bimodal;
  } else if (keyword == "DRA") {
    object.degreeByData = !object.degreeByData;
  } else if (keyword == "SEP") {
    SetSecondPeriod(line, object);
  } else if (keyword == "SSP") {
    state.suppressPoints = !state.suppressPoints;
  } else if (keyword == "COU") {
    runOptions.colour = !runOptions.colour;
  } else if (keyword == "UTM") {
    state.useMeasurements = IntField(line, 5, 1) != 0;
  } else if (keyword == "EXP") {
    const double value = RealField(line, 5, from5);
    object.fluxExponent = value == 0 ? 1.0 : value;
  } else if (keyword == "FSI") {
    state.errorFactor = -RealField(line, 5, from5);
  } else if (keyword == "COT") {
    state.timeOffset = RealField(line, 5, from5);
  } else if (keyword == "COM") {
    AddComment(line);
  } else if (keyword == "REM") {
    object.remark = KeywordText(line, kShortTextLength);
  } else if (keyword == "TRV") {
    object.discoveryCredit = KeywordText(line, kCreditLength);
  } else if (keyword == "VER") {
    SetPlotLetters(IntField(line, 5, 1));
  } else if (keyword == "CAL") {
    object.callStatus = KeywordText(line, kShortTextLength);
  } else if (keyword == "CAT") {
    object.category = static_cast<uint8_t>(IntField(line, 5, from5));
  } else if (keyword == "BIS") {
    object.bisector = RealField(line, 5, from5);
  } else if (keyword == "PUB") {
    CitePublications(line);
  } else if (keyword == "MES") {
    SelectObserver(line, state);
  } else if (keyword == "POS") {
    SetExposureTiming(line, state);
  } else {
    StoreMeasurement(line, state);
  }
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
  } else if (state.currentObject == runOptions.selectedNumber) {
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
    ConsoleWrite(state.objectList);
    ConsoleWriteLine();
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
    if (selects || !runOptions.converted) {
      ConsoleWriteLine("Fichier d'observations introuvable: " + runOptions.observationFile);
      RaiseExitStatus(kStatusFailure);
    }
    return ReadOutcome::kRead;
  }
  std::fclose(file);
  return ReadObservationText(ReadWholeFile(runOptions.observationFile));
}

std::string SafeOutputName(std::string_view stem) {
  std::string safe(stem);
  for (char& c : safe) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_' && c != '-' && c != '+' && c != '.') c = '_';
  }
  return safe;
}
