// tools/check-floors on a copy of the sources with one include planted: an include along an
// allowed edge passes, one that breaks the tree fails and is named, written from the source
// root or relative to the including file alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "test_files.h"

namespace fs = std::filesystem;

namespace {

struct PlantedInclude {
  const char* file;      // the file the include is added to, from the source root
  const char* include;   // the line added
  bool passes;           // whether the check still passes
  const char* message;   // what the check prints when it fails
};

void PrintTo(const PlantedInclude& planted, std::ostream* os) {
  *os << planted.file << " + " << planted.include;
}

class CheckFloors : public testing::TestWithParam<PlantedInclude> {};

TEST_P(CheckFloors, PassesAlongTheTreeAndFailsOffIt) {
  const PlantedInclude& planted = GetParam();
  const fs::path dir = ScratchDirectory("check_floors_");
  for (const char* program : {"palvenor", "ranvex"})
    fs::copy(fs::path(SOURCE_DIR) / program, dir / program, fs::copy_options::recursive);
  std::string output;
  ASSERT_EQ(RunCommand("python3 '" SOURCE_DIR "/tools/check-floors' '" + dir.string() + "'",
                       output), 0)
      << output;
  std::ofstream(dir / planted.file, std::ios::app) << planted.include << "\n";
  const int status =
      RunCommand("python3 '" SOURCE_DIR "/tools/check-floors' '" + dir.string() + "'", output);
  EXPECT_EQ(status, planted.passes ? 0 : 1) << output;
  if (!planted.passes) {
    EXPECT_NE(output.find(planted.message), std::string::npos) << output;
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, CheckFloors,
    testing::Values(
        PlantedInclude{"palvenor/run/driver.h", "#include \"palvenor/catalogue/results_table.h\"",
                       true, ""},
        PlantedInclude{"palvenor/plot/drawing.h", "#include \"../fit/fit_records.h\"", true, ""},
        PlantedInclude{"palvenor/plot/drawing.h",
                       "#include \"palvenor/catalogue/results_table.h\"", false,
                       "plot/ may not use catalogue/"},
        PlantedInclude{"palvenor/fit/fourier_fit.cpp", "#include \"../scan/period_scan.h\"", false,
                       "fit/ may not use scan/"},
        PlantedInclude{"palvenor/curve/curve_analysis.cpp", "#include \"../../ranvex/driver.h\"",
                       false, "of another program"}));

}  // namespace
