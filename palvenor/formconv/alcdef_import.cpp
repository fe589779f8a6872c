// The ALCDEF import: blocks of metadata and data lines gathered into objects, which
// alcdef_writing.cpp writes as packets and measurement lines of the observation file.
#include "palvenor/formconv/alcdef_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/formconv/alcdef_columns.h"
#include "palvenor/formconv/alcdef_fields.h"
#include "palvenor/formconv/alcdef_sessions.h"
#include "palvenor/formconv/alcdef_writing.h"
#include "palvenor/formconv/foreign_text.h"
#include "palvenor/formconv/measurement_line.h"
#include "palvenor/io/console.h"
#include "palvenor/io/cp437.h"
#include "palvenor/io/exit_status.h"
#include "palvenor/io/fields.h"
#include "palvenor/io/files.h"
#include "palvenor/io/text_lines.h"

static constexpr const char* kAlcdefUsage = "/ALCDEF=fentr\x82" "e,fsortie";
// Numeric keywords at -99 and below (-99.9, -99.99) are placeholders: the value is not given.
static constexpr long double kPlaceholderValue = -99;
// Times taken as Julian days: 1858 November 16 to 2132 August 31. Outside them a time is no date
// of a photometric observation; one within the same range less 2400000.5 (-0.5 to 99999.5)
// looks like a modified Julian day (MJD).
static constexpr double kFirstJulianDay = 2400000.0;
static constexpr double kLastJulianDay = 2500000.0;
static constexpr double kModifiedJulianDayZero = 2400000.5;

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
  std::string differMags;    // DIFFERMAGS, folded
  std::string magAdjust;
  std::string mpcCode;       // MPCCODE, folded
  std::string longitude, latitude;  // OBSLONGITUDE, OBSLATITUDE
  std::string filter, magBand;      // FILTER, MAGBAND, folded
  // COMPNAMEn, COMPRAn, COMPDECn by n: the comparison stars of differential magnitudes.
  std::map<int, std::string> compName, compRa, compDec;
};

// The pass over the file: all its objects are gathered before anything is written.
struct AlcdefState {
  bool inMetadata = false;
  bool inData = false;
  bool haveBlock = false;   // a block was started: its metadata are in `block`
  AlcdefBlock block;
  std::vector<AlcdefObject> objects;
  int linesOutside = 0;     // DATA lines met ahead of the first block
  // The numeric keywords met as placeholders: keyword, its first value, the blocks.
  struct Placeholder {
    std::string keyword, value;
    int blocks = 0;
  };
  std::vector<Placeholder> placeholders;
  // Settings of the current block's data lines.
  double magnitudeOffset = 0;          // mag, added to every magnitude
  char delimiter = '|';
  // The current block's data lines, split into fields, until the block ends and its column
  // order is known.
  std::vector<std::vector<std::string>> blockLines;
};

// ---- Positions ----------------------------------------------------------------------------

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

// A numeric keyword of the block: false when it is not given (empty or not a number) or is a
// placeholder (-99 and below); a placeholder is counted once per call for the console line of
// the file. Each block reads each keyword once.
static bool KeywordNumber(AlcdefState& state, const std::string& keyword, const std::string& text,
                          long double& value) {
  if (!ReadNumberText(text, false, value)) return false;
  if (value > kPlaceholderValue) return true;
  std::size_t k = 0;
  while (k < state.placeholders.size() && state.placeholders[k].keyword != keyword) ++k;
  if (k == state.placeholders.size()) state.placeholders.push_back({keyword, text, 0});
  ++state.placeholders[k].blocks;
  return false;
}

// The comparison stars of a differential block, "name|ra|dec" each, sorted, one a line; empty
// when the block names none.
static std::string ComparisonStarsText(const AlcdefBlock& block) {
  std::map<int, std::string> stars;
  for (const auto& [n, name] : block.compName) stars[n] = FoldText(name);
  for (const auto& [n, ra] : block.compRa) stars[n];
  for (const auto& [n, dec] : block.compDec) stars[n];
  std::vector<std::string> texts;
  for (const auto& [n, name] : stars) {
    const auto ra = block.compRa.find(n);
    const auto dec = block.compDec.find(n);
    const std::string text = name + "|" + (ra == block.compRa.end() ? "" : ra->second) + "|" +
                             (dec == block.compDec.end() ? "" : dec->second);
    if (text != "||") texts.push_back(text);
  }
  std::sort(texts.begin(), texts.end());
  std::string joined;
  for (const std::string& text : texts) joined += text + "\n";
  return joined;
}

// The join group of a block: blocks of one site (MPCCODE, else the observatory's coordinates to
// 0.01 degree, about 1 km), observers, filter and band and the same light-time setting, in one
// magnitude system: absolute magnitudes, or differential ones against the same comparison stars
// with the same adjustment. -1 when the block does not say which magnitudes it gives, names no
// comparison star for differential ones, or does not name its site.
static int JoinGroupOf(AlcdefState& state, AlcdefObject& object, const AlcdefBlock& block,
                       const BlockSettings& settings) {
  std::string system;
  if (block.differMags == "FALSE") {
    system = "absolute";
  } else if (block.differMags == "TRUE") {
    const std::string stars = ComparisonStarsText(block);
    if (stars.empty()) return -1;
    system = "differential " + RealToText(state.magnitudeOffset, 0, 6) + "\n" + stars;
  } else {
    return -1;
  }
  std::string site;
  long double longitude = 0, latitude = 0;
  if (!block.mpcCode.empty()) {
    site = "MPC " + block.mpcCode;
  } else if (ReadNumberText(block.longitude, false, longitude) &&
             KeywordNumber(state, "OBSLATITUDE", block.latitude, latitude) &&
             (longitude != 0 || latitude != 0)) {
    site = RealToText(static_cast<double>(longitude), 0, 2) + " " +
           RealToText(static_cast<double>(latitude), 0, 2);
  } else {
    return -1;
  }
  const std::string key = site + "\n" + settings.observer + "\n" + block.filter + "\n" +
                          block.magBand + "\n" + settings.flag + "\n" + system;
  std::size_t k = 0;
  while (k < object.joinKeys.size() && object.joinKeys[k] != key) ++k;
  if (k == object.joinKeys.size()) object.joinKeys.push_back(key);
  return static_cast<int>(k);
}

// The end of a block's metadata (ENDMETADATA, or its first DATA line): a new session, of a new
// object when the block names another one; the block's settings take effect and its data lines
// follow.
static void SettleBlock(AlcdefState& state);

static void StartBlock(AlcdefState& state) {
  SettleBlock(state);
  const AlcdefBlock& block = state.block;
  const std::string key = ObjectKey(block);
  if (state.objects.empty() || key != state.objects.back().key) {
    AlcdefObject object;
    object.key = key;
    object.name = AlcdefObjectName(block);
    object.linesOutside = state.linesOutside;
    state.linesOutside = 0;
    state.objects.push_back(std::move(object));
  }
  AlcdefObject& object = state.objects.back();
  BlockSettings settings;
  settings.observer = block.observers.empty() ? block.contactName : block.observers;
  settings.flag = block.lightTime == "NONE" ? 'T' : ' ';
  long double adjustment = 0;
  const bool adjusted = KeywordNumber(state, "MAGADJUST", block.magAdjust, adjustment);
  state.magnitudeOffset = block.differentialMags && adjusted ? static_cast<double>(adjustment) : 0;
  AlcdefSession session;
  session.block = object.sessions.size();
  session.joinGroup = JoinGroupOf(state, object, block, settings);
  object.settings.push_back(settings);
  object.sessions.push_back(session);
  state.delimiter = block.delimiter == "TAB" ? '\t' : '|';
  TakePosition(block, object);
  state.inMetadata = false;
  state.inData = true;
  state.haveBlock = true;
}

// COMPNAMEn, COMPRAn and COMPDECn (n a number): the comparison stars.
static void ComparisonStarMetadata(AlcdefBlock& block, const std::string& keyword,
                                   const std::string& value) {
  struct StarField {
    const char* prefix;
    std::map<int, std::string> AlcdefBlock::*field;
  };
  static const StarField kFields[] = {{"COMPNAME", &AlcdefBlock::compName},
                                      {"COMPRA", &AlcdefBlock::compRa},
                                      {"COMPDEC", &AlcdefBlock::compDec}};
  for (const StarField& f : kFields) {
    const std::string_view prefix = f.prefix;
    if (keyword.size() <= prefix.size() || keyword.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string number = keyword.substr(prefix.size());
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    (block.*f.field)[IntOfText(number)] = value;
  }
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
  else if (keyword == "DIFFERMAGS") {
    block.differMags = FoldText(value);
    block.differentialMags = block.differMags == "TRUE";
  }
  else if (keyword == "MAGADJUST") block.magAdjust = value;
  else if (keyword == "MPCCODE") block.mpcCode = FoldText(value);
  else if (keyword == "OBSLONGITUDE") block.longitude = value;
  else if (keyword == "OBSLATITUDE") block.latitude = value;
  else if (keyword == "FILTER") block.filter = FoldText(value);
  else if (keyword == "MAGBAND") block.magBand = FoldText(value);
  else ComparisonStarMetadata(block, keyword, value);
}

// ---- Data lines ---------------------------------------------------------------------------

// DATA=JD|MAG[|MAGERR[|AIRMASS]]: a line of the current block, kept until the block ends. A line
// without the block's delimiter is split at the other one (pipe or tab) when that one is there.
static void TakeDataLine(AlcdefState& state, std::string_view data) {
  std::vector<std::string> fields = DataFields(data, state.delimiter);
  const char other = state.delimiter == '|' ? '\t' : '|';
  if (fields.size() < 2 && data.find(other) != std::string_view::npos) fields = DataFields(data, other);
  state.blockLines.push_back(std::move(fields));
}

// The fields of a data line as a point of the current session, the magnitude and the error
// taken from the columns of the block's order. The line is counted instead when the time or
// the magnitude does not read as a number (unreadable), the time lies outside the Julian days
// taken, or the magnitude or the error cannot be written exactly in their columns. An error
// that does not read counts as none.
static void TakeDataFields(AlcdefState& state, const std::vector<std::string>& fields,
                           AlcdefColumnOrder order) {
  AlcdefObject& object = state.objects.back();
  const std::size_t magnitudeField = order == AlcdefColumnOrder::kAirmassSecond ? 2 : 1;
  long double jd = 0, magnitude = 0, error = 0;
  if (fields.size() <= magnitudeField || !ReadNumberText(fields[0], false, jd) ||
      !ReadNumberText(fields[magnitudeField], false, magnitude)) {
    ++object.unreadableLines;
    return;
  }
  if (fields.size() > magnitudeField + 1 &&
      !ReadNumberText(fields[magnitudeField + 1], false, error)) {
    error = 0;
  }
  AlcdefPoint point;
  point.time = static_cast<double>(jd);
  point.magnitude = static_cast<double>(magnitude + state.magnitudeOffset);
  point.error = static_cast<double>(error);
  point.block = object.sessions.size() - 1;
  if (!std::isfinite(point.time) || point.time < kFirstJulianDay || point.time > kLastJulianDay) {
    ++object.outOfRange;
    const double mjd = point.time + kModifiedJulianDayZero;
    object.outOfRangeLikeMjd = object.outOfRangeLikeMjd && std::isfinite(point.time) &&
                               mjd >= kFirstJulianDay && mjd <= kLastJulianDay;
    return;
  }
  ++object.datedPoints;
  if (!std::isfinite(point.error) || point.error < 0) point.error = 0;
  if (!std::isfinite(point.magnitude) || !FitsColumnsExactly(point.magnitude, kMagnitudeColumns) ||
      !FitsColumnsExactly(point.error, kErrorColumns)) {
    ++object.outOfFormat;
    return;
  }
  object.sessions.back().points.push_back(point);
}

// The end of a block: its column order told by its data lines (alcdef_columns.h), then its
// lines taken as points. A block read JD|AIRMASS|MAG|MAGERR is noted for the console.
static void SettleBlock(AlcdefState& state) {
  if (state.blockLines.empty()) return;
  const AlcdefColumnOrder order = BlockColumnOrder(state.blockLines);
  if (order == AlcdefColumnOrder::kAirmassSecond) {
    ReorderedBlock reordered;
    reordered.lines = static_cast<int>(state.blockLines.size());
    reordered.first = std::numeric_limits<double>::infinity();  // every time reads
    for (const std::vector<std::string>& fields : state.blockLines) {
      long double jd = 0;
      if (ReadNumberText(fields[0], false, jd)) {
        reordered.first = std::min(reordered.first, static_cast<double>(jd));
      }
    }
    state.objects.back().reorderedBlocks.push_back(reordered);
  }
  for (const std::vector<std::string>& fields : state.blockLines) TakeDataFields(state, fields, order);
  state.blockLines.clear();
}

// ---- The pass -----------------------------------------------------------------------------

// One line of the file. Damaged or missing markers lose no data: a DATA line ends the metadata
// of its block as ENDMETADATA would; a DATA line after ENDDATA opens a block with the metadata
// of the last one; a KEYWORD=value line outside the metadata starts a new block's metadata as
// STARTMETADATA would. DATA lines ahead of any block are counted.
static void HandleLine(AlcdefState& state, const std::string& line) {
  const std::size_t equals = line.find('=');
  const std::string keyword = FoldText(TrimmedField(line.substr(0, equals)));
  const std::string value = equals == std::string::npos ? "" : TrimmedField(line.substr(equals + 1));
  if (keyword == "STARTMETADATA") {
    state.block = AlcdefBlock{};
    state.inMetadata = true;
    state.inData = false;
  } else if (keyword == "ENDMETADATA") {
    if (state.inMetadata) StartBlock(state);
  } else if (keyword == "ENDDATA") {
    state.inData = false;
  } else if (keyword == "DATA" && equals != std::string::npos) {
    if (state.inMetadata || (!state.inData && state.haveBlock)) StartBlock(state);
    if (state.inData) {
      TakeDataLine(state, std::string_view(line).substr(equals + 1));
    } else {
      ++state.linesOutside;
    }
  } else if (equals != std::string::npos && !keyword.empty()) {
    if (!state.inMetadata) {
      state.block = AlcdefBlock{};
      state.inMetadata = true;
      state.inData = false;
    }
    SetMetadata(state.block, keyword, value);
  }
}

AlcdefOutcome ImportAlcdef(const std::string& inputName, const std::string& outputName) {
  std::FILE* input = OpenForReading(inputName);
  if (input == nullptr) {
    ConsoleWriteLine("Fichier ALCDEF introuvable ou illisible: " + inputName);
    RaiseExitStatus(kStatusFailure);
    return AlcdefOutcome::kFailed;
  }
  std::fclose(input);
  // The characters lost are counted before the bytes become the text (taken over, not copied).
  std::string bytes = ReadWholeFile(inputName);
  const int lostCharacters = Cp437LostCharacters(bytes);
  const std::string text = IncomingFileText(std::move(bytes));
  AlcdefState state;
  std::size_t position = 0;
  std::string line;
  while (NextTextLine(text, position, line, kMaxTextLength)) HandleLine(state, line);
  SettleBlock(state);
  if (state.objects.empty()) {
    ConsoleWriteLine("Aucun bloc ALCDEF dans " + inputName + ": rien n'est converti");
    RaiseExitStatus(kStatusNoResult);
    return AlcdefOutcome::kFailed;
  }
  std::vector<std::string> console;
  int measurements = 0, controlCharacters = 0;
  if (!WriteAlcdefObjects(state.objects, outputName, console, measurements, controlCharacters)) {
    ConsoleWriteLine("Impossible d'\x82" "crire le fichier " + outputName + ": rien n'est converti");
    RaiseExitStatus(kStatusFailure);
    return AlcdefOutcome::kFailed;
  }
  for (const std::string& consoleLine : console) ConsoleWriteLine(consoleLine);
  for (const AlcdefState::Placeholder& placeholder : state.placeholders) {
    const bool magnitudes = placeholder.keyword == "MAGADJUST";
    ConsoleWriteLine(placeholder.keyword + "=" + placeholder.value + " lu comme non donn\x82 (" +
                     Counted(placeholder.blocks, "bloc", "blocs") + ")" +
                     (magnitudes ? ": magnitudes telles qu'\x82" "crites" : ""));
  }
  // Names are never changed without a word: the letters that CP437 lacks (an S with a caron in
  // a UTF-8 name) and the control characters of the texts are written "?", and counted.
  const int replaced = lostCharacters + controlCharacters;
  if (replaced > 0) {
    ConsoleWriteLine("Caract\x8Ares sans \x82quivalent CP437 \x82" "crits \"?\": " +
                     IntToText(replaced, 0));
  }
  if (measurements == 0) {
    ConsoleWriteLine("Aucune mesure convertie de " + inputName);
    RaiseExitStatus(kStatusNoResult);
  }
  return AlcdefOutcome::kConverted;
}

bool IsAlcdefBlockStart(const std::string& line) {
  return FoldText(TrimmedField(std::string_view(line).substr(0, line.find('=')))) == "STARTMETADATA";
}

AlcdefOutcome HandleAlcdefArgument(const std::string& argument) {
  std::string rest = argument;
  NextWord(rest);  // /ALCDEF
  const std::string inputName = NextWord(rest);
  const std::string& outputName = rest;
  if (inputName.empty() || outputName.empty()) {
    ConsoleWriteLine(kAlcdefUsage);
    RaiseExitStatus(kStatusFailure);
    return AlcdefOutcome::kUsageShown;
  }
  if (RefuseOutputOverInput(inputName, outputName)) return AlcdefOutcome::kFailed;
  return ImportAlcdef(inputName, outputName);
}
