// The ALCDEF import: blocks of metadata and data lines to objects, packets and measurement
// lines of the observation file.
#include "palvenor/formconv/alcdef_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/formconv/alcdef_sessions.h"
#include "palvenor/formconv/foreign_text.h"
#include "palvenor/formconv/measurement_line.h"
#include "palvenor/formconv/object_block.h"
#include "palvenor/run/console.h"
#include "palvenor/run/fields.h"
#include "palvenor/run/files.h"
#include "palvenor/run/text_lines.h"

static constexpr const char* kAlcdefUsage = "/ALCDEF=fentr\x82" "e,fsortie";
static constexpr int kMaxSymbol = 15;           // observers told apart by the plots
static constexpr double kSmallestError = 0.001; // mag: an error written as 0.000 would read as none

// The settings of a converted ALCDEF object: a search of degree 2 with the fundamental, a fit
// of degree 3, and BIM, the doubling of a best period whose curve has a single maximum.
static constexpr const char* kAlcdefSettings[] = {
    "PER", "DER 2", "DEA 3", "BIM", "EXP 1.0", "REM Provisoire", "CAT 1",
};

// The metadata of one block that the conversion uses.
struct AlcdefBlock {
  std::string objectNumber;
  std::string objectName;
  std::string observers;
  std::string contactName;
  std::string objectRa;
  std::string objectDec;
  std::string lightTime;     // LTCAPP, folded
  std::string delimiter;     // DELIMITER, folded
  bool differentialMags = false;
  std::string magAdjust;
};

// What a block's data lines need besides its points.
struct BlockSettings {
  std::string observer;     // OBSERVERS, else CONTACTNAME
  char flag = 'T';          // "T" when the light time is still to be removed
};

// The object being gathered: its blocks in file order, written out when the next object starts
// or the file ends.
struct AlcdefObject {
  std::string key;
  std::string name;
  std::string packedRa, packedDec;      // the first valid OBJECTRA and OBJECTDEC, packed
  std::vector<BlockSettings> settings;  // per block
  std::vector<AlcdefSession> sessions;  // per block, the same index
};

struct AlcdefState {
  std::FILE* output = nullptr;
  bool inMetadata = false;
  bool inData = false;
  AlcdefBlock block;
  bool haveObject = false;
  AlcdefObject object;
  // Settings of the current block's data lines.
  double magnitudeOffset = 0;          // mag, added to every magnitude
  char delimiter = '|';
};

static std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// ---- Positions ----------------------------------------------------------------------------

// "12:30:45", "03:30.3", "+03 11", "-06 22 10.5": hours or degrees, minutes, seconds (the last
// part given may carry a fraction) into the packed form D.MMSS of the observation file, written
// with up to 6 decimals. False when the text is empty or not such a value.
static bool PackedSexagesimalText(const std::string& value, std::string& packed) {
  std::string rest = Trimmed(value);
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.erase(0, 1);
  }
  for (char& c : rest) {
    if (c == ':') c = ' ';
  }
  long double parts[3] = {0, 0, 0};
  int count = 0;
  while (!Trimmed(rest).empty()) {
    const std::string word = NextWord(rest);
    if (word.empty()) continue;
    if (count == 3 || !ReadNumberText(word, false, parts[count]) || parts[count] < 0) return false;
    ++count;
  }
  if (count == 0 || parts[1] >= 60 || parts[2] >= 60) return false;
  // Whole minutes and seconds: a fraction of the degrees or minutes moves down a unit.
  long double seconds = ((parts[0] * 60) + parts[1]) * 60 + parts[2];
  seconds = std::round(seconds * 100) / 100;  // hundredths of a second are kept
  const long double degrees = std::floor(seconds / 3600);
  seconds -= degrees * 3600;
  const long double minutes = std::floor(seconds / 60);
  seconds -= minutes * 60;
  const double packedValue = static_cast<double>(degrees + minutes / 100 + seconds / 10000);
  if (!std::isfinite(packedValue) || degrees > 360) return false;
  packed = RealToText(negative ? -packedValue : packedValue, 0, 6);
  while (packed.size() > 1 && packed.back() == '0' && packed.find('.') + 5 < packed.size()) {
    packed.pop_back();
  }
  return true;
}

// The first valid OBJECTRA and OBJECTDEC of the object, kept for its ASC and DEC lines.
static void TakePosition(const AlcdefBlock& block, AlcdefObject& object) {
  std::string packed;
  if (object.packedRa.empty() && PackedSexagesimalText(block.objectRa, packed)) {
    object.packedRa = packed;
  }
  if (object.packedDec.empty() && PackedSexagesimalText(block.objectDec, packed)) {
    object.packedDec = packed;
  }
}

// ---- Writing an object --------------------------------------------------------------------

// "1 session", "2 sessions": a count and its noun, in the plural from 2 on.
static std::string Counted(int count, const std::string& singular, const std::string& plural) {
  return IntToText(count, 0) + " " + (count > 1 ? plural : singular);
}

// The console line of what the rules left out and combined.
static std::string SelectionText(const SessionSelection& selection) {
  std::vector<std::string> parts;
  if (selection.repeatedPoints > 0) {
    parts.push_back(Counted(selection.repeatedPoints, "mesure r\x82p\x82t\x82" "e",
                            "mesures r\x82p\x82t\x82" "es"));
  }
  if (selection.shortSessions > 0) {
    parts.push_back(Counted(selection.shortSessions, "session trop courte", "sessions trop courtes") +
                    " (" + Counted(selection.shortSessionPoints, "mesure", "mesures") + ")");
  }
  if (selection.extraSessions > 0) {
    parts.push_back(Counted(selection.extraSessions, "session", "sessions") + " au-del\x85 de 15 (" +
                    Counted(selection.extraSessionPoints, "mesure", "mesures") + ")");
  }
  std::string text = parts.empty() ? "Rien d'omis" : "Omis: ";
  for (std::size_t k = 0; k < parts.size(); ++k) text += (k > 0 ? ", " : "") + parts[k];
  const int sessions = static_cast<int>(selection.kept.size());
  text += "; " + Counted(sessions, "session", "sessions") + ", " +
          Counted(selection.keptPoints, "mesure", "mesures");
  if (selection.groupSize > 1) {
    int points = 0;
    for (const AlcdefSession& session : selection.kept) points += static_cast<int>(session.points.size());
    text += " group\x82" "es par " + IntToText(selection.groupSize, 0) + " en " +
            Counted(points, "point", "points");
    if (selection.groupSpan > kGroupSpan) {
      text += " de " + RealToText(selection.groupSpan * 1440, 0, 0) + " min au plus";
    }
  }
  return text;
}

// The symbol number of an observer: its rank among the object's distinct observers, up to 15.
static uint8_t ObserverSymbol(std::vector<std::string>& observers, const std::string& observer) {
  std::size_t k = 0;
  while (k < observers.size() && observers[k] != observer) ++k;
  if (k == observers.size() && k < kMaxSymbol) observers.push_back(observer);
  return static_cast<uint8_t>(std::min<std::size_t>(k + 1, kMaxSymbol));
}

// The object block ("-> name - stem" on the console), the position, and each kept session as a
// packet of its own (1, 2, ... in time order) after its "MES" line.
static void WriteObject(AlcdefState& state) {
  const AlcdefObject& object = state.object;
  const std::string name = CutText(object.name, kMaxTextLength - 4);
  const std::string stem = ObjectStem(name);
  ConsoleWriteLine("-> " + name + " - " + stem);
  WriteObservationLine(state.output, "NOM " + name);
  WriteObservationLine(state.output, "FIS " + stem);
  for (const char* line : kAlcdefSettings) WriteObservationLine(state.output, line);
  if (!object.packedRa.empty()) WriteObservationLine(state.output, "ASC " + object.packedRa);
  if (!object.packedDec.empty()) WriteObservationLine(state.output, "DEC " + object.packedDec);

  const SessionSelection selection = SelectSessions(object.sessions);
  std::vector<std::string> observers;
  uint8_t packet = 0;
  for (const AlcdefSession& session : selection.kept) {
    const BlockSettings& settings = object.settings[session.block];
    const uint8_t symbol = ObserverSymbol(observers, settings.observer);
    ++packet;
    WriteObservationLine(state.output, CutText("MES " + settings.observer, kMaxTextLength));
    for (const AlcdefPoint& point : session.points) {
      const double error = point.error > 0 ? std::max(point.error, kSmallestError) : 0.0;
      WriteObservationLine(state.output, MeasurementLine(symbol, packet, point.time, settings.flag,
                                                         point.magnitude, error));
    }
  }
  ConsoleWriteLine(SelectionText(selection));
}

// ---- Blocks -------------------------------------------------------------------------------

// "(433) Eros" when a number is given, else the name.
static std::string AlcdefObjectName(const AlcdefBlock& block) {
  const int32_t number = IntOfText(block.objectNumber);
  if (number == 0) return block.objectName;
  std::string name = "(" + IntToText(number, 0) + ")";
  if (!block.objectName.empty()) name += " " + block.objectName;
  return name;
}

static std::string ObjectKey(const AlcdefBlock& block) {
  const int32_t number = IntOfText(block.objectNumber);
  return number != 0 ? "#" + IntToText(number, 0) : "=" + block.objectName;
}

static void FinishObject(AlcdefState& state) {
  if (state.haveObject) WriteObject(state);
  state.haveObject = false;
}

// ENDMETADATA: a new session (of a new object when the block names another one); the block's
// settings take effect and its data lines follow.
static void StartBlock(AlcdefState& state) {
  const AlcdefBlock& block = state.block;
  const std::string key = ObjectKey(block);
  if (!state.haveObject || key != state.object.key) {
    FinishObject(state);
    state.object = AlcdefObject{};
    state.object.key = key;
    state.object.name = AlcdefObjectName(block);
    state.haveObject = true;
  }
  AlcdefObject& object = state.object;
  BlockSettings settings;
  settings.observer = block.observers.empty() ? block.contactName : block.observers;
  const bool applied = block.lightTime == "AVERAGE" || block.lightTime == "AVG" ||
                       block.lightTime == "POINT";
  settings.flag = applied ? ' ' : 'T';
  object.settings.push_back(settings);
  AlcdefSession session;
  session.block = object.sessions.size();
  object.sessions.push_back(session);
  state.magnitudeOffset = block.differentialMags ? RealOfText(block.magAdjust) : 0;
  state.delimiter = block.delimiter == "TAB" ? '\t' : '|';
  TakePosition(block, object);
  state.inData = true;
}

static void SetMetadata(AlcdefBlock& block, const std::string& keyword, const std::string& value) {
  if (keyword == "OBJECTNUMBER") block.objectNumber = value;
  else if (keyword == "OBJECTNAME") block.objectName = value;
  else if (keyword == "OBSERVERS") block.observers = value;
  else if (keyword == "CONTACTNAME") block.contactName = value;
  else if (keyword == "OBJECTRA") block.objectRa = value;
  else if (keyword == "OBJECTDEC") block.objectDec = value;
  else if (keyword == "LTCAPP") block.lightTime = FoldText(value);
  else if (keyword == "DELIMITER") block.delimiter = FoldText(value);
  else if (keyword == "DIFFERMAGS") block.differentialMags = FoldText(value) == "TRUE";
  else if (keyword == "MAGADJUST") block.magAdjust = value;
}

// ---- Data lines ---------------------------------------------------------------------------

// The fields of a data line split at the delimiter, blanks around each removed.
static std::vector<std::string> DataFields(std::string_view data, char delimiter) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = data.find(delimiter, start);
    fields.push_back(Trimmed(data.substr(start, end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

// DATA=JD|MAG[|MAGERR[|AIRMASS]]: a point of the current session; skipped when the time or the
// magnitude is missing or not a number.
static void TakeDataLine(AlcdefState& state, std::string_view data) {
  const std::vector<std::string> fields = DataFields(data, state.delimiter);
  if (fields.size() < 2) return;
  long double jd = 0, magnitude = 0, error = 0;
  if (!ReadNumberText(fields[0], false, jd) || !ReadNumberText(fields[1], false, magnitude)) {
    return;
  }
  if (fields.size() > 2 && !ReadNumberText(fields[2], false, error)) error = 0;
  AlcdefPoint point;
  point.time = static_cast<double>(jd);
  point.magnitude = static_cast<double>(magnitude + state.magnitudeOffset);
  point.error = static_cast<double>(error);
  if (!(point.time > 0) || !std::isfinite(point.time) || !std::isfinite(point.magnitude)) return;
  if (!std::isfinite(point.error) || point.error < 0) point.error = 0;
  state.object.sessions.back().points.push_back(point);
}

// ---- The pass -----------------------------------------------------------------------------

static void HandleLine(AlcdefState& state, const std::string& line) {
  const std::size_t equals = line.find('=');
  const std::string keyword = FoldText(Trimmed(line.substr(0, equals)));
  const std::string value = equals == std::string::npos ? "" : Trimmed(line.substr(equals + 1));
  if (keyword == "STARTMETADATA") {
    state.block = AlcdefBlock{};
    state.inMetadata = true;
    state.inData = false;
  } else if (keyword == "ENDMETADATA") {
    if (state.inMetadata) StartBlock(state);
    state.inMetadata = false;
  } else if (keyword == "ENDDATA") {
    state.inData = false;
  } else if (state.inMetadata && equals != std::string::npos) {
    SetMetadata(state.block, keyword, value);
  } else if (state.inData && keyword == "DATA" && equals != std::string::npos) {
    TakeDataLine(state, line.substr(equals + 1));
  }
}

void ImportAlcdef(const std::string& inputName, const std::string& outputName) {
  const std::string text = ReadForeignText(inputName);
  AlcdefState state;
  state.output = CreateFile(outputName);
  std::size_t position = 0;
  std::string line;
  while (NextTextLine(text, position, line, kMaxTextLength)) HandleLine(state, line);
  FinishObject(state);
  if (state.output != nullptr) std::fclose(state.output);
}

bool HandleAlcdefArgument(const std::string& argument) {
  std::string rest = argument;
  NextWord(rest);  // /ALCDEF
  const std::string inputName = NextWord(rest);
  const std::string& outputName = rest;
  if (inputName.empty() || outputName.empty()) {
    ConsoleWriteLine(kAlcdefUsage);
    return false;
  }
  ImportAlcdef(inputName, outputName);
  return true;
}
