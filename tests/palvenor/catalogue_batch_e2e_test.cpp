// A coordinator's batch run with the built program in a temporary directory: a first run with
// /INIT, two further objects, and a last run with /FINI, all with /HTML /CONV /AUTO. Every
// catalogue and script file is compared with its expected file; the page must pass tidy. The
// first two time lines of the objects are compared too (the third depends on the clock).
#include <gtest/gtest.h>

#include "test_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {


std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Measurement lines of one night: a sinusoid of the given period and half amplitude sampled
// every 20 minutes, calendar dates of December 2026, magnitudes to the thousandth.
std::string Night(int day, double start, int points, double period, double mean, double half,
                  char flag, int symbol) {
  std::string lines;
  for (int i = 0; i < points; ++i) {
    double fraction = start + i / 72.0;
    const double x = day + fraction;
    int date = day;
    if (fraction >= 1) {  // past midnight: the next calendar day
      fraction -= 1;
      date += 1;
    }
    const double m = mean + half * std::cos(2 * M_PI * x / period) +
                     0.3 * half * std::sin(4 * M_PI * x / period);
    char line[80];
    std::snprintf(line, sizeof line, "%2d%2d 202612%02d.%06d%c %6.3f %5.3f %6.3f\r\n", symbol, 1,
                  date, static_cast<int>(std::lround(fraction * 1e6)), flag, m, 0.012, 0.0);
    lines += line;
  }
  return lines;
}

std::string ObservationFile() {
  std::string obs = "; lot de trois objets\r\n";
  obs += "PUB 1 Minor Planet Bulletin 52, 118 (2025)\r\n";
  obs += "PUB 2 Bulletin des observateurs n\xF8 12\r\n";
  obs += "NOM 433 Eros\r\nFIS eros\r\nASC 3.1530\r\nDEC +22.4005\r\nPER 0.2194\r\nPOP\r\n";
  obs += "DEA 1\r\nCAT 2\r\nCAL 1\r\nCOM Lent\r\nCOM en attente\r\nPUB 1\r\n";
  obs += "TRV G. Witt (1898)\r\nMES Andr\x82 Dupont\r\n";
  obs += Night(3, 0.80, 16, 0.2194, 11.8, 0.15, 'T', 1);
  obs += Night(5, 0.82, 16, 0.2194, 11.8, 0.15, 'T', 1);
  obs += "NOM 1 C\x82r\x8As\r\nFIS ceres\r\nPER 0.3781\r\nPOP\r\nDEA 1\r\nCAT 9\r\nCOU\r\nH0Z\r\n";
  obs += "MES Zo\x82 Martin\r\n";
  obs += Night(7, 0.75, 24, 0.3781, 7.9, 0.04, ' ', 2);
  obs += "NOM 3200 Phaethon\r\nFIS phaeth\r\nPER 0.1502\r\nPOP\r\nDEA 1\r\nVER 2\r\nCAT 2\r\n";
  obs += "COU\r\nREM A confirmer\r\nCOM Voir:\r\nCOM Site du CdR\r\nPUB 1 2\r\n";
  obs += "MES Andr\x82 Dupont\r\n";
  obs += Night(9, 0.78, 18, 0.1502, 15.6, 0.1, ' ', 1);
  obs += "MES Zo\x82 Martin\r\n";
  obs += Night(10, 0.80, 18, 0.1502, 15.6, 0.1, ' ', 3);
  return obs;
}

int RunPalvenorIn(const std::filesystem::path& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.string() + "' && '" PROGRAM_PATH "' " + arguments +
                              " </dev/null >>runs.log 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compares with tests/palvenor/golden/batch/<name>, where "@DIR@" stands for the run directory;
// PALVENOR_UPDATE_GOLDEN=1 rewrites the expected file instead.
void ExpectExpected(const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path expected =
      std::filesystem::path(SOURCE_DIR) / "tests/palvenor/golden/batch" / name;
  const std::string got = ReadFileBytes(dir / name);
  if (std::getenv("PALVENOR_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(expected.parent_path());
    std::ofstream(expected, std::ios::binary) << Replace(got, dir.string(), "@DIR@");
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(expected)) << expected;
  const std::string want = Replace(ReadFileBytes(expected), "@DIR@", dir.string());
  if (got == want) return;
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t line = want.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = line == std::string::npos ? 0 : line + 1;
  ADD_FAILURE() << name << " differs at byte " << at << "\n  want: "
                << want.substr(from, want.find('\n', at) - from) << "\n  got:  "
                << got.substr(from, got.find('\n', at) - from);
}

}  // namespace

TEST(CatalogueBatch, ThreeObjectsInitPlainFini) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("catalogue_batch_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "palvenor.obs", std::ios::binary) << ObservationFile();
  // An old catalogue and old scripts that /INIT replaces.
  std::ofstream(dir / "palvenor.htm") << "<HTML>old\n";
  std::ofstream(dir / "palvenor.ht5") << "   <TR>old\n";
  std::ofstream(dir / "palvenor.wcm") << "\tOld macro\n";
  std::ofstream(dir / "palvenor.cnv") << "convert old\n";

  EXPECT_EQ(RunPalvenorIn(dir, "1 /INIT /HTML /CONV /AUTO"), 0);
  EXPECT_EQ(RunPalvenorIn(dir, "2 /HTML /CONV /AUTO"), 0);
  EXPECT_EQ(RunPalvenorIn(dir, "3 /HTML /CONV /AUTO /COUL"), 0);  // /COUL and COU: monochrome again
  EXPECT_EQ(RunPalvenorIn(dir, "/FINI /HTML /CONV /AUTO"), 0);
  for (const char* name : {"palvenor.htm", "palvenor.ht0", "palvenor.ht1", "palvenor.ht2",
                           "palvenor.ht3", "palvenor.ht4", "palvenor.ht5", "palvenor.ht6",
                           "palvenor.ht7", "palvenor.ht8", "palvenor.wcm", "palvenor.cnv",
                           "rerosd.hpg", "rerosx.hpg", "rceresd.hpg", "rphaethh.hpg"}) {
    SCOPED_TRACE(name);
    ExpectExpected(dir, name);
  }
  if (std::system("command -v tidy >/dev/null 2>&1") == 0) {
    // tidy -e reports errors and warnings; errors give exit code 2, warnings 1.
    const std::string command =
        "tidy -q -e '" + (dir / "palvenor.htm").string() + "' >'" + (dir / "tidy.log").string() +
        "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_LT(WEXITSTATUS(status), 2) << ReadFileBytes(dir / "tidy.log");
  }
  // Time line 3 starts at the moment of the run; it still shows the refined period, the full
  // moons of its window at most, and the model curve without measurements.
  const std::string prediction = ReadFileBytes(dir / "rerosy.hpg");
  EXPECT_NE(prediction.find("T=0.21940000\x03;"), std::string::npos);
  EXPECT_NE(prediction.find("LT;PU500,"), std::string::npos);
  EXPECT_EQ(prediction.find("CI50;"), std::string::npos);
  EXPECT_EQ(prediction.substr(prediction.size() - 4), ";SP;");
  std::filesystem::remove_all(dir);
}

// /INIT starts every file it is asked for whatever its object gives: a run without analysis
// leaves no row of an older catalogue, its page and scripts hold their first lines only, and
// /FINI closes each once.
TEST(CatalogueBatch, RunsWithoutAnalysisStartEveryFileAndWriteNoRow) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("catalogue_none_" + std::to_string(::getpid()));
  const std::string page = "<HTML>\n<BODY>\n<TABLE BORDER=1 COLS=7 WIDTH=\"100%\">\n";
  const std::string macro = "\tApplication (Presentations; \"Presentations\"; Default!; \"FR\")\n";
  struct Case {
    const char* object;
    const char* said;
  };
  const Case cases[] = {{"1", "/AUTO pas admis"}, {"2", "Aucune mesure"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "palvenor.obs", std::ios::binary)
        << "NOM 433 Eros\r\nFIS eros\r\nPMA\r\n" + Night(3, 0.8, 12, 0.2194, 11.8, 0.1, ' ', 1) +
               "NOM 1 Ceres\r\nFIS ceres\r\n";
    // An older catalogue's files, each with a row.
    for (const char* name : {"palvenor.htm", "palvenor.wcm", "palvenor.cnv", "palvenor.csv", "palvenor.ht3"}) {
      std::ofstream(dir / name, std::ios::binary) << "   <TR>\nold row\n";
    }
    EXPECT_EQ(RunPalvenorIn(dir, std::string(c.object) + " /INIT /HTML /CONV /CSV /AUTO"), 1);
    EXPECT_NE(ReadFileBytes(dir / "runs.log").find(c.said), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir / "palvenor.htm"), page);
    EXPECT_EQ(ReadFileBytes(dir / "palvenor.wcm"), macro);
    EXPECT_EQ(ReadFileBytes(dir / "palvenor.cnv"), "");
    const std::vector<std::string> table = Lines(ReadFileBytes(dir / "palvenor.csv"));
    ASSERT_EQ(table.size(), 2u);  // the header and the object's row without numbers
    EXPECT_EQ(table[0].rfind("object,name,stem,", 0), 0u);
    EXPECT_EQ(table[1].rfind(std::string(c.object) + ",", 0), 0u);
    for (int k = 0; k <= 8; ++k) {
      const std::filesystem::path fragment = dir / ("palvenor.ht" + std::to_string(k));
      ASSERT_TRUE(std::filesystem::exists(fragment)) << k;  // /INIT emptied all nine
      EXPECT_EQ(std::filesystem::file_size(fragment), 0u) << k;
    }
    EXPECT_EQ(RunPalvenorIn(dir, "/FINI /HTML /CONV"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "palvenor.htm"), page + "</TABLE>\n</BODY>\n</HTML>");
    EXPECT_EQ(ReadFileBytes(dir / "palvenor.wcm"), macro + "\tFileExit");
  }
  std::filesystem::remove_all(dir);
}

// A catalogue closed by /FINI takes no more: a row after it, or a second /FINI, is refused with
// a line that says so and status 2, every file of the catalogue and the macro left as it was.
TEST(CatalogueBatch, AClosedCatalogueRefusesRowsAndASecondClose) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("catalogue_closed_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "palvenor.obs", std::ios::binary) << ObservationFile();
  EXPECT_EQ(RunPalvenorIn(dir, "1 /INIT /HTML /CONV /AUTO"), 0);
  EXPECT_EQ(RunPalvenorIn(dir, "/FINI /HTML /CONV"), 0);
  std::vector<std::string> closed;
  const std::vector<std::string> names = {"palvenor.htm", "palvenor.ht0", "palvenor.ht1", "palvenor.ht2",
                                          "palvenor.ht3", "palvenor.ht4", "palvenor.ht5", "palvenor.ht6",
                                          "palvenor.ht7", "palvenor.ht8", "palvenor.wcm"};
  for (const std::string& name : names) closed.push_back(ReadFileBytes(dir / name));
  struct Case {
    const char* arguments;
    const char* said;
  };
  const Case cases[] = {
      {"2 /HTML /CONV /AUTO", "Catalogue palvenor.htm d\xC3\xA9j\xC3\xA0 ferm\xC3\xA9 par /FINI: ligne de l'objet non ajout\xC3\xA9" "e"},
      {"/FINI /HTML /CONV", "Catalogue palvenor.htm d\xC3\xA9j\xC3\xA0 ferm\xC3\xA9 par /FINI: rien n'est ajout\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(RunPalvenorIn(dir, c.arguments), 2);
    EXPECT_NE(ReadFileBytes(dir / "runs.log").find(c.said), std::string::npos) << ReadFileBytes(dir / "runs.log");
    EXPECT_NE(ReadFileBytes(dir / "runs.log").find("Script palvenor.wcm d\xC3\xA9j\xC3\xA0 ferm\xC3\xA9"), std::string::npos);
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(ReadFileBytes(dir / names[k]), closed[k]) << names[k];
  }
  std::filesystem::remove_all(dir);
}
