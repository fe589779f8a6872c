// tools/results-page: the results page of a folder with a results table, byte for byte on a small
// table whose texts need escaping, checked by tidy; and its refusals.
#include <gtest/gtest.h>

#include "test_files.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(SOURCE_DIR) + "/tools/results-page";

// Five objects: a sure period with its pictures and its batch report, an ambiguous one with its
// phase plot of version 2 (letter e) as a PNG picture and no scan picture, a period given (no
// code) whose name and reason hold what HTML must escape, an object without result, and one whose
// name and stem start with "+" and "-" (the table protects them from spreadsheets with an
// apostrophe: the page shows the name and finds the pictures by the stem as they were); the first
// with a second period (the orbit), the second with one that is the rotation. The columns are
// read by their names: this table has them in another order than palvenor.csv, and one more.
const char* const kTable =
    "name,stem,object,U,period_d,period_h,period_error_d,amplitude_mag,reason,extra,file,"
    "second_period_h,second_kind,second_amplitude_mag,second_p,second_role\r\n"
    "(999) Zachia,000999,1,3,0.95270985,22.865036,0.00199632,0.8198,\"autres p\xC3\xA9riodes exclues, "
    "phase couverte \xC3\xA0 100 %\",x,alcdef/zachia.obs,11.175260,events,0.0485,0.005,orbit\r\n"
    "21 Lut\xC3\xA8" "ce,lutece,2,2,0.34024000,8.165760,0.00004000,0.2000,le double ajuste mieux,x,palvenor.obs,"
    "3.499100,fourier,0.0753,0.005,rotation\r\n"
    "\"<b>\"\"Eros\"\" & 'co'</b>\",eros,3,,0.21958517,5.270044,,0.9488,<script>alert(1)</script>,x,a&b.obs,,,,0.250,\r\n"
    "Plat,plat,1,,,,,,Aucune variation des magnitudes,x,alcdef/plat.obs,,,,,\r\n"
    "'+Ast & Co,'-ast_,1,1,0.5,12,0.01,0.1,'-tout,x,alcdef/ast.obs,,,,,\r\n";

class ResultsPage : public testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDirectory("palvenor_results_page_"); }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  int Run(std::string& output) { return RunCommand("'" + kTool + "' '" + dir_.string() + "'", output); }
  fs::path dir_;
};

}  // namespace

TEST_F(ResultsPage, WritesThePageOfTheTable) {
  std::ofstream(dir_ / "palvenor.csv", std::ios::binary) << kTable;
  fs::create_directories(dir_ / "reports");
  for (const char* file : {"p000999a.png", "r000999a.svg", "r000999a.png", "r000999z.svg",
                           "reports/zachia-1.log", "plutecee.png", "rlutecee.png", "rplata.hpg",
                           "p-ast_a.png", "r-ast_a.svg"}) {
    std::ofstream(dir_ / file) << "";
  }
  std::string output;
  ASSERT_EQ(Run(output), 0) << output;
  EXPECT_EQ(output, "Page des r\xC3\xA9sultats: " + (dir_ / "resultats.html").string() + "\n");
  const std::string page = ReadFileBytes(dir_ / "resultats.html");
  EXPECT_EQ(page, ReadFileBytes(fs::path(SOURCE_DIR) / "tests/palvenor/golden/resultats.html"));
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"r-ast_a.svg\"><img src=\"p-ast_a.png\""), std::string::npos);
  EXPECT_NE(page.find(">+Ast &amp; Co</td>"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "resultats.html.tmp"));
  std::string which;
  if (RunCommand("command -v tidy", which) == 0) {
    // Clean, but for the thumbnails' loading="lazy", which this tidy does not know yet.
    EXPECT_LE(RunCommand("tidy -q -e " + (dir_ / "resultats.html").string(), output), 1) << output;
    for (const std::string& line : Lines(output)) {
      EXPECT_NE(line.find("proprietary attribute \"loading\""), std::string::npos) << line;
    }
  }
}

TEST_F(ResultsPage, RefusesAFolderWithoutATable) {
  std::string output;
  EXPECT_EQ(Run(output), 2);
  EXPECT_EQ(output.rfind("results-page: impossible de lire " + (dir_ / "palvenor.csv").string(), 0), 0u) << output;
  std::ofstream(dir_ / "palvenor.csv", std::ios::binary) << "object,name,stem\r\n1,Eros,eros\r\n";
  EXPECT_EQ(Run(output), 2);
  EXPECT_EQ(output, "results-page: " + (dir_ / "palvenor.csv").string() +
                        " n'a pas de colonne period_d, period_error_d, amplitude_mag, U, period_h, reason\n");
  EXPECT_FALSE(fs::exists(dir_ / "resultats.html"));
}
