// Preparation of the selected object's measurements and the console summary of the object.
//
// Reads and writes the run-wide records of records.h. Times are Julian days; magnitudes and
// weights are kept as 32-bit reals as the store holds them. The date texts name the midnight
// (0 h UT) nearest to a time, so that a night's measurements carry the date of the night's
// morning as observers write it.
#include "palvenor/measurements/preparation.h"

#include "palvenor/astro/date_text.h"
#include "palvenor/astro/light_time.h"
#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/measurements/isolated_measurements.h"
#include "palvenor/io/console.h"
#include "palvenor/io/html_text.h"
#include "palvenor/records/records.h"

double firstTime = 0;
double lastTime = 0;
std::string FirstDateText;
std::string EpochDateText;
std::string LastDateText;
std::string EpochText;

inline constexpr std::size_t kHtmlNameLength = 50;
inline constexpr std::size_t kDateTextLength = 10;
inline constexpr std::size_t kEpochTextLength = 16;
inline constexpr float kExcludedWeight = 1.0f / (10.0f * 10.0f);  // sigma 10 mag, 32-bit

void ResetPreparationRecords() {
  firstTime = 0;
  lastTime = 0;
  FirstDateText.clear();
  EpochDateText.clear();
  LastDateText.clear();
  EpochText.clear();
}

// The HTML name, with final digits after a letter set as a subscript (1999 JM8 -> JM<SUB>8</SUB>).
static std::string HtmlNameOf(const std::string& name) {
  std::string html = CutText(ConvertText(kConvertHtml, name), kHtmlNameLength);
  std::size_t j = html.size();
  while (j > 0 && html[j - 1] >= '0' && html[j - 1] <= '9') --j;
  if (j == 0 || j == html.size()) return html;
  const char before = html[j - 1];
  if (before == ' ' || before == '+' || before == '-' || before == '/') return html;
  return CutText(html.substr(0, j) + "<SUB>" + html.substr(j) + "</SUB>", kHtmlNameLength);
}

// Light time, magnitude correction and exclusion of one measurement.
static void ReduceObservation(Observation& o, const ObjectInfo& info) {
  const bool positionGiven = info.rightAscension != 0 || info.declination != 0;
  if (positionGiven && (o.flag == 'T' || o.flag == 't'))
    o.time = o.time - LightTimeCorrection(o.time, info.rightAscension, info.declination);
  o.magnitude = static_cast<float>(static_cast<double>(o.magnitude) - o.reduction);
  if (o.flag >= 'a' && o.flag <= 'z') o.flag = 'X';
}

static float WeightOf(const Observation& o) {
  if (o.flag == 'X') return kExcludedWeight;
  const long double sigma = o.sigma;
  return static_cast<float>(1.0L / (sigma * sigma));
}

// The epoch weighted by the inverse of each error (not of its square), excluded points included.
static double WeightedEpoch(const ObservationStore& store) {
  long double sumWeighted = 0;
  long double sumWeights = 0;
  for (int i = 1; i <= store.count; ++i) {
    const long double w = 1.0L / store.observation[i].sigma;
    sumWeighted += w * store.observation[i].time;
    sumWeights += w;
  }
  return static_cast<double>(sumWeighted / sumWeights);
}

// The date YYYY-MM-DD of the midnight nearest to a Julian day ("?" outside the calendar).
static std::string NearestMidnightDate(double jd) {
  // The day number stays a real: a wrong date far outside the 32-bit range must not overflow.
  const long double n = RoundHalfEven(static_cast<long double>(jd) + 0.5L);
  return CutText(CalendarDateText(static_cast<double>(n - 0.5L), 0), kDateTextLength);
}

// The date YYYY-MM-DD.ddddd of a Julian day, with the fraction of the day ("?" outside the
// calendar). A time less than half a unit of the fifth decimal before midnight is written as the
// following day .00000.
static std::string DateWithDayFraction(double jd) {
  return CutText(CalendarDateText(jd, 5), kEpochTextLength);
}

// Packet index of a packet number: numbered by first appearance, the 16th and further join 15.
static uint8_t PacketIndexOf(PacketTable& packets, uint8_t key) {
  for (int k = 1; k <= packets.count; ++k)
    if (packets.keys[k] == key) return static_cast<uint8_t>(k);
  if (packets.count < kMaxPackets) {
    packets.count = static_cast<uint8_t>(packets.count + 1);
    packets.keys[packets.count] = key;
    return packets.count;
  }
  return kMaxPackets;
}

static void WriteSummaryLine(std::string_view label, std::string_view value) {
  ConsoleWrite(label);
  ConsoleWriteLine(value);
}

// The object's summary; CP437 texts ("\x82" is e acute, "\x88" e circumflex, "\x85" a grave).
static void WriteSummary() {
  const ObjectInfo& info = objectInfo;
  ConsoleWriteLine();
  WriteSummaryLine("B\x82" "b\x88" "te: ", info.name);
  if (info.alias != info.name) WriteSummaryLine("Alias: ", info.alias);
  WriteSummaryLine("Entr\x82" "e: ", IntToText(runOptions.selectedNumber, 0));
  WriteSummaryLine("Sorties: ", info.outputName);
  if (!info.remark.empty()) WriteSummaryLine("Remarque: ", info.remark);
  WriteSummaryLine("Degr\x82 de recherche: ", IntToText(info.searchDegree, 0));
  if (info.noFundamental) ConsoleWriteLine("Harmonique 0: nulle");
  WriteSummaryLine("Degr\x82 d'am\x82lioration: ", IntToText(info.fitDegree, 0));
  WriteSummaryLine("Nombre d'observations: ",
                   IntToText(observationStore.count, 0) + "/" + IntToText(kStoreCapacity, 0));
  WriteSummaryLine("Nombre d'observateurs: ", IntToText(observerTable.count, 0));
  WriteSummaryLine("Nombre de paquets coh\x82rents: ", IntToText(packetTable.count, 0));
  if (info.bisector > -100) WriteSummaryLine("Bisecteur: ", RealToText(info.bisector, 0, 2));
  WriteSummaryLine("Epoque: ", EpochText);
  WriteSummaryLine("Intervalle: ", FirstDateText + " \x85 " + LastDateText);
  WriteSummaryLine("P\x82riode nominale: ", RealToText(info.period, 0, 5));
}

void PrepareObservations() {
  ObjectInfo& info = objectInfo;
  ObservationStore& store = observationStore;
  if (!info.replacementName.empty()) info.name = info.replacementName;
  info.htmlName = HtmlNameOf(info.name);

  for (int i = 1; i <= store.count; ++i) ReduceObservation(store.observation[i], info);

  info.fitDegree = MaxInt(MinInt(15, info.fitDegree), 1);
  info.searchDegree = MaxInt(MinInt(15, info.searchDegree), 1);

  for (int i = 1; i <= store.count; ++i) {
    const Observation& o = store.observation[i];
    store.workRow[i].weight = WeightOf(o);
    if (i == 1) {
      firstTime = lastTime = o.time;
    } else {
      LowerTo(firstTime, o.time);
      RaiseTo(lastTime, o.time);
    }
  }

  if (info.epoch == 0 && store.count > 0) info.epoch = WeightedEpoch(store);

  FirstDateText = NearestMidnightDate(firstTime);
  EpochDateText = NearestMidnightDate(info.epoch);
  LastDateText = NearestMidnightDate(lastTime);
  EpochText = DateWithDayFraction(info.epoch);

  for (int i = 1; i <= store.count; ++i)
    store.observation[i].packet = PacketIndexOf(packetTable, store.observation[i].packetKey);

  WriteSummary();
  ReportIsolatedMeasurements(store);
}
