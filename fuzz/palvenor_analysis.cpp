// Fuzz target: an observation file through the whole run of palvenor in the automatic mode with
// the catalogue and the scripts: reader, preparation, period scan, fit, model curve analysis,
// every plot, the catalogue row and the conversion scripts, all written into a scratch
// directory. The fit runs with the program's own stopping rules; to keep one input fast
// the scan is left out above 20000 trials (the program's plot and report stay
// bounded beyond that). Checks: the run returns 0, the report and the files stay in
// proportion to the input, and neither the console report nor any file written holds "nan" or
// "inf".
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/run/driver.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace fs = std::filesystem;

static void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "violated: %s\n", what);
  std::abort();
}

// A number written as text that is not finite: "nan", "inf", "-nan", "infinity".
static bool HoldsNonFinite(const std::string& text) {
  for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
    const std::string three = text.substr(i, 3);
    if (three != "nan" && three != "inf" && three != "NAN" && three != "INF") continue;
    const bool letterBefore = i > 0 && std::isalpha(static_cast<unsigned char>(text[i - 1]));
    const bool letterAfter =
        i + 3 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 3])) &&
        text.compare(i + 3, 5, "inity") != 0;
    if (!letterBefore && !letterAfter) return true;
  }
  return false;
}

static std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path scratch = fs::current_path() / "palvenor-analysis-scratch";
  fs::create_directories(scratch);
  fs::current_path(scratch);
  scanSettings.threads = 1;
  scanSettings.trialLimit = 20000;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const auto& entry : fs::directory_iterator(fs::current_path())) fs::remove(entry.path());
  std::ofstream(fs::current_path() / "fuzz.obs", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  ResetRunRecords();
  ResetPreparationRecords();
  ResetFitRecords();
  ResetCurveAnalysis();
  currentPen = 255;
  char program[] = "palvenor", object[] = "1", automatic[] = "/AUTO", html[] = "/HTML",
       scripts[] = "/CONV", file[] = "/FICH=fuzz.obs";
  char* argv[] = {program, object, automatic, html, scripts, file, nullptr};
  ConsoleFeedInput("");
  ConsoleCaptureBegin();
  const int status = RunPalvenor(6, argv);
  const std::string report = ConsoleCaptureEnd();

  // 1: the report says why there is no result; 2 only for what a file can cause here: no
  // object 1, or too many publications.
  const bool failureSaid = report.find("Objet introuvable") != std::string::npos ||
                           report.find("Pas assez de r") != std::string::npos;
  Require(status == 0 || status == 1 || (status == 2 && failureSaid), "exit status said");
  // Output in proportion to the work: the report and every file stay small beside what the
  // input can make them echo (the object list, names and comments).
  Require(report.size() <= 65536 + 2 * size, "a report in proportion to the input");
  for (const auto& entry : fs::directory_iterator(fs::current_path())) {
    Require(fs::file_size(entry.path()) <= 2 * 1024 * 1024 + 4 * size, "files in proportion");
  }
  // Texts of the input (names, comments) are echoed; an input that spells the words itself
  // proves nothing either way.
  std::string folded(reinterpret_cast<const char*>(data), size);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (folded.find("nan") != std::string::npos || folded.find("inf") != std::string::npos) return 0;
  Require(!HoldsNonFinite(report), "finite numbers in the report");
  for (const auto& entry : fs::directory_iterator(fs::current_path())) {
    if (entry.path().filename() == "fuzz.obs") continue;
    Require(!HoldsNonFinite(ReadWhole(entry.path())), "finite numbers in the files");
  }
  return 0;
}
