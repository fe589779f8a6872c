// The example catalogue, built as a coordinator's batch builds it, checked against the truth of
// its generator and by the tools people read the results with: hp2xx for the plots, rsvg-convert
// and pdfinfo for the pictures palvenor draws of them (compared with hp2xx's own drawing through
// Pillow), tidy and a real browser for the catalogue page with its pictures.
#include <gtest/gtest.h>

#include "test_files.h"
#include "hp2xx_comparison.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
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

// Whether a program of that name is on the PATH.
bool HaveTool(const std::string& tool) {
  std::string output;
  return RunCommand("command -v " + tool, output) == 0;
}

double DecimalComma(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return std::strtod(text.c_str(), nullptr);
}

// The values of every `attribute`="..." of a page, in the order of the page.
std::vector<std::string> AttributeValues(const std::string& page, const std::string& attribute) {
  std::vector<std::string> values;
  const std::string opening = attribute + "=\"";
  for (size_t at = page.find(opening); at != std::string::npos; at = page.find(opening, at)) {
    at += opening.size();
    const size_t end = page.find('"', at);
    if (end == std::string::npos) break;
    values.push_back(page.substr(at, end - at));
  }
  return values;
}

// The pictures a catalogue page links (its HREF targets but the anchors "#...").
std::vector<std::string> LinkedPictures(const std::string& page) {
  std::vector<std::string> pictures;
  for (const std::string& target : AttributeValues(page, "HREF"))
    if (!target.empty() && target[0] != '#') pictures.push_back(target);
  return pictures;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What an SVG file declares and, when hp2xx wrote it, draws: its viewBox and the extent of the
// points of its paths ("M x, y" and "L x, y").
struct SvgExtent {
  bool hasViewBox = false;
  double x = 0, y = 0, width = 0, height = 0;  // the viewBox
  size_t points = 0;
  double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
};

SvgExtent ReadSvgExtent(const std::string& svg) {
  SvgExtent e;
  const size_t box = svg.find("viewBox=\"");
  if (box != std::string::npos) {
    std::istringstream numbers(svg.substr(box + 9, svg.find('"', box + 9) - box - 9));
    e.hasViewBox = static_cast<bool>(numbers >> e.x >> e.y >> e.width >> e.height);
  }
  for (size_t at = 1; at + 1 < svg.size(); ++at) {
    if ((svg[at] != 'M' && svg[at] != 'L') || svg[at + 1] != ' ') continue;
    if (svg[at - 1] != '"' && svg[at - 1] != '\t') continue;
    char* end = nullptr;
    const double x = std::strtod(svg.c_str() + at + 2, &end);
    if (end[0] != ',' || end[1] != ' ') continue;
    const double y = std::strtod(end + 2, nullptr);
    ++e.points;
    e.left = std::min(e.left, x);
    e.right = std::max(e.right, x);
    e.top = std::min(e.top, y);
    e.bottom = std::max(e.bottom, y);
  }
  return e;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Width and height of a PNG file from its IHDR chunk; 0 x 0 when it is not a PNG file.
std::pair<unsigned, unsigned> PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      png.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto word = [&png](size_t at) {
    unsigned value = 0;
    for (size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(png[at + k]);
    return value;
  };
  return {word(16), word(20)};
}

class ExampleCatalogue : public testing::Test {
 protected:
  static fs::path dir;
  static std::vector<Truth> truth;
  static std::vector<Found> found;

  // Draws the pictures of the plots once per test process, as examples/run does (the runs of
  // the catalogue drew the SVG pictures and the thumbnails; examples/draw_pictures.sh draws
  // the PNG pictures and the PDFs beside them).
  static bool DrawPictures() {
    static bool drawn = false;
    if (drawn) return true;
    std::string output;
    EXPECT_EQ(RunCommand(std::string("PALVENOR=") + PROGRAM_PATH + " bash " + SOURCE_DIR +
                             "/examples/draw_pictures.sh --pdf " + dir.string(), output), 0) << output;
    EXPECT_EQ(output.find("not drawn"), std::string::npos) << "every plot is drawn";
    drawn = true;
    return true;
  }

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
    const std::regex value(R"(HEIGHT=80 LOADING="lazy"></A>\n *<BR>([0-9,]+)(&plusmn;([0-9,]+))?)");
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
// the objects whose period was scanned and none for those whose period was given; the second
// period's six columns at the end are empty (no SEP).
TEST_F(ExampleCatalogue, ResultsTableHasTheCataloguePeriods) {
  std::ifstream table(dir / "palvenor.csv", std::ios::binary);
  std::string line;
  ASSERT_TRUE(std::getline(table, line));
  EXPECT_EQ(line, "object,name,stem,epoch_jd,period_d,period_error_d,scatter,amplitude_mag,degree,"
                  "measurements,packets,first_jd,last_jd,U,alternatives_d,period_h,reason,file,"
                  "second_period_d,second_period_h,second_amplitude_mag,second_kind,second_p,"
                  "second_role\r");
  for (size_t k = 0; k < truth.size(); ++k) {
    SCOPED_TRACE(truth[k].stem);
    ASSERT_TRUE(std::getline(table, line));
    // The reason holds commas and is quoted; the numbers before it and the file after it do not.
    std::vector<std::string> fields;
    std::string rest = line.substr(0, line.size() - 1);  // without the CR
    ASSERT_GT(rest.size(), 6u) << line;
    EXPECT_EQ(rest.substr(rest.size() - 6), ",,,,,,") << line;
    rest = rest.substr(0, rest.size() - 6);
    ASSERT_NE(rest.rfind(','), std::string::npos) << line;
    const std::string file = rest.substr(rest.rfind(',') + 1);
    rest = rest.substr(0, rest.rfind(','));
    EXPECT_EQ(file, "palvenor.obs");
    for (int i = 0; i < 16 && rest.find(',') != std::string::npos; ++i) {
      fields.push_back(rest.substr(0, rest.find(',')));
      rest = rest.substr(rest.find(',') + 1);
    }
    fields.push_back(rest);
    ASSERT_EQ(fields.size(), 17u) << line;
    EXPECT_NEAR(std::stod(fields[15]), 24 * std::stod(fields[4]), 1e-5) << line;
    EXPECT_EQ(fields[0], std::to_string(k + 1));
    EXPECT_EQ(fields[2], truth[k].stem);
    EXPECT_NEAR(std::stod(fields[4]), found[k].period, found[k].periodError + 1e-6);
    const bool scanned = !fields[14].empty();
    EXPECT_EQ(fields[13], scanned ? "3" : "") << line;
    EXPECT_EQ(fields[16], scanned ? "\"autres p\xC3\xA9riodes exclues, phase couverte \xC3\xA0 100 %\""
                                  : "\"p\xC3\xA9riode donn\xC3\xA9" "e, sans recherche de p\xC3\xA9riode\"")
        << line;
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

TEST_F(ExampleCatalogue, CataloguePageNamesSvgPictures) {
  const std::string page = ReadFileBytes(dir / "palvenor.htm");
  const std::vector<std::string> linked = LinkedPictures(page);
  const std::vector<std::string> thumbnails = AttributeValues(page, "SRC");
  // Per row: the light curve and the amplitude as thumbnails, two more plots as links.
  EXPECT_EQ(linked.size(), 4 * truth.size());
  EXPECT_EQ(thumbnails.size(), 2 * truth.size());
  const std::set<std::string> links(linked.begin(), linked.end());
  EXPECT_EQ(links.size(), linked.size()) << "each picture is linked once";
  for (const std::string& picture : linked) {
    SCOPED_TRACE(picture);
    ASSERT_TRUE(EndsWith(picture, ".svg"));
    ASSERT_EQ(picture[0], 'r');
    EXPECT_TRUE(fs::exists(dir / (picture.substr(0, picture.size() - 4) + ".hpg")))
        << "the picture of a plot the run wrote";
  }
  // The thumbnails are raster pictures: the PNG thumbnails of linked SVG pictures.
  for (const std::string& thumbnail : thumbnails) {
    SCOPED_TRACE(thumbnail);
    ASSERT_TRUE(EndsWith(thumbnail, ".png"));
    ASSERT_EQ(thumbnail[0], 'p');
    const std::string picture = "r" + thumbnail.substr(1, thumbnail.size() - 5) + ".svg";
    EXPECT_EQ(links.count(picture), 1u) << "the thumbnail of a linked picture";
  }
}

TEST_F(ExampleCatalogue, EverySvgPictureRendersWithRsvgConvert) {
  if (!HaveTool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin)";
  DrawPictures();
  const std::string page = ReadFileBytes(dir / "palvenor.htm");
  std::vector<std::string> named = LinkedPictures(page);
  for (const std::string& thumbnail : AttributeValues(page, "SRC")) named.push_back(thumbnail);
  for (const std::string& picture : named) EXPECT_TRUE(fs::exists(dir / picture)) << picture;

  // Every SVG file, rendered side by side; each leaves its PNG and its status with its messages.
  const fs::path rendered = dir / "rendered";
  fs::create_directories(rendered);
  std::string output;
  ASSERT_EQ(RunCommand("cd " + dir.string() + " && ls *.svg | xargs -P 8 -I{} sh -c "
                       "'rsvg-convert -o rendered/{}.png {} >rendered/{}.log 2>&1;"
                       " echo $? >rendered/{}.status'", output), 0) << output;
  int pictures = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".svg") continue;
    ++pictures;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFileBytes(rendered / (name + ".status")), "0\n");
    EXPECT_EQ(ReadFileBytes(rendered / (name + ".log")), "");
    EXPECT_LT(fs::file_size(entry.path()), 120000u) << "a full-size picture below 120 KB";
    // The renderer drew the picture at the size of its viewBox.
    const SvgExtent svg = ReadSvgExtent(ReadFileBytes(entry.path()));
    ASSERT_TRUE(svg.hasViewBox);
    const auto [width, height] = PngSize(ReadFileBytes(rendered / (name + ".png")));
    EXPECT_NEAR(width, svg.width, 1.0);
    EXPECT_NEAR(height, svg.height, 1.0);
  }
  EXPECT_EQ(pictures, 6 * 7) << "a picture of each of the seven plots";
}

// Each SVG picture is compact: one path per pen and line type (here one pen, solid and two
// dashed types), no style attribute, every coordinate of the paths a whole number of SVG units
// but the arcs' radii (one decimal at most). Every picture draws the strokes that hp2xx draws of
// the same plot file: with the labels left out of both (palvenor sets them in a font, hp2xx in
// its stroke letters), rendered at the size of the PNG picture on the same frame, no pixel of
// either lies more than half the grey range (128 of 255) outside the range of the other's 5 x 5
// pixels around it, and their ink differs by less than 5 %. (The example's pictures stay
// within 110 and 2.1 % of ink; the same picture moved by 3 pixels, 0.6 mm of its nominal size,
// stands out by 255.)
TEST_F(ExampleCatalogue, PicturesDrawTheStrokesThatHp2xxDraws) {
  if (!HaveTool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin)";
  if (!HaveTool("hp2xx")) GTEST_SKIP() << "hp2xx is not installed (apt-get install hp2xx)";
  std::string output;
  if (RunCommand("/usr/bin/python3 -c 'import PIL'", output) != 0)
    GTEST_SKIP() << "Pillow is not installed (apt-get install python3-pil)";
  DrawPictures();
  int pictures = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name[0] != 'r' || entry.path().extension() != ".svg") continue;
    SCOPED_TRACE(name);
    ++pictures;
    const std::string svg = ReadFileBytes(entry.path());
    EXPECT_LE(Count(svg, "<path"), 3u) << "one path per pen and line type";
    EXPECT_EQ(Count(svg, "style="), 0u);
    for (const std::string& data : AttributeValues(svg, " d")) {
      // An arc's radii, before its flags "0 1 0", may have a decimal.
      std::string withoutArcs = std::regex_replace(data, std::regex("[0-9.]+ [0-9.]+ 0 1 0"), "r r 0 1 0");
      EXPECT_FALSE(std::regex_search(withoutArcs, std::regex("[0-9]\\.[0-9]"))) << "whole units";
    }
  }
  EXPECT_EQ(pictures, 6 * 7);
  const fs::path work = dir / "hp2xx";
  ASSERT_EQ(RunCommand("/usr/bin/python3 " SOURCE_DIR "/tests/palvenor/compare_with_hp2xx.py " PROGRAM_PATH " " +
                           dir.string() + " " + work.string() + " 4", output), 0) << output;
  const int compared = ExpectTheStrokesOfHp2xx(output);
  EXPECT_EQ(compared, 6 * 7) << output;
  if (!HasFailure()) fs::remove_all(work);
}

// Every PDF of a plot opens in a PDF reader (poppler's pdfinfo): one page.
TEST_F(ExampleCatalogue, EveryPdfOpensInAPdfReader) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed (poppler-utils)";
  DrawPictures();
  std::string output;
  ASSERT_EQ(RunCommand("cd " + dir.string() + " && for f in r*.pdf; do pdfinfo $f | grep -c '^Pages: *1$'; done",
                       output), 0) << output;
  EXPECT_EQ(output, [] {
    std::string ones;
    for (int k = 0; k < 6 * 7; ++k) ones += "1\n";
    return ones;
  }());
}

// Nothing of a plot is cut at the edges of its picture, for every plot letter: the title, the
// labels and the strokes lie at least 1 mm inside the viewBox. Each SVG picture is rendered
// twice within a frame 20 mm wider on each side: as it is, and cut to its viewBox less 1 mm all
// round (a nested viewport clips what lies outside). Both renderings are the same pixels (the
// raster comparison finds no pixel apart, and the same ink): had anything stood outside or
// within 1 mm of an edge, the cut one would lack it. (hp2xx's own viewBox, moved up to the
// highest point drawn, cut every one of the example's pictures so: up to 255 apart, 1 to 10 %
// of the ink.)
TEST_F(ExampleCatalogue, NothingIsCutAtTheEdgesOfAPicture) {
  if (!HaveTool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin)";
  std::string output;
  if (RunCommand("/usr/bin/python3 -c 'import PIL'", output) != 0)
    GTEST_SKIP() << "Pillow is not installed (apt-get install python3-pil)";
  DrawPictures();
  const fs::path edges = dir / "edges";
  fs::create_directories(edges);
  double millimetre = 0;  // of the picture's nominal 200 x 150 mm, in units of its viewBox
  std::set<char> letters;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name[0] != 'r' || entry.path().extension() != ".svg") continue;
    SCOPED_TRACE(name);
    const std::string svg = ReadFileBytes(entry.path());
    const SvgExtent box = ReadSvgExtent(svg);
    ASSERT_TRUE(box.hasViewBox);
    millimetre = std::max(box.width / 200, box.height / 150);
    const size_t contentStart = svg.find('>', svg.find("<svg")) + 1;
    const std::string content = svg.substr(contentStart, svg.rfind("</svg>") - contentStart);
    auto viewBox = [](double x, double y, double width, double height) {
      char text[160];
      std::snprintf(text, sizeof text, "viewBox=\"%.3f %.3f %.3f %.3f\"", x, y, width, height);
      return std::string(text);
    };
    const double frame = 20 * millimetre, inside = millimetre;
    const std::string outer = "<svg xmlns=\"http://www.w3.org/2000/svg\" " +
                              viewBox(box.x - frame, box.y - frame, box.width + 2 * frame,
                                      box.height + 2 * frame) + ">";
    char viewport[160];
    std::snprintf(viewport, sizeof viewport, "<svg x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" ",
                  box.x + inside, box.y + inside, box.width - 2 * inside, box.height - 2 * inside);
    std::ofstream(edges / (name + ".whole.svg"), std::ios::binary) << outer << content << "</svg>\n";
    std::ofstream(edges / (name + ".cut.svg"), std::ios::binary)
        << outer << viewport
        << viewBox(box.x + inside, box.y + inside, box.width - 2 * inside, box.height - 2 * inside)
        << ">" << content << "</svg></svg>\n";
    names.push_back(name);
    letters.insert(name[name.size() - 5]);
  }
  EXPECT_EQ(std::string(letters.begin(), letters.end()), "abcdefghxyz") << "every kind of plot";
  ASSERT_EQ(RunCommand("cd " + edges.string() + " && ls ../r*.svg | xargs -P 8 -I{} sh -c "
                       "'n=$(basename {}); rsvg-convert -b white -w 1200 -o $n.whole.png $n.whole.svg &&"
                       " rsvg-convert -b white -w 1200 -o $n.cut.png $n.cut.svg &&"
                       " /usr/bin/python3 " + SOURCE_DIR + "/tests/palvenor/raster_difference.py"
                       " $n.whole.png $n.cut.png >$n.difference 2>&1'", output),
            0) << output;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::istringstream difference(ReadFileBytes(edges / (name + ".difference")));
    int apart = -1;
    double ink = 0;
    ASSERT_TRUE(difference >> apart >> ink) << difference.str();
    EXPECT_EQ(apart, 0);
    EXPECT_NEAR(ink, 1.0, 1e-4);
  }
  if (!HasFailure()) fs::remove_all(edges);
}

// The PNG pictures: each plot fitted into 1000 x 750 pixels (5 pixels per millimetre of its
// nominal 200 x 150 mm), 8-bit grey, the thumbnails at 212 x 160 pixels, twice their size on
// the page. The page with the thumbnails it shows stays below 300 KB.
TEST_F(ExampleCatalogue, PngPicturesAndLightThumbnails) {
  DrawPictures();
  int plots = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".hpg") continue;
    ++plots;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    const auto [width, height] = PngSize(ReadFileBytes(dir / (name + ".png")));
    EXPECT_TRUE((width == 1000 && height <= 750) || (height == 750 && width <= 1000))
        << width << " x " << height;
    const std::string png = ReadFileBytes(dir / (name + ".png"));
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 8) << "8 bits";
    EXPECT_EQ(png[25], 0) << "grey";
    EXPECT_EQ(PngSize(ReadFileBytes(dir / ("p" + name.substr(1) + ".png"))),
              std::make_pair(212u, 160u));
  }
  EXPECT_EQ(plots, 6 * 7);
  uintmax_t bytes = fs::file_size(dir / "palvenor.htm");
  const std::vector<std::string> thumbnails = AttributeValues(ReadFileBytes(dir / "palvenor.htm"), "SRC");
  EXPECT_EQ(thumbnails.size(), 2 * truth.size());
  for (const std::string& thumbnail : thumbnails) bytes += fs::file_size(dir / thumbnail);
  EXPECT_LT(bytes, 300000u) << "the page and its thumbnails";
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
  const bool pictures = DrawPictures();  // the page with its thumbnails, as examples/run leaves it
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

  // The pictures as the browser loads them: the page's thumbnails, and the pictures of its links
  // as images of a hidden block; after the load, a script lists each image with its size.
  if (!pictures) GTEST_SKIP() << "hp2xx is not installed: no pictures to load";
  const std::string page = ReadFileBytes(dir / "palvenor.htm");
  std::string probe = page + "<DIV STYLE=\"display:none\">\n";
  for (const std::string& picture : LinkedPictures(page))
    probe += "<IMG SRC=\"" + picture + "\">\n";
  probe +=
      "</DIV>\n<SCRIPT>\nwindow.addEventListener('load', function () {\n"
      "  var seen = [];\n"
      "  for (var k = 0; k < document.images.length; ++k) {\n"
      "    var image = document.images[k];\n"
      "    var width = image.complete ? image.naturalWidth : -1;\n"
      "    seen.push(image.getAttribute('src') + ' ' + width);\n"
      "  }\n"
      "  var list = document.createElement('pre');\n"
      "  list.id = 'images';\n"
      "  list.textContent = '\\n' + seen.join('\\n') + '\\n';\n"
      "  document.body.appendChild(list);\n"
      "});\n</SCRIPT>\n";
  std::ofstream(dir / "images.html", std::ios::binary) << probe;
  std::string loaded;
  ASSERT_EQ(RunCommand(std::string(chromium) + flags + " --virtual-time-budget=10000" +
                           " --dump-dom file://" + (dir / "images.html").string(), loaded), 0)
      << loaded;
  const size_t list = loaded.find("<pre id=\"images\">");
  ASSERT_NE(list, std::string::npos) << loaded;
  std::istringstream lines(loaded.substr(list + 17, loaded.find("</pre>", list) - list - 17));
  std::string name;
  int width = 0, images = 0, thumbnails = 0;
  while (lines >> name >> width) {
    SCOPED_TRACE(name);
    ++images;
    if (name[0] == 'p') ++thumbnails;
    EXPECT_TRUE(EndsWith(name, name[0] == 'p' ? ".png" : ".svg"));
    EXPECT_GT(width, 0) << "the browser decoded the picture";
  }
  EXPECT_EQ(thumbnails, static_cast<int>(2 * truth.size()));
  EXPECT_EQ(images, static_cast<int>(6 * truth.size()));
}

// The results page of the catalogue (tools/results-page) in the browser: it shows the counts by
// U, sorts by period (a second click the other way) and by U (empty codes last), filters by U,
// and every picture and report it links is there; the thumbnails and the linked pictures load.
// A probe script, added before the page's end, clicks the headings, chooses in the filter and
// lists the stems of the rows shown after each step.
TEST_F(ExampleCatalogue, BrowserSortsAndFiltersTheResultsPage) {
  const char* chromium = std::getenv("PALVENOR_CHROMIUM");
  if (chromium == nullptr) GTEST_SKIP() << "set PALVENOR_CHROMIUM to the browser to run";
  DrawPictures();
  std::string output;
  ASSERT_EQ(RunCommand(std::string(SOURCE_DIR) + "/tools/results-page " + dir.string(), output), 0)
      << output;
  const std::string flags =
      std::string(" --headless --disable-gpu --disable-quic --no-first-run"
                  " --disable-background-networking --disable-component-update --disable-sync"
                  " --user-data-dir=") + (dir / "browser-profile").string() +
      (::geteuid() == 0 ? " --no-sandbox" : "");
  // The code of each object, from the table: 3 for the scanned periods, none for those given.
  std::map<std::string, std::string> code;
  std::vector<std::pair<double, std::string>> byPeriod;
  for (size_t k = 0; k < truth.size(); ++k) {
    byPeriod.push_back({found[k].period, truth[k].stem});
  }
  std::ifstream table(dir / "palvenor.csv", std::ios::binary);
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; fields.size() < 14 && std::getline(in, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 14u) << line;
    code[fields[2]] = fields[13];
  }
  std::sort(byPeriod.begin(), byPeriod.end());
  auto join = [](const std::vector<std::string>& stems) {
    std::string text;
    for (const std::string& stem : stems) text += "|" + stem;
    return text;
  };
  std::vector<std::string> ascending, descending, byCode, sure, given;
  for (const auto& [period, stem] : byPeriod) ascending.push_back(stem);
  descending.assign(ascending.rbegin(), ascending.rend());
  for (const std::string& stem : descending) (code[stem] == "3" ? sure : given).push_back(stem);
  ASSERT_FALSE(sure.empty());
  ASSERT_FALSE(given.empty());
  byCode = sure;  // a stable sort: equal codes keep the order of the period, descending
  byCode.insert(byCode.end(), given.begin(), given.end());

  const std::string page = ReadFileBytes(dir / "resultats.html");
  std::string probe = page.substr(0, page.rfind("</body>")) + "<div hidden>\n";
  for (const std::string& target : AttributeValues(page, "href")) {
    EXPECT_TRUE(fs::exists(dir / target)) << target;
    probe += "<img src=\"" + target + "\" alt=\"\">\n";
  }
  for (const std::string& source : AttributeValues(page, "src")) EXPECT_TRUE(fs::exists(dir / source)) << source;
  EXPECT_EQ(AttributeValues(page, "src").size(), truth.size()) << "a thumbnail per object";
  probe +=
      "</div>\n<script>\nwindow.addEventListener('load', () => {\n"
      "  const rows = () => Array.from(document.querySelectorAll('#resultats tbody tr'))\n"
      "      .filter(row => !row.hidden).map(row => '|' + row.cells[8].dataset.value).join('');\n"
      "  const click = k => document.querySelectorAll('#resultats thead button')[k].click();\n"
      "  const filter = value => {\n"
      "    const f = document.getElementById('filtre');\n"
      "    f.value = value;\n"
      "    f.dispatchEvent(new Event('change'));\n"
      "  };\n"
      "  const seen = [];\n"
      "  click(2); seen.push('period ' + rows());\n"
      "  click(2); seen.push('period-down ' + rows());\n"
      "  click(6); seen.push('code ' + rows());\n"
      "  filter('3'); seen.push('sure ' + rows());\n"
      "  filter('sans-code'); seen.push('given ' + rows());\n"
      "  filter(''); seen.push('all ' + rows());\n"
      "  for (const image of document.images) seen.push('image ' + image.getAttribute('src') + ' ' +\n"
      "      (image.complete ? image.naturalWidth : -1));\n"
      "  const list = document.createElement('pre');\n"
      "  list.id = 'probe';\n"
      "  list.textContent = '\\n' + seen.join('\\n') + '\\n';\n"
      "  document.body.appendChild(list);\n"
      "});\n</script>\n</body>\n</html>\n";
  std::ofstream(dir / "results-probe.html", std::ios::binary) << probe;
  std::string dom;
  ASSERT_EQ(RunCommand(std::string(chromium) + flags + " --virtual-time-budget=10000" +
                           " --dump-dom file://" + (dir / "results-probe.html").string(), dom), 0)
      << dom;
  const size_t list = dom.find("<pre id=\"probe\">");
  ASSERT_NE(list, std::string::npos) << dom;
  const std::vector<std::string> seen = Lines(dom.substr(list + 16, dom.find("</pre>", list) - list - 16));
  ASSERT_GE(seen.size(), 7u) << dom;
  EXPECT_EQ(seen[1], "period " + join(ascending));
  EXPECT_EQ(seen[2], "period-down " + join(descending));
  EXPECT_EQ(seen[3], "code " + join(byCode));
  EXPECT_EQ(seen[4], "sure " + join(sure));
  EXPECT_EQ(seen[5], "given " + join(given));
  EXPECT_EQ(seen[6], "all " + join(byCode));
  int images = 0;
  for (size_t k = 7; k < seen.size(); ++k) {
    SCOPED_TRACE(seen[k]);
    ++images;
    EXPECT_GT(std::stoi(seen[k].substr(seen[k].rfind(' ') + 1)), 0) << "the browser decoded the picture";
  }
  // The thumbnails, the phase plots and the scans linked.
  EXPECT_EQ(images, static_cast<int>(3 * truth.size()));
  // The counts by U at the top of the page, as the browser shows it.
  ASSERT_EQ(RunCommand(std::string(chromium) + flags + " --dump-dom file://" +
                           (dir / "resultats.html").string(), dom), 0) << dom;
  EXPECT_NE(dom.find("U=3 (s\xC3\xBBre): " + std::to_string(sure.size()) + "</li>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("sans code (p\xC3\xA9riode donn\xC3\xA9" "e): " + std::to_string(given.size()) + "</li>"),
            std::string::npos) << dom;
  EXPECT_EQ(RunCommand(std::string(chromium) + flags + " --window-size=1280,1000 --screenshot=" +
                           (dir / "resultats.png").string() + " file://" + (dir / "resultats.html").string(),
                       output), 0) << output;
  EXPECT_TRUE(fs::exists(dir / "resultats.png"));
}

