// Measurements that stand alone in time. The store's indices are sorted by time (ties in file
// order); each choice of `low` measurements cut from the start and `high` from the end is
// tried, from the most measurements down, and the first that the rule accepts is kept.
#include "palvenor/measurements/isolated_measurements.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "palvenor/astro/date_text.h"
#include "palvenor/astro/text.h"
#include "palvenor/io/console.h"

// How many measurements may be isolated among n.
static int IsolationLimit(int n) {
  return std::min(kMaxIsolated, std::max(1, n / kMeasurementsPerIsolated));
}

// The rule for `low` measurements cut from the start of the sorted times and `high` from the end.
static bool AreIsolated(const std::vector<double>& sorted, int low, int high, double& gap, double& span) {
  const int n = static_cast<int>(sorted.size());
  const double first = sorted[low], last = sorted[n - 1 - high];
  span = last - first;
  if (!(span > 0)) return false;
  const double lowGap = low > 0 ? first - sorted[low - 1] : 0;
  const double highGap = high > 0 ? sorted[n - high] - last : 0;
  if (low > 0 && !(lowGap > kIsolationFactor * span)) return false;
  if (high > 0 && !(highGap > kIsolationFactor * span)) return false;
  gap = low == 0 ? highGap : high == 0 ? lowGap : std::min(lowGap, highGap);
  return true;
}

IsolatedMeasurements FindIsolatedMeasurements(const ObservationStore& store) {
  IsolatedMeasurements isolated;
  const int n = store.count;
  const int limit = IsolationLimit(n);
  if (n < limit + 2) return isolated;
  for (int i = 1; i <= n; ++i) {
    if (!std::isfinite(store.observation[i].time)) return isolated;
  }
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i + 1;
  std::stable_sort(order.begin(), order.end(), [&store](int a, int b) {
    return store.observation[a].time < store.observation[b].time;
  });
  std::vector<double> sorted(n);
  for (int i = 0; i < n; ++i) sorted[i] = store.observation[order[i]].time;
  for (int total = limit; total >= 1; --total) {
    for (int low = total; low >= 0; --low) {
      const int high = total - low;
      if (!AreIsolated(sorted, low, high, isolated.gap, isolated.restSpan)) continue;
      for (int k = 0; k < low; ++k) isolated.index[++isolated.count] = order[k];
      for (int k = n - high; k < n; ++k) isolated.index[++isolated.count] = order[k];
      return isolated;
    }
  }
  return IsolatedMeasurements{};
}

// "Mesure isolée: la mesure 1 (2016-12-01.81234) est à 3651.91 jours des autres, qui couvrent
// 12.05 jours", and in the plural for several.
std::string IsolatedMeasurementsText(const IsolatedMeasurements& isolated, const ObservationStore& store) {
  if (isolated.count == 0) return {};
  const bool one = isolated.count == 1;
  std::string text = one ? "Mesure isol\x82" "e: la mesure " : "Mesures isol\x82" "es: les mesures ";
  for (int k = 1; k <= isolated.count; ++k) {
    const int i = isolated.index[k];
    if (k > 1) text += ", ";
    text += IntToText(i, 0) + " (" + CalendarDateText(store.observation[i].time, 5) + ")";
  }
  text += one ? " est \x85 " : " sont \x85 ";
  text += RealToText(isolated.gap, 0, 2) + " jours des autres, qui couvrent " +
          RealToText(isolated.restSpan, 0, 2) + " jours";
  return text;
}

void ReportIsolatedMeasurements(const ObservationStore& store) {
  const std::string text = IsolatedMeasurementsText(FindIsolatedMeasurements(store), store);
  if (!text.empty()) ConsoleWriteLine(text);
}
