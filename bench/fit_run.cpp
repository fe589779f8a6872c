// Speed of whole runs of palvenor in the automatic mode:
//  - the whole `/AUTO` run (scan, fit, every plot) of 768 measurements over 30 days with one
//    packet at degree 1 and with fifteen packets at degree 2, and the scan of the same object
//    alone (ScanPeriods after the reading and the preparation);
//  - the fit and the plots alone: the fifteen-packet object with its period given and kept
//    (`PER` and `POP`), so that no scan runs;
//  - a long span: a synthetic ALCDEF object of 19 sessions over 9 years (about 1,450 points,
//    converted with /ALCDEF= as a user would), its whole run and its scan alone, and the trials
//    alone with the number left to the reference;
//  - a fingerprint of the solver's outputs on a few problems, so that two builds compared side
//    by side (bench/compare) show whether their solvers give the same bits.
// The times are the best of several runs (the machine is shared, and the best is the least
// disturbed); every run starts from fresh records, as a new process would.
// Usage: bench_fit_run [runs]            a table of the figures
//        bench_fit_run --figures [runs]  one "name<TAB>value" line per figure, for bench/compare
//        bench_fit_run --objects         only the observation files, in the current directory
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "palvenor/catalogue/catalogue_files.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/fit/least_squares.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan_trials/scan_trials.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/run/command_line.h"
#include "palvenor/run/driver.h"
#include "palvenor/run/period_questions.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace fs = std::filesystem;

namespace {

// splitmix64: the same objects on every machine.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Normal() {
    double sum = 0;
    for (int i = 0; i < 12; ++i) sum += Uniform();
    return sum - 6;
  }
};

constexpr double kPeriod = 0.3721;  // days

double Curve(double t, double epoch) {
  const double phase = (t - epoch) * 2 * M_PI / kPeriod;
  return 0.25 * std::cos(2 * phase) + 0.05 * std::sin(phase) + 0.03 * std::cos(3 * phase + 1);
}

// 768 measurements on 12 nights over 30 days in `packets` packets, as bench_fit_scan has them;
// with `kept` the period is given and kept (`PER`, `POP`).
std::string MonthObject(int packets, int degree, bool kept) {
  std::string text = "NOM 9001 Synthese\nFIS synth\n";
  text += "DER " + std::to_string(degree) + "\nDEA " + std::to_string(degree) + "\n";
  if (kept) text += "PER 0.3721\nPOP\n";
  text += "MES A. Lambert\n";
  Random random{7};
  char line[96];
  for (int i = 1; i <= kStoreCapacity; ++i) {
    const int night = (i - 1) * 12 / kStoreCapacity;
    const double t = 2453000.3 + night * 2.6 + 0.3 * ((i * 53) % 64) / 64.0;
    const int packet = 1 + (i - 1) * packets / kStoreCapacity;
    const double m = 14 + 0.2 * packet + Curve(t, 2453015.0) + 0.01 * random.Normal();
    std::snprintf(line, sizeof line, " 1%2d %15.6f  %6.3f %5.3f  0.000\n", packet, t, m, 0.015);
    text += line;
  }
  return text;
}

// An ALCDEF file of 19 sessions over 9 years in five apparitions, about 1,450 points at a
// cadence of 2 minutes (sessions of 1 to 3.5 hours). The first apparition's four sessions are
// short, so that the 15 sessions the import keeps span 7 years, as in the real object of that
// shape (46 million trials, many of the long trial periods left to the reference: a session
// covers too little of their cycle for the centred sums of the fast path).
std::string NineYearAlcdef() {
  Random random{1999};
  const double starts[5] = {2455100.6, 2455900.7, 2456700.6, 2457500.8, 2458380.7};
  const int sessions[5] = {4, 4, 4, 4, 3};
  std::string text;
  char line[128];
  int number = 0;
  for (int a = 0; a < 5; ++a) {
    for (int s = 0; s < sessions[a]; ++s, ++number) {
      const double first = starts[a] + 3.0 * s + 0.1 * random.Uniform();
      const int points = a == 0 ? 25 + static_cast<int>(10 * random.Uniform())
                                : 75 + static_cast<int>(30 * random.Uniform());
      const double zero = -2 + 4 * random.Uniform();
      text += "STARTMETADATA\nREVISEDDATA=FALSE\nOBJECTNUMBER=90417\nOBJECTNAME=Synthese\n";
      text += std::string("OBSERVERS=") + (number % 3 == 0 ? "A. Lambert" : "C. Morel") + "\n";
      text += "LTCAPP=AVG\nDELIMITER=PIPE\nDIFFERMAGS=FALSE\nMAGADJUST=0.000\nENDMETADATA\n";
      for (int k = 0; k < points; ++k) {
        const double t = first + k * 2.0 / 1440;
        const double m = 14 + zero + Curve(t, 2456700.0) + 0.015 * random.Normal();
        std::snprintf(line, sizeof line, "DATA=%.6f|%+.3f|%.3f|1.234\n", t, m, 0.015);
        text += line;
      }
      text += "ENDDATA\n";
    }
  }
  return text;
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The records as a new process has them.
void ResetAll() {
  ResetRunRecords();
  ResetPreparationRecords();
  ResetFitRecords();
  ResetCurveAnalysis();
  currentPen = 255;
  ConsoleFeedInput("");
}

// One whole run of palvenor with these arguments; returns the seconds it took.
double TimedRun(std::vector<std::string> words) {
  ResetAll();
  words.insert(words.begin(), "palvenor");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ConsoleCaptureBegin();
  const auto start = std::chrono::steady_clock::now();
  RunPalvenor(static_cast<int>(words.size()), argv.data());
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  ConsoleCaptureEnd();
  return elapsed.count();
}

// The reading and the preparation of object 1 of `file` in the automatic mode, as the driver
// does them before the scan.
void ReadAndPrepare(const std::string& file) {
  ResetAll();
  ConsoleCaptureBegin();
  std::string program = "palvenor", object = "1", automatic = "/AUTO", name = "/FICH=" + file;
  char* argv[] = {program.data(), object.data(), automatic.data(), name.data(), nullptr};
  ParseCommandLine(4, argv, runOptions, objectInfo);
  CreateObservationStore(observationStore);
  ReadObservationFile();
  PrepareObservations();
  ConsoleCaptureEnd();
}

// The scan alone (with its plot and console progress, and with DRA the scans of the degrees
// above DER, as a run makes them) after the preparation.
double TimedScan(const std::string& file) {
  ReadAndPrepare(file);
  ConsoleCaptureBegin();
  const auto start = std::chrono::steady_clock::now();
  ScanPeriodsOfTheRun();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  ConsoleCaptureEnd();
  ReleaseObservationStore(observationStore);
  return elapsed.count();
}

// The trials of the scan alone, on every core, with the number left to the reference.
double TimedTrials(const std::string& file, int32_t& trials, int32_t& referenceTrials) {
  ReadAndPrepare(file);
  FitModel model = CurrentFitModel();
  model.degree = objectInfo.searchDegree;
  ScanGrid grid;
  MakeScanGrid(0.02, 3.0, 360, lastTime - firstTime, grid);
  ScanData data;
  PrepareScanData(model, observationStore, data);
  std::vector<double> out(static_cast<std::size_t>(grid.steps) + 1);
  ScanRangeCounts counts;
  const auto start = std::chrono::steady_clock::now();
  ScanScatterRange(data, grid, 0, grid.steps, out.data(), 0, &counts);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  trials = grid.steps + 1;
  referenceTrials = counts.referenceTrials;
  ReleaseObservationStore(observationStore);
  return elapsed.count();
}

template <typename Work>
double BestOf(int runs, const Work& work) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) best = std::min(best, work());
  return best;
}

// The solver's outputs on a few problems of the fit's and the scan's shapes, as one hash; two
// builds whose solvers give the same bits print the same.
uint64_t SolverFingerprint() {
  uint64_t hash = 0xCBF29CE484222325ull;
  Random random{42};
  for (int problem = 0; problem < 12; ++problem) {
    const int packets = 1 + problem, degree = 1 + problem % 4, n = packets + 2 * degree + problem % 2;
    const int m = 100 + 50 * problem;
    std::vector<WorkRow> rows(static_cast<std::size_t>(m) + 1);
    for (int k = 1; k <= m; ++k) {
      WorkRow& row = rows[k];
      const int packet = 1 + (k - 1) * packets / m;
      row.partial[1] = 1;
      if (packet != 1) row.partial[packet] = 1;
      const double phase = 2 * M_PI * random.Uniform();
      for (int h = 1; h <= degree; ++h) {
        row.partial[packets + 2 * h - 1] = std::cos(h * phase);
        row.partial[packets + 2 * h] = std::sin(h * phase);
      }
      if (n > packets + 2 * degree) row.partial[n] = 1000 * (random.Uniform() - 0.5);
      row.weight = static_cast<float>(1 / std::pow(0.005 + 0.05 * random.Uniform(), 2));
      row.residual = static_cast<float>(random.Uniform() - 0.5);
    }
    CoefficientTable table;
    CovarianceMatrix covariance;
    SolveNormalEquations(rows.data(), m, n, table, covariance);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&table);
    for (std::size_t i = 0; i < sizeof table; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    bytes = reinterpret_cast<const unsigned char*>(&covariance);
    for (std::size_t i = 0; i < sizeof covariance; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  }
  return hash;
}

// One figure of the table: a name and seconds (or a count).
struct Figure {
  std::string name;
  double value = 0;
  bool count = false;  // a number (of trials, or the fingerprint), not seconds
};

// The observation files of the cases in the current directory.
void WriteObjects() {
  WriteFile("month11.obs", MonthObject(1, 1, false));
  WriteFile("month152.obs", MonthObject(15, 2, false));
  WriteFile("kept152.obs", MonthObject(15, 2, true));
  WriteFile("nineyear.txt", NineYearAlcdef());
  TimedRun({"/ALCDEF=nineyear.txt,nineyear.obs"});
}

std::vector<Figure> Measure(int runs) {
  const fs::path saved = fs::current_path();
  const fs::path dir = fs::temp_directory_path() /
                       ("palvenor_bench_run_" + std::to_string(static_cast<long>(::getpid())));
  fs::create_directories(dir);
  fs::current_path(dir);
  WriteObjects();
  std::vector<Figure> figures;
  figures.push_back({"solver fingerprint", static_cast<double>(SolverFingerprint() >> 12), true});
  figures.push_back({"whole run (1, 1)", BestOf(runs, [] { return TimedRun({"/FICH=month11.obs", "1", "/AUTO"}); })});
  figures.push_back({"scan alone (1, 1)", BestOf(runs, [] { return TimedScan("month11.obs"); })});
  figures.push_back({"whole run (15, 2)", BestOf(runs, [] { return TimedRun({"/FICH=month152.obs", "1", "/AUTO"}); })});
  figures.push_back({"scan alone (15, 2)", BestOf(runs, [] { return TimedScan("month152.obs"); })});
  figures.push_back({"fit and plots alone (15, 2)", BestOf(runs, [] { return TimedRun({"/FICH=kept152.obs", "1", "/AUTO"}); })});
  const int longRuns = std::max(1, runs / 2);
  figures.push_back({"9 years: whole run", BestOf(longRuns, [] { return TimedRun({"/FICH=nineyear.obs", "1", "/AUTO"}); })});
  figures.push_back({"9 years: scan alone", BestOf(longRuns, [] { return TimedScan("nineyear.obs"); })});
  int32_t trials = 0, referenceTrials = 0;
  figures.push_back({"9 years: trials alone", BestOf(longRuns, [&] { return TimedTrials("nineyear.obs", trials, referenceTrials); })});
  figures.push_back({"9 years: trials", static_cast<double>(trials), true});
  figures.push_back({"9 years: trials left to the reference", static_cast<double>(referenceTrials), true});
  fs::current_path(saved);
  fs::remove_all(dir);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  // --objects: only the observation files, in the current directory (for a profiler).
  if (argc >= 2 && std::strcmp(argv[1], "--objects") == 0) {
    WriteObjects();
    return 0;
  }
  int runs = 5;
  const bool figuresOnly = argc >= 2 && std::strcmp(argv[1], "--figures") == 0;
  if (argc >= 2 + (figuresOnly ? 1 : 0)) runs = std::max(1, std::atoi(argv[1 + (figuresOnly ? 1 : 0)]));
  if (figuresOnly) {
    for (const Figure& f : Measure(runs)) std::printf("%s\t%.17g\n", f.name.c_str(), f.value);
    return 0;
  }
  std::printf("best of %d runs (the 9-year object: best of %d), %u threads\n", runs,
              std::max(1, runs / 2), std::max(1u, std::thread::hardware_concurrency()));
  for (const Figure& f : Measure(runs)) {
    if (f.count) {
      std::printf("%-38s %14.0f\n", f.name.c_str(), f.value);
    } else {
      std::printf("%-38s %12.3f s\n", f.name.c_str(), f.value);
    }
  }
  return 0;
}
