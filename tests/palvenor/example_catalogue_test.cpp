// The example catalogue, built as a coordinator's batch builds it, checked against the truth of
// its generator and by the tools people read the results with: hp2xx for the plots, tidy and a
// real browser for the catalogue page.
#include <gtest/gtest.h>

#include "test_files.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Truth {
  std::string stem;
  double period = 0;
  double amplitude = 0;
};

struct Found {
  double period = 0, periodError = 0, amplitude = 0;
  bool present = false;
};

// Runs a shell command; returns its exit status and leaves its output in `output`.

bool HaveTool(const std::string& tool) {
  std::string output;
  return RunCommand("command -v " + tool, output) == 0;
}

double DecimalComma(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return std::strtod(text.c_str(), nullptr);
}

class ExampleCatalogue : public testing::Test {
 protected:
  static fs::path dir;
  static std::vector<Truth> truth;
  static std::vector<Found> found;

  static void SetUpTestSuite() {
    // One directory per test process: ctest runs the tests of this suite side by side.
    dir = fs::temp_directory_path() / ("palvenor_example_catalogue_" + std::to_string(::getpid()));
    const std::string command = std::string("PALVENOR=") + PROGRAM_PATH + " bash " + SOURCE_DIR +
                                "/examples/catalogue.sh " + dir.string();
    std::string output;
    ASSERT_EQ(RunCommand(command, output), 0) << output;
    std::ifstream periods(std::string(SOURCE_DIR) + "/examples/true_periods.txt");
    std::string line;
    while (std::getline(periods, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      int number = 0;
      Truth t;
      fields >> number >> t.stem >> t.period >> t.amplitude;
      truth.push_back(t);
    }
    // One row per object, in the order of the observation file: cell 4 holds the period, cell 5
    // the amplitude, each as value&plusmn;error with a decimal comma.
    const std::string page = ReadFileBytes(dir / "palvenor.htm");
    const std::regex value(R"(HEIGHT=80></A>\n *<BR>([0-9,]+)(&plusmn;([0-9,]+))?)");
    size_t start = 0;
    while ((start = page.find("   <TR>", start)) != std::string::npos) {
      const size_t end = page.find("   </TR>", start);
      const std::string row = page.substr(start, end - start);
      Found f;
      auto cells = std::sregex_iterator(row.begin(), row.end(), value);
      if (cells != std::sregex_iterator()) {
        f.period = DecimalComma((*cells)[1]);
        f.periodError = DecimalComma((*cells)[3]);
        if (++cells != std::sregex_iterator()) f.amplitude = DecimalComma((*cells)[1]);
        f.present = true;
      }
      found.push_back(f);
      start = end;
    }
  }
};

fs::path ExampleCatalogue::dir;
std::vector<Truth> ExampleCatalogue::truth;
std::vector<Found> ExampleCatalogue::found;

}  // namespace

TEST_F(ExampleCatalogue, FindsTheTruePeriodsAndAmplitudes) {
  ASSERT_EQ(truth.size(), 6u);
  ASSERT_EQ(found.size(), truth.size()) << "one catalogue row per object";
  for (size_t k = 0; k < truth.size(); ++k) {
    SCOPED_TRACE(truth[k].stem);
    ASSERT_TRUE(found[k].present);
    const double off = std::fabs(found[k].period - truth[k].period);
    EXPECT_LE(off, 3 * found[k].periodError + 5e-6 * truth[k].period)
        << "want " << truth[k].period << " got " << found[k].period << " +- "
        << found[k].periodError;
    EXPECT_LE(off, 1e-3 * truth[k].period);
    EXPECT_NEAR(found[k].amplitude, truth[k].amplitude, 0.1 * truth[k].amplitude);
  }
}

// The results table holds a row per object, with the period of the catalogue row, the code of
// the objects whose period was scanned and none for those whose period was given.
TEST_F(ExampleCatalogue, ResultsTableHasTheCataloguePeriods) {
  std::ifstream table(dir / "palvenor.csv", std::ios::binary);
  std::string line;
  ASSERT_TRUE(std::getline(table, line));
  EXPECT_EQ(line, "object,name,stem,epoch_jd,period_d,period_error_d,scatter,amplitude_mag,degree,"
                  "measurements,packets,first_jd,last_jd,U,alternatives_d\r");
  for (size_t k = 0; k < truth.size(); ++k) {
    SCOPED_TRACE(truth[k].stem);
    ASSERT_TRUE(std::getline(table, line));
    std::vector<std::string> fields;
    std::istringstream cells(line.substr(0, line.size() - 1));  // without the CR
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    if (line[line.size() - 2] == ',') fields.push_back("");  // an empty last field
    ASSERT_EQ(fields.size(), 15u) << line;
    EXPECT_EQ(fields[0], std::to_string(k + 1));
    EXPECT_EQ(fields[2], truth[k].stem);
    EXPECT_NEAR(std::stod(fields[4]), found[k].period, found[k].periodError + 1e-6);
    const bool scanned = !fields[14].empty();
    EXPECT_EQ(fields[13], scanned ? "3" : "") << line;
  }
  EXPECT_FALSE(std::getline(table, line));
}

TEST_F(ExampleCatalogue, EveryPlotRendersWithHp2xx) {
  if (!HaveTool("hp2xx")) GTEST_SKIP() << "hp2xx is not installed (apt-get install hp2xx)";
  int plots = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".hpg") continue;
    ++plots;
    SCOPED_TRACE(entry.path().filename().string());
    std::string output;
    EXPECT_EQ(RunCommand("hp2xx -m png -f " + (dir / "render.png").string() + " " +
                      entry.path().string(), output), 0) << output;
    EXPECT_NE(output.find("HPGL command(s) ignored: 0"), std::string::npos) << output;
    EXPECT_NE(output.find("Unexpected event(s):  0"), std::string::npos) << output;
  }
  EXPECT_EQ(plots, 6 * 7) << "seven plots per object";
}

TEST_F(ExampleCatalogue, CataloguePagePassesTidy) {
  if (!HaveTool("tidy")) GTEST_SKIP() << "tidy is not installed (apt-get install tidy)";
  std::string output;
  // tidy's status: 0 clean, 1 warnings only (the page is HTML of its time), 2 errors.
  EXPECT_LT(RunCommand("tidy -q -e " + (dir / "palvenor.htm").string(), output), 2) << output;
}

TEST_F(ExampleCatalogue, BrowserLoadsThePageAndTheFragments) {
  const char* chromium = std::getenv("PALVENOR_CHROMIUM");
  if (chromium == nullptr) GTEST_SKIP() << "set PALVENOR_CHROMIUM to the browser to run";
  const std::string flags =
      std::string(" --headless --disable-gpu --disable-quic --no-first-run"
                  " --disable-background-networking --disable-component-update --disable-sync"
                  " --user-data-dir=") + (dir / "browser-profile").string() +
      (::geteuid() == 0 ? " --no-sandbox" : "");
  // The page as it is; each category fragment, a table row meant to be placed in a page, inside
  // a table of its own (a browser takes a file named .htN for plain text).
  std::vector<std::string> pages = {"palvenor.htm"};
  for (int c = 0; c <= 8; ++c) {
    const fs::path fragment = dir / ("palvenor.ht" + std::to_string(c));
    if (!fs::exists(fragment) || fs::file_size(fragment) == 0) continue;
    const std::string wrapped = "fragment" + std::to_string(c) + ".html";
    std::ofstream(dir / wrapped, std::ios::binary)
        << "<HTML><BODY><TABLE BORDER=1>\n" << ReadFileBytes(fragment) << "</TABLE></BODY></HTML>\n";
    pages.push_back(wrapped);
  }
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    std::string dom;
    ASSERT_EQ(RunCommand(std::string(chromium) + flags + " --dump-dom file://" + (dir / page).string(),
                  dom), 0) << dom;
    EXPECT_NE(dom.find("<tr>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<a href=\"#"), std::string::npos) << dom;
  }
  std::string output;
  EXPECT_EQ(RunCommand(std::string(chromium) + flags + " --window-size=1280,1600 --screenshot=" +
                    (dir / "palvenor.png").string() + " file://" +
                    (dir / "palvenor.htm").string(), output), 0) << output;
  EXPECT_TRUE(fs::exists(dir / "palvenor.png"));
  std::string dom;
  RunCommand(std::string(chromium) + flags + " --dump-dom file://" + (dir / "palvenor.htm").string(), dom);
  size_t rows = 0;
  for (size_t at = dom.find("<tr>"); at != std::string::npos; at = dom.find("<tr>", at + 1)) ++rows;
  EXPECT_EQ(rows, truth.size()) << "the browser sees one table row per object";
}
