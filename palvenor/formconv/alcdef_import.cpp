// The ALCDEF import: blocks of metadata and data lines to objects, packets and measurement
// lines of the observation file.
#include "palvenor/formconv/alcdef_import.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/formconv/foreign_text.h"
#include "palvenor/formconv/measurement_line.h"
#include "palvenor/formconv/object_block.h"
#include "palvenor/run/console.h"
#include "palvenor/run/fields.h"
#include "palvenor/run/files.h"

static constexpr const char* kAlcdefUsage = "/ALCDEF=fentr\x82" "e,fsortie";
static constexpr const char* kTooManyBlocks =
    "Plus de 15 sessions: les suivantes rejoignent le paquet 15";
static constexpr int kMaxSymbol = 15;      // observers told apart by the plots
static constexpr int kPacketsTold = 15;    // packets told apart by the reader
static constexpr int kMaxPacketKey = 99;   // two columns of the measurement line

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

// The object being written and the block whose data lines are being read.
struct AlcdefState {
  std::FILE* output = nullptr;
  bool inMetadata = false;
  bool inData = false;
  AlcdefBlock block;
  bool haveObject = false;
  std::string objectKey;
  int blockCount = 0;                  // blocks of the current object
  std::vector<std::string> observers;  // the object's first 15 distinct OBSERVERS texts
  bool wroteRa = false, wroteDec = false;
  // Settings of the current block's data lines.
  uint8_t symbol = 1, packet = 1;
  char flag = 'T';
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

// The first valid OBJECTRA and OBJECTDEC of the object become its ASC and DEC lines.
static void WritePosition(AlcdefState& state) {
  std::string packed;
  if (!state.wroteRa && PackedSexagesimalText(state.block.objectRa, packed)) {
    WriteObservationLine(state.output, "ASC " + packed);
    state.wroteRa = true;
  }
  if (!state.wroteDec && PackedSexagesimalText(state.block.objectDec, packed)) {
    WriteObservationLine(state.output, "DEC " + packed);
    state.wroteDec = true;
  }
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

// The symbol number of an observer: its rank among the object's distinct observers, up to 15.
static uint8_t ObserverSymbol(AlcdefState& state, const std::string& observer) {
  std::size_t k = 0;
  while (k < state.observers.size() && state.observers[k] != observer) ++k;
  if (k == state.observers.size() && k < kMaxSymbol) state.observers.push_back(observer);
  return static_cast<uint8_t>(std::min<std::size_t>(k + 1, kMaxSymbol));
}

static void StartObject(AlcdefState& state, const std::string& key) {
  WriteObjectBlock(state.output, CutText(AlcdefObjectName(state.block), kMaxTextLength - 4));
  state.haveObject = true;
  state.objectKey = key;
  state.blockCount = 0;
  state.observers.clear();
  state.wroteRa = state.wroteDec = false;
}

// ENDMETADATA: the block's settings take effect and its data lines follow.
static void StartBlock(AlcdefState& state) {
  const AlcdefBlock& block = state.block;
  const std::string key = ObjectKey(block);
  if (!state.haveObject || key != state.objectKey) StartObject(state, key);
  ++state.blockCount;
  if (state.blockCount == kPacketsTold + 1) ConsoleWriteLine(kTooManyBlocks);
  const std::string observer = block.observers.empty() ? block.contactName : block.observers;
  state.symbol = ObserverSymbol(state, observer);
  state.packet = static_cast<uint8_t>(std::min(state.blockCount, kMaxPacketKey));
  const bool applied = block.lightTime == "AVERAGE" || block.lightTime == "AVG" ||
                       block.lightTime == "POINT";
  state.flag = applied ? ' ' : 'T';
  state.magnitudeOffset = block.differentialMags ? RealOfText(block.magAdjust) : 0;
  state.delimiter = block.delimiter == "TAB" ? '\t' : '|';
  WritePosition(state);
  WriteObservationLine(state.output, CutText("MES " + observer, kMaxTextLength));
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

// DATA=JD|MAG[|MAGERR[|AIRMASS]]: a measurement line; skipped when the time or the magnitude
// is missing or not a number.
static void ConvertDataLine(AlcdefState& state, std::string_view data) {
  const std::vector<std::string> fields = DataFields(data, state.delimiter);
  if (fields.size() < 2) return;
  long double jd = 0, magnitude = 0, error = 0;
  if (!ReadNumberText(fields[0], false, jd) || !ReadNumberText(fields[1], false, magnitude)) {
    return;
  }
  if (fields.size() > 2 && !ReadNumberText(fields[2], false, error)) error = 0;
  const double time = static_cast<double>(jd);
  const double value = static_cast<double>(magnitude + state.magnitudeOffset);
  if (!(time > 0) || !std::isfinite(time) || !std::isfinite(value)) return;
  if (!std::isfinite(static_cast<double>(error))) error = 0;
  WriteObservationLine(state.output, MeasurementLine(state.symbol, state.packet, time, state.flag,
                                                     value, static_cast<double>(error)));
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
    ConvertDataLine(state, line.substr(equals + 1));
  }
}

void ImportAlcdef(const std::string& inputName, const std::string& outputName) {
  const std::string text = ReadForeignText(inputName);
  AlcdefState state;
  state.output = CreateFile(outputName);
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = text.find('\n', position);
    if (end == std::string::npos) end = text.size();
    std::size_t length = end - position;
    if (length > 0 && text[end - 1] == '\r') --length;
    HandleLine(state, text.substr(position, std::min(length, kMaxTextLength)));
    position = end + 1;
  }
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
