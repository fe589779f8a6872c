// The /FORM= converter: foreign column files to observation-file lines.
//
// Each line of the input is cleaned ("/" and ":" become blanks, runs of blanks one blank) and
// taken by its folded first word: NOM opens an object, FMT changes the form, CST the symbol and
// packet numbers, MES is copied; every other line is a measurement read through the letters of
// the current form. A measurement whose date or magnitude reads 0 (headers, comments, lines
// that do not fit the form) is dropped; one whose date no calendar has, or whose magnitude or
// error does not fit its columns, is left out and counted on the console.
#include "palvenor/formconv/form_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/formconv/foreign_text.h"
#include "palvenor/formconv/measurement_line.h"
#include "palvenor/formconv/object_block.h"
#include "palvenor/io/console.h"
#include "palvenor/io/exit_status.h"
#include "palvenor/io/fields.h"
#include "palvenor/io/files.h"

inline constexpr long double kDaysPerHour = 1.0L / 24;       // 80-bit
inline constexpr long double kDaysPerMinute = 1.0L / 1440;   // 80-bit
inline constexpr long double kDaysPerSecond = 1.0L / 86400;  // 80-bit

// The state of one conversion.
struct FormState {
  std::string form;     // the letters of the measurement columns
  uint8_t symbol = 1;   // symbol number of the measurements
  uint8_t packet = 1;   // packet number of the measurements
  double defaultError = 0;  // error written when a line gives none (mag)
  int measurements = 0;     // measurement lines written
  int impossibleDates = 0;  // measurement lines left out for a date no calendar has
  int outOfColumns = 0;     // and for a magnitude or an error too wide for its columns
};

// What the form letters read from one measurement line.
struct MeasurementFields {
  double year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
  double date = 0;       // Julian day (days)
  double magnitude = 0;  // (mag)
  double error = 0;      // (mag)
  char flag = 'T';
  bool impossibleDate = false;  // a calendar date that no calendar has (month 13, February 30)
  long double comparisonSum = 0;  // comparison magnitudes that read as numbers
  int comparisonCount = 0;
};

// "/" and ":" become blanks, then every run of blanks becomes one blank.
static std::string CleanLine(std::string_view line) {
  std::string clean;
  for (char c : line) {
    if (c == '/' || c == ':') c = ' ';
    if (c == ' ' && !clean.empty() && clean.back() == ' ') continue;
    clean += c;
  }
  return clean;
}

// The Julian day of a D column: a Julian day, or one less 2440000 (0 < v < 10000), less
// 2400000 (40000 < v < 60000), or a calendar date YYYYMMDD.ddd (v > 19700101), which must be
// one that a calendar has.
static double DateColumn(double value, bool& impossible) {
  const long double v = value;
  if (v > 0 && v < 10000) return static_cast<double>(v + 2440000);
  if (v > 40000 && v < 60000) return static_cast<double>(v + 2400000);
  if (v > 19700101) {
    const auto year = static_cast<double>(TruncReal(v / 10000));
    const long double yearMonth = TruncReal(v / 100);
    const auto month = static_cast<double>(yearMonth - year * 100);
    const auto day = static_cast<double>(v - yearMonth * 100);
    impossible = impossible || !IsCalendarDate(year, month, day);
    return JulianDay(year, month, day);
  }
  return value;
}

// A two-digit year of an A column: below 10 in this century, 10 to 99 in the last.
static double YearColumn(double value) {
  if (value < 10) return value + 2000;
  if (value < 100) return value + 1900;
  return value;
}

// Applies one form letter; the letters a and b take no column.
static void ApplyFormLetter(char letter, std::string& line, MeasurementFields& m) {
  if (letter == 'a' || letter == 'b') {
    m.flag = letter == 'a' ? 'A' : 'B';
    return;
  }
  const std::string token = NextWord(line);
  const double value = RealOfText(token);
  switch (letter) {
    case 'D': m.date = DateColumn(value, m.impossibleDate); break;
    case 'A': m.year = YearColumn(value); break;
    case 'M': m.month = value; break;
    case 'J': m.day = value; break;
    case 'h': m.hours = value; break;
    case 'm': m.minutes = value; break;
    case 's': m.seconds = value; break;
    case 'V': m.magnitude = value; break;
    case 'v': m.magnitude = -value; break;
    case 'I': m.error = value; break;
    case 'R': {
      long double comparison = 0;
      if (ReadNumberText(token, false, comparison)) {
        m.comparisonSum += comparison;
        ++m.comparisonCount;
      }
      break;
    }
    default: break;  // a column to skip
  }
}

// A measurement line read through the form; false when it is dropped.
static bool ReadMeasurement(std::string line, const std::string& form, MeasurementFields& m) {
  for (char letter : form) ApplyFormLetter(letter, line, m);
  if (form.find('D') == std::string::npos) {
    m.impossibleDate = !IsCalendarDate(m.year, m.month, m.day);
    m.date = static_cast<double>(JulianDay(m.year, m.month, m.day) + m.hours * kDaysPerHour +
                                 m.minutes * kDaysPerMinute + m.seconds * kDaysPerSecond);
  }
  if (m.date == 0 || m.magnitude == 0) return false;
  if (m.comparisonCount > 0) {
    m.magnitude = static_cast<double>(m.magnitude - m.comparisonSum / m.comparisonCount);
  }
  // Numbers beyond the range of a real (1e999) cannot be written as a date or a magnitude.
  return std::isfinite(m.date) && std::isfinite(m.magnitude) && std::isfinite(m.error);
}

// A measurement is written within the columns that the reader reads, as /ALCDEF= writes them:
// a magnitude or an error that 3 decimals would push out of them takes fewer, one that does not
// fit even so leaves its line out, counted; so does a date that no calendar has.
static void ConvertMeasurement(const std::string& line, FormState& state, std::FILE* output) {
  MeasurementFields m;
  if (!ReadMeasurement(line, state.form, m)) return;
  if (m.impossibleDate || !InCalendarRange(m.date)) {
    ++state.impossibleDates;
    return;
  }
  const double error = m.error != 0 ? m.error : state.defaultError;
  std::string written;
  if (!FitsColumnsExactly(m.magnitude, kMagnitudeColumns) ||
      !FitsColumnsExactly(error, kErrorColumns) ||
      !ColumnMeasurementLine(state.symbol, state.packet, m.date, m.flag, m.magnitude, error,
                             written)) {
    ++state.outOfColumns;
    return;
  }
  ++state.measurements;
  WriteObservationLine(output, written);
}

// CST symbol packet: a number whose low byte is 0 leaves its setting as it is.
static void ChangeNumbers(std::string rest, FormState& state) {
  const auto symbol = static_cast<uint8_t>(IntOfText(NextWord(rest)));
  const auto packet = static_cast<uint8_t>(IntOfText(NextWord(rest)));
  if (symbol != 0) state.symbol = symbol;
  if (packet != 0) state.packet = packet;
}

// NOM name: the name is what follows the keyword's three characters (a blank that the cleaning
// left ahead of the keyword does not count), without its leading blanks.
// The name of a foreign file reaches the catalogue as text, never as markup: "<", ">" and "&"
// are written as their entities, as the ALCDEF conversion writes them.
static std::string NameAsText(std::string_view name) {
  std::string text;
  for (char c : name) {
    if (c == '<') text += "&lt;";
    else if (c == '>') text += "&gt;";
    else if (c == '&') text += "&amp;";
    else text += c;
  }
  return text;
}

static void StartObject(const std::string& line, FormState& state, std::FILE* output) {
  std::string name = line.substr(line.find_first_not_of(' ') + 3);
  name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
  WriteObjectBlock(output, NumberedObjectName(NameAsText(name)));
  state.symbol = 1;
  state.packet = 1;
}

static void ConvertLine(const std::string& rawLine, FormState& state, std::FILE* output) {
  const std::string line = CleanLine(rawLine);
  std::string rest = line;
  const std::string keyword = FoldText(NextWord(rest));
  if (keyword == "NOM") {
    StartObject(line, state, output);
  } else if (keyword == "FMT") {
    state.form = rest;
  } else if (keyword == "CST") {
    ChangeNumbers(rest, state);
  } else if (keyword == "MES") {
    WriteObservationLine(output, NameAsText(line));
  } else {
    ConvertMeasurement(line, state, output);
  }
}

bool IsFormCode(const std::string& formCode) {
  const auto has = [&formCode](char letter) { return formCode.find(letter) != std::string::npos; };
  return (has('D') || (has('A') && has('M') && has('J'))) && (has('V') || has('v'));
}

void ConvertObservationFormat(const std::string& formCode, const std::string& inputName,
                              const std::string& outputName, uint8_t symbol, uint8_t packet,
                              double defaultError) {
  if (RefuseOutputOverInput(inputName, outputName)) return;
  std::FILE* input = OpenForReading(inputName);
  if (input == nullptr) {
    ConsoleWriteLine("Fichier introuvable ou illisible: " + CutText(inputName, kMaxTextLength - 40));
    RaiseExitStatus(kStatusFailure);
    return;
  }
  std::fclose(input);
  const std::string text = ReadForeignText(inputName);
  std::FILE* output = CreateOutputFile(outputName);
  if (output == nullptr) return;
  FormState state{formCode, symbol, packet, defaultError};
  std::string line;
  std::size_t position = 0;
  while (ReadFormLine(text, position, line)) ConvertLine(line, state, output);
  if (state.impossibleDates > 0) {
    ConsoleWriteLine("Dates impossibles, lignes omises: " + IntToText(state.impossibleDates, 0));
  }
  if (state.outOfColumns > 0) {
    ConsoleWriteLine("Mesures hors format, lignes omises: " + IntToText(state.outOfColumns, 0));
  }
  if (CloseOutputFile(output) && state.measurements == 0) {
    ConsoleWriteLine("Aucune mesure convertie de " + CutText(inputName, kMaxTextLength - 40));
    RaiseExitStatus(kStatusNoResult);
  }
}
