// The keyword lines of the selected object: identification, settings, observers and
// citations, set in the run-wide records and the reader's state.
#include "palvenor/measurements/object_settings.h"

#include <cmath>
#include <cstdio>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/sexagesimal.h"
#include "palvenor/astro/text.h"
#include "palvenor/io/fields.h"
#include "palvenor/measurements/measurement_lines.h"

// 80-bit constants of the settings.
static constexpr long double kPiOver12 = 0.261799387799149436538553615273291907L;    // rad/h
static constexpr long double kPiOver180 = 0.0174532925199432957692369076848861271L;  // rad/deg
// One second is 1/86400 day, so an exposure in seconds times this constant is half the exposure in
// days: 120 s gives 0.000694 day, which is 60 s.
static constexpr long double kHalfSecond = 1.0L / 172800.0L;     // days

// Text maxima of the records.
static constexpr std::size_t kShortTextLength = 25;
static constexpr int kOutputNameLength = 6;  // columns 5-10
static constexpr std::size_t kCreditLength = 51;
static constexpr std::size_t kCommentLength = 127;
static constexpr std::size_t kObserverNameLength = 50;
static constexpr std::size_t kNumberWordLength = 3;

static const char* const kOtherObservers = "Autres personnes";

// Takes the text from column 5 to the end of the line and cuts it to the maximum of the field it
// is meant for, so each caller passes its own limit.
std::string KeywordText(const std::string& line, std::size_t max) {
  return CutText(TextField(line, 5, WidthToLineEnd(5)), max);
}

// SelectObserver calls this for each MES line, so the FSI, COT, POS, SSP and UTM settings hold
// only for the measurements of one observer block and must come after its MES line. An error
// factor of 0 means that none is in force.
void ResetObserverBlock(ReaderState& state) {
  state.errorFactor = 0;
  state.timeOffset = 0;
  state.suppressPoints = false;
  state.useMeasurements = true;
}

// ---- Citations and observers -----------------------------------------------------------------

static void CitePublications(std::string line) {
  // NextWord consumes the line as it reads, which is why the parameter is a copy.
  NextWord(line);  // PUB
  for (int word = 1; word <= 4; ++word) {
    const int32_t number = IntOfText(CutText(NextWord(line), kNumberWordLength));
    // A word that reads as 0 is passed over and the remaining words are still tried. A number that
    // is not in the publication table has no effect either.
    if (number == 0) continue;
    for (int k = 1; k <= kMaxPublications; ++k) {
      if (publicationTable.entry[k].number == number) {
        publicationTable.entry[k].cited = true;
        break;
      }
    }
  }
}

static void SelectObserver(const std::string& line, ReaderState& state) {
  // The name is cut before it is looked up, exactly as it is stored, so a long name finds its own
  // entry again. Names that differ only beyond the limit count as one observer.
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
      // With the table full, the last entry takes the collective name in place of the one it held,
      // and the observer of this line is given that entry, as `count` stays at the maximum.
      observers.names[kMaxObservers] = kOtherObservers;
    }
    observers.current = observers.count;
  }
  // Done for a known observer too, so returning to one does not bring back the settings of the
  // earlier block.
  ResetObserverBlock(state);
}

// ---- Settings of the selected object ---------------------------------------------------------

static void SetExposureTiming(std::string line, ReaderState& state) {
  // Shifts the times by half the exposure: "+1" moves them earlier and "-1" later. The shift adds
  // to the offset already in force, so a COT line before POS is kept, whereas a COT line after it
  // replaces the sum.
  NextWord(line);  // POS
  const std::string position = CutText(NextWord(line), kNumberWordLength);
  const long double seconds = RealOfText(line);
  if (position == "+1") {
    state.timeOffset = static_cast<double>(state.timeOffset - seconds * kHalfSecond);
  } else if (position == "-1") {
    state.timeOffset = static_cast<double>(state.timeOffset + seconds * kHalfSecond);
  } else {
    // Any other position clears the whole offset, including one set by COT.
    state.timeOffset = 0;
  }
}

static void SetPeriod(std::string line) {
  bool hours = false;
  // The unit letter must be the very last character of the line. "6.5h" loses its letter and
  // becomes 6.5 / 24 = 0.270833 days; without a letter the value is already in days.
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
  // Covers both an empty rest, where sscanf returns EOF, and text that is not a number: either one
  // toggles the search.
  if (read < 1) {
    object.secondPeriod = !object.secondPeriod;
    return;
  }
  object.secondPeriod = true;
  // sscanf also accepts "inf" and "nan"; the finite test stops the first and the comparisons fail
  // on the second. "SEP 0.5 3" sets the range 0.5 to 3, while "SEP 3 0.5" or a single number still
  // switches the search on but stores 0 and 0.
  const bool range = read >= 2 && low > 0 && high > low && std::isfinite(high);
  object.secondMin = range ? low : 0;
  object.secondMax = range ? high : 0;
}


// The epoch of an EPO line; 0 leaves it to the preparation. An epoch that is not a date of the
// calendar is refused and the epoch stays as it was.
static void SetEpoch(const std::string& line, ReaderState& state) {
  const double value = RealField(line, 5, WidthToLineEnd(5));
  double epoch = value;
  bool real = InCalendarRange(value) || value == 0;
  // A value this large is a calendar date, so the Julian day check above is replaced by the
  // calendar's own. 20161201.5 is read again by columns as year 2016, month 12 and day 01.5, so
  // the date has to start in column 5.
  if (value > kCalendarDateLimit) {
    const double year = IntField(line, 5, 4), month = IntField(line, 9, 2);
    const double day = RealField(line, 11, WidthToLineEnd(11));
    real = IsCalendarDate(year, month, day);
    epoch = JulianDay(year, month, day);
  }
  if (real) {
    objectInfo.epoch = epoch;
  } else {
    // Goes to the same list and count as the refused measurement lines.
    RefuseDateLine(line, state);
  }
}

// Each version has its own first four letters and shares the last three; a number outside 2 to 5
// restores the default set.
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
    // Slots count from 1 and the first empty one is taken, so comments keep their file order. Once
    // all are filled, further COM lines are dropped.
    if (objectInfo.comments[k].empty()) {
      objectInfo.comments[k] = KeywordText(line, kCommentLength);
      return;
    }
  }
}

// ---- One line --------------------------------------------------------------------------------

void HandleObjectLine(const std::string& keyword, const std::string& line, ReaderState& state) {
  // Settings go to the run-wide object record, while those that act on the following measurements
  // go to `state`. The order of lines therefore matters: a setting in `state` affects only
  // measurements stored after it.
  ObjectInfo& object = objectInfo;
  const int from5 = WidthToLineEnd(5);
  if (keyword == "ANO") {
    object.replacementName = KeywordText(line, kShortTextLength);
  } else if (keyword == "FIS") {
    TakeOutputName(object.outputName, line);
  } else if (keyword == "NOC") {
    object.alias = KeywordText(line, kShortTextLength);
  } else if (keyword == "ASC") {
    // The sexagesimal field becomes decimal hours and then radians: 12 h gives pi. The declination
    // below does the same from degrees.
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
    // This keyword and the other switches toggle, so a second identical line undoes the first.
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
    // The minus sign marks a factor that is still waiting. ApplyErrorFactor makes it positive at
    // the next stored measurement, then keeps it while symbol and packet stay the same: "FSI 2"
    // turns an error of 0.02 into 0.04.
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
    // Whatever matches no keyword is taken as a measurement line, so a new keyword must be tested
    // before this branch.
    StoreMeasurement(line, state);
  }
}

void TakeOutputName(std::string& stem, const std::string& line) {
  // The first name that is not empty stays; later lines cannot change it.
  if (stem.empty()) stem = SafeOutputName(TextField(line, 5, kOutputNameLength));
}

// Works byte by byte with explicit ASCII ranges, so the locale plays no part and the length is
// unchanged: "A/B 1" becomes "A_B_1".
std::string SafeOutputName(std::string_view stem) {
  std::string safe(stem);
  for (char& c : safe) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_' && c != '-' && c != '+' && c != '.') c = '_';
  }
  return safe;
}
