// Three long-span objects on which a calibrated bound of the coarse-to-fine scan once gave
// another scan than every trial (tests/palvenor/cases/scan-exactness-*.obs: 18 measurements of
// a fixed cadence over 400 days at degree 3, twice, and a weak curve over 550 days), through the
// built program with and without /EXACT: the same report but for the line that says the scan
// went from coarse to fine, and the same plots but for the time line (it shows the clock). The
// coarse-to-fine scan itself is compared with every trial on such designs in
// scan_refinement_test.cpp.
#include <gtest/gtest.h>

#include "test_files.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPathLine = "Recherche du grossier au fin: ";

// The report without the line of the coarse-to-fine scan; `found` says whether it was there.
std::string WithoutPathLine(const std::string& report, bool& found) {
  const std::size_t at = report.find(kPathLine);
  found = at != std::string::npos;
  if (!found) return report;
  return report.substr(0, at) + report.substr(report.find('\n', at) + 1);
}

TEST(ScanExactnessCases, CoarseToFineGivesWhatEveryTrialGives) {
  struct Case {
    const char* name;
    const char* scanPlot;  // from the file's FIS
  };
  const Case cases[] = {{"best-differs", "rmeillz.hpg"},
                        {"minima-differ", "rminimz.hpg"},
                        {"plot-differs", "rcourbz.hpg"}};
  for (const auto& [name, scanPlot] : cases) {
    SCOPED_TRACE(name);
    const std::string file = std::string("scan-exactness-") + name + ".obs";
    const std::string obs = ReadFileBytes(fs::path(SOURCE_DIR) / "tests/palvenor/cases" / file);
    ASSERT_FALSE(obs.empty());
    fs::path dirs[2];
    RedirectedRun runs[2];
    for (int exact = 0; exact <= 1; ++exact) {
      dirs[exact] = ScratchDirectory(std::string("palvenor_scan_exactness_") + name + (exact ? "_e_" : "_a_"));
      std::ofstream(dirs[exact] / file, std::ios::binary) << obs;
      runs[exact] = RunRedirected(dirs[exact], PROGRAM_PATH,
                                  "/FICH=" + file + " 1 /AUTO" + (exact ? " /EXACT" : ""));
      EXPECT_EQ(runs[exact].exitCode, 0);
    }
    // The program may find that the coarse grid does not pay here and scan every trial: the line
    // is there only when it went from coarse to fine, and never with /EXACT.
    bool coarse = false, exactCoarse = true;
    const std::string report = WithoutPathLine(runs[0].output, coarse);
    WithoutPathLine(runs[1].output, exactCoarse);
    EXPECT_FALSE(exactCoarse);
    EXPECT_EQ(report, runs[1].output);
    int plots = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dirs[1])) {
      const std::string plot = entry.path().filename().string();
      if (entry.path().extension() != ".hpg" || plot.substr(plot.size() - 5) == "y.hpg") continue;
      SCOPED_TRACE(plot);
      ++plots;
      EXPECT_EQ(ReadFileBytes(dirs[0] / plot), ReadFileBytes(entry.path()));
    }
    EXPECT_GE(plots, 5);
    ASSERT_TRUE(fs::exists(dirs[1] / scanPlot));
    EXPECT_FALSE(ReadFileBytes(dirs[1] / scanPlot).empty());
    for (const fs::path& dir : dirs) fs::remove_all(dir);
  }
}

}  // namespace
