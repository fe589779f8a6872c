// The built palvenor on inputs that once made a run endless or its files huge: a fit whose
// converged run is broken every 13th iteration, and the example file with one date ten years
// off (65 million trials in the automatic scan). Every run must end with exit code 0 and write
// files in proportion to the work.
#include <gtest/gtest.h>

#include "plot_test_support.h"
#include "test_files.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The program in `dir` with its report redirected to a file, as a batch runs it.
RedirectedRun RunIn(const fs::path& dir, const std::string& arguments) {
  return RunRedirected(dir, PROGRAM_PATH, arguments);
}

bool HaveHp2xx() {
  std::string ignored;
  return RunCommand("command -v hp2xx", ignored) == 0;
}

// The refined period of the last display of the fit ("T=" period "±" error).
double RefinedPeriod(const std::string& output, double* error = nullptr) {
  const std::size_t at = output.rfind("\nT=");
  if (at == std::string::npos) return 0;
  const std::size_t plusMinus = output.find("\xC2\xB1", at);
  if (error != nullptr && plusMinus != std::string::npos) *error = std::stod(output.substr(plusMinus + 2));
  return std::stod(output.substr(at + 3));
}

// The case on which the fit once never ended: every point carries a lower-case flag (SSP), so
// every point is excluded and nothing is fitted. The run says so and writes nothing; the bound
// on the iterations of the fit itself is tested on the fit.
TEST(RunBounds, ObjectWhosePointsAreAllExcludedIsNotFitted) {
  const fs::path dir = ScratchDirectory("palvenor_bounds_");
  fs::copy_file(fs::path(SOURCE_DIR) / "tests/palvenor/cases/fit-never-ends.obs", dir / "palvenor.obs");
  const RedirectedRun run = RunIn(dir, "robust /AUTO /HTML");
  ASSERT_EQ(run.exitCode, 1) << "124 means the run did not end";  // no result
  EXPECT_NE(run.output.find("\nAucune mesure utilisable pour Robust: 120 lignes de mesure lues, 0 "
                            "illisible, 120 exclues\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("\nE="), std::string::npos);
  EXPECT_EQ(run.output.find("Rechercher"), std::string::npos);
  EXPECT_LT(run.output.size(), 4000u);
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_NE(entry.path().extension(), ".hpg") << entry.path();
    EXPECT_NE(entry.path().filename(), "palvenor.htm") << entry.path();
  }
}

TEST(RunBounds, DateTenYearsOffKeepsTheReportAndTheScanPlotSmall) {
  const std::string example = ReadFileBytes(fs::path(SOURCE_DIR) / "examples/palvenor.obs");
  const std::string first = " 1 1 20261201.";
  const std::size_t at = example.find(first);
  ASSERT_NE(at, std::string::npos);
  std::string altered = example;
  altered.replace(at + 5, 4, "2016");
  const fs::path plain = ScratchDirectory("palvenor_bounds_plain_");
  const fs::path off = ScratchDirectory("palvenor_bounds_off_");
  std::ofstream(plain / "palvenor.obs", std::ios::binary) << example;
  std::ofstream(off / "palvenor.obs", std::ios::binary) << altered;

  const RedirectedRun reference = RunIn(plain, "1 /AUTO");
  ASSERT_EQ(reference.exitCode, 0);
  const RedirectedRun run = RunIn(off, "1 /AUTO");
  ASSERT_EQ(run.exitCode, 0) << "124 means the run did not end";
  EXPECT_NE(run.output.find("Intervalle: 2016-12-02 \xC3\xA0 2026-12-13"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Tnbr: 65496961\n"), std::string::npos) << run.output;
  // The measurement that stands ten years from the others is named before the scan, not in
  // the unaltered file.
  const std::size_t isolated = run.output.find("\nMesure isol\xC3\xA9" "e: la mesure 1 (2016-12-01.");
  EXPECT_LT(isolated, run.output.find("Tnbr: ")) << run.output.substr(0, 2000);
  EXPECT_NE(run.output.find(") est \xC3\xA0 3652.", isolated), std::string::npos) << run.output.substr(0, 2000);
  EXPECT_EQ(reference.output.find("isol\xC3\xA9"), std::string::npos);
  EXPECT_LT(run.output.size(), 200u * 1024) << run.output.substr(0, 2000);
  const fs::path plot = off / "rgeograz.hpg";
  EXPECT_LT(fs::file_size(plot), 2u * 1024 * 1024);
  // The period of the unaltered file is still found, within three of its formal errors.
  double error = 0;
  const double period = RefinedPeriod(reference.output, &error);
  ASSERT_GT(error, 0) << reference.output;
  EXPECT_NEAR(RefinedPeriod(run.output), period, 3 * error) << run.output;
  if (HaveHp2xx()) plot_test::ExpectHpglParses(plot);
  fs::remove_all(plain);
  fs::remove_all(off);
}

}  // namespace
