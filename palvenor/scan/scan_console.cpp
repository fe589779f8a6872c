// The period scan's console: the range asked, the progress of the trials and the lines that
// report the scan.
#include "palvenor/scan/scan_console.h"

#include <string>

#include "palvenor/astro/text.h"
#include "palvenor/io/ask_real.h"
#include "palvenor/io/console.h"
#include "palvenor/scan/period_scan.h"

inline constexpr double kDefaultFineness = 180;
inline constexpr int32_t kProgressEvery = 16;  // trials between two looks at the clock
inline constexpr std::chrono::milliseconds kProgressInterval{100};  // at most ten reports a second

// A number typed on a line: its first word; false at the end of the input.
static bool ReadTypedNumber(const char* question, double& value) {
  for (;;) {
    ConsoleStartLine();
    ConsoleWrite(question);
    std::string line;
    if (!ConsoleReadLine(line)) return false;
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::size_t end = line.find(' ', start);
    long double number = 0;
    if (ReadNumberText(line.substr(start, end == std::string::npos ? end : end - start), false, number)) {
      value = static_cast<double>(number);
      return true;
    }
  }
}

// The range typed on the console, asked again until it can be scanned. At the end of the
// input the automatic limits stand in for the missing answers, so the questions never wait
// for ever.
void AskScanRange(double span, ScanGrid& grid) {
  for (;;) {
    double tMin = static_cast<double>(kAutoMinPeriod), tMax = kAutoMaxPeriod;
    const bool typed = ReadTypedNumber("Tmin: ", tMin) && ReadTypedNumber("Tmax: ", tMax);
    if (!typed) {
      tMin = static_cast<double>(kAutoMinPeriod);
      tMax = kAutoMaxPeriod;
    }
    const double fineness = AskReal("Finnesse", kDefaultFineness, 0);
    if (MakeScanGrid(tMin, tMax, fineness, span, grid)) return;
    ConsoleStartLine();
    ConsoleWriteLine("Intervalle de p\x82riodes impossible: Tmin et Tmax positifs, Tmin < Tmax");
    if (!typed && MakeScanGrid(tMin, tMax, kDefaultFineness, span, grid)) return;
  }
}

void ReportImpossibleRange(bool oneDate) {
  ConsoleWriteLine(oneDate ? "Recherche de p\x82riode impossible: toutes les mesures ont la m\x88me date"
                           : "Recherche de p\x82riode impossible sur cet intervalle de dates");
}

void ReportTrialCount(int32_t steps) {
  ConsoleStartLine();
  ConsoleWriteLine("Tnbr: " + IntToText(steps, 0));
}

static std::string ProgressText(int32_t m, double period, double scatter, const ScanTrial& best) {
  return IntToText(m, 5) + RealToText(period, 12, 8) + RealToText(scatter, 7, 3) +
         RealToText(best.period, 12, 8) + RealToText(best.scatter, 7, 3);
}

// True when the progress of trial m is written on a terminal: the first and the last trial, and
// otherwise, every kProgressEvery-th trial, once the interval has passed since the last report (`last`).
static bool ProgressDue(int32_t m, int64_t steps, std::chrono::steady_clock::time_point& last) {
  if (m != steps && m % kProgressEvery != 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (m != 0 && m != steps && now - last < kProgressInterval) return false;
  last = now;
  return true;
}

ScanProgress StartScanProgress() {
  ScanProgress progress;
  progress.terminal = ConsoleIsTerminal();
  return progress;
}

void ReportTrialProgress(ScanProgress& progress, int32_t m, int64_t steps, double period,
                         double scatter, const ScanTrial& best) {
  if (progress.terminal && ProgressDue(m, steps, progress.last)) {
    ConsoleWrite(ProgressText(m, period, scatter, best) + "\r");
  }
}

void ReportScanEnd(const ScanProgress& progress, int32_t steps, const ScanTracker& tracker) {
  if (!progress.terminal) {
    ConsoleWriteLine(ProgressText(steps, tracker.window[2].period, tracker.window[2].scatter,
                                  tracker.best));
  }
}

// On a terminal, once the coarse grid is scanned: the first trial and the best coarse point.
void ReportCoarseScan(const ScanTrial& first, const ScanTrial& best) {
  if (ConsoleIsTerminal()) ConsoleWrite(ProgressText(0, first.period, first.scatter, best) + "\r");
}

void ReportRefinedScan(const ScanGrid& grid, const RefinedScan& refined) {
  const ScanTrial& last = refined.tracker.window[2];
  const std::string progress = ProgressText(grid.steps, last.period, last.scatter, refined.tracker.best);
  if (ConsoleIsTerminal()) {
    ConsoleWrite(progress + "\r");
  } else {
    ConsoleWriteLine(progress);
  }
  ConsoleStartLine();
  ConsoleWriteLine("Recherche du grossier au fin: " + IntToText(static_cast<int32_t>(refined.fineTrials), 0) + " essais sur " +
                   IntToText(grid.steps + 1, 0) + " calcul\x82s, les autres born\x82s par " +
                   IntToText(static_cast<int32_t>(refined.coarseTrials), 0) + " points grossiers");
}

void ReportEdgeLower(const ScanTrial& edge, const ScanTrial& kept) {
  ConsoleStartLine();
  ConsoleWriteLine("Bord de l'intervalle plus bas: " + RealToText(edge.period, 0, 8) + " j, f=" +
                   RealToText(edge.scatter, 0, 3) + ", la p\x82riode peut \x88tre au-del\x85; retenu le minimum " +
                   RealToText(kept.period, 0, 8) + " j, f=" + RealToText(kept.scatter, 0, 3));
}
