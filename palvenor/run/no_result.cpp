// The lines that say why an object gives no result, and the tests of its measurements before
// the analysis.
#include "palvenor/run/no_result.h"

#include <cmath>

#include "palvenor/astro/text.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

// Magnitudes of one packet closer than this count as equal: half a unit of the last digit of the
// magnitude column (mag).
inline constexpr double kFlatRange = 0.0005;

// "n mot" or "n mots": French takes the singular for 0 and 1.
static std::string Counted(int n, const char* singular, const char* plural) {
  return IntToText(n, 0) + " " + (n > 1 ? plural : singular);
}

void SayNoResultLine(const std::string& line) {
  noResultReason = line;
  ConsoleWriteLine(line);
}

void SayWithoutResult(const std::string& reason) {
  ConsoleStartLine();
  SayNoResultLine("Pas de r\x82sultat: " + reason);
}

// "12 lignes de mesure lues, 3 illisibles" and the lines left out of the store, if any.
static std::string LineCountsText() {
  const MeasurementLineCounts& counts = measurementLineCounts;
  std::string text = Counted(counts.read, "ligne de mesure lue", "lignes de mesure lues") + ", " +
                     Counted(counts.unreadable, "illisible", "illisibles");
  if (counts.notStored > 0) {
    text += ", " + Counted(counts.notStored, "non retenue", "non retenues") + " (UTM 0 ou au-del\x85 de " +
            IntToText(kStoreCapacity, 0) + ")";
  }
  return text;
}

static void SayNoUsableMeasurement(const std::string& detail) {
  ConsoleStartLine();
  SayNoResultLine("Aucune mesure utilisable pour " + objectInfo.name + ": " + detail);
}

void SayNoMeasurementStored() { SayNoUsableMeasurement(LineCountsText()); }

// False when some packet holds two usable measurements or more and, in every packet, the usable
// magnitudes are equal: there is no variation to analyse. A packet of one measurement says
// nothing either way (the scan and the fit then say that there are too few measurements).
static bool MagnitudesVary(const ObservationStore& store) {
  double low[kMaxPackets + 1], high[kMaxPackets + 1];
  int seen[kMaxPackets + 1] = {};
  bool pairs = false;
  for (int i = 1; i <= store.count; ++i) {
    const Observation& o = store.observation[i];
    if (o.flag == 'X' || o.packet < 1 || o.packet > kMaxPackets) continue;
    const double m = o.magnitude;
    if (seen[o.packet]++ == 0) {
      low[o.packet] = high[o.packet] = m;
    } else {
      pairs = true;
      if (m < low[o.packet]) low[o.packet] = m;
      if (m > high[o.packet]) high[o.packet] = m;
    }
  }
  for (int p = 1; p <= kMaxPackets; ++p) {
    if (seen[p] > 1 && high[p] - low[p] > kFlatRange) return true;
  }
  return !pairs;
}

bool MeasurementsAnalysable() {
  const MeasurementLineCounts& counts = measurementLineCounts;
  if (counts.unreadable > 0 || counts.notStored > 0) {
    ConsoleWriteLine("Lignes de mesure: " + LineCountsText());
  }
  const ObservationStore& store = observationStore;
  int excluded = 0;
  for (int i = 1; i <= store.count; ++i) {
    if (store.observation[i].flag == 'X') ++excluded;
  }
  if (excluded == store.count) {
    SayNoUsableMeasurement(LineCountsText() + ", " + Counted(excluded, "exclue", "exclues"));
    return false;
  }
  if (!MagnitudesVary(store)) {
    ConsoleStartLine();
    SayNoResultLine("Aucune variation des magnitudes de " + objectInfo.name + ": " +
                     Counted(store.count - excluded, "mesure utilisable", "mesures utilisables") +
                     " sans \x82" "cart dans leur paquet");
    return false;
  }
  return true;
}
