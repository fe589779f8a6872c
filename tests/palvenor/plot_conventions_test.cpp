// Plot conventions: file names, observer symbols, pens, optional texts, flux ratio, axis steps,
// the credit label and the stub plot.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "palvenor/plot/plot_conventions.h"
#include "palvenor/records/records.h"
#include "plot_test_support.h"

namespace {

// Checks the plot helpers by setting run-wide records such as objectInfo, runOptions,
// observerTable and plotLetterSet, calling one helper, and comparing the returned text or the
// bytes of the file it wrote. The fixture resets those records and the current pen before each of
// its tests and moves into a temporary directory, because plot names are relative. Vertices and
// NamePositions turn HP-GL text back into coordinates, so that geometry can be checked without
// fixing whole strings. The magnitude tick test at the end works on its arguments alone and needs
// no fixture.
std::string ReadFileBytes(const std::string& name) {
  // Binary mode keeps the CR LF of the stub plot as two bytes on every platform. A file that
  // cannot be opened gives an empty string, so the comparison in the test fails.
  std::ifstream in(name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs the test inside a fresh temporary directory.
struct PlotConventions : ::testing::Test {
  std::filesystem::path saved, dir;
  void SetUp() override {
    ResetRunRecords();
    // No test selects pen 255, so the first PenSelect of a test has a change to write. Starting at
    // 1 would make the colour-off test get an empty text.
    currentPen = 255;
    saved = std::filesystem::current_path();
    // The process id keeps test processes running at the same time apart. Tests within one process
    // reuse the same path, so each relies on TearDown having removed it.
    dir = std::filesystem::temp_directory_path() /
          ("plot_conventions_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    // This runs first, while the plots still exist and their directory is still the current one.
    plot_test::ExpectEveryPlotParses();  // the stub and the credit-only files are valid HP-GL
    // Leave the directory before deleting it, or the process would be left in a directory that no
    // longer exists.
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
  }
};

TEST_F(PlotConventions, FileNamesFollowTheLetterSet) {
  struct Case { const char* letters; int position; const char* want; };
  // Positions count from 1, and the chosen letter goes between the output name and the extension:
  // position 3 of "qrstxyz" is s, hence "reross.hpg".
  const Case cases[] = {
      {"abcdxyz", 1, "rerosa.hpg"}, {"abcdxyz", 7, "rerosz.hpg"},
      {"ijklxyz", 1, "rerosi.hpg"}, {"ijklxyz", 5, "rerosx.hpg"},
      {"ijklxyz", 6, "rerosy.hpg"}, {"qrstxyz", 3, "reross.hpg"},
  };
  objectInfo.outputName = "eros";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letters) + " " + std::to_string(c.position));
    plotLetterSet = c.letters;
    EXPECT_EQ(PlotFileName(c.position), c.want);
  }
}

TEST_F(PlotConventions, ObserverSymbolExactTexts) {
  struct Case { int16_t observer; const char* want; };
  // Numbers outside 1 to 15 give an empty text. The square uses offsets of 35 because its corners
  // then lie at 35 x sqrt(2) = 49.5, close to the radius 50 of the circle.
  const Case cases[] = {
      {0, ""},
      {1, "PU5000,4000;CI50;"},
      {2, "PU4965,4035;PD4965,3965,5035,3965,5035,4035,4965,4035;"},
      {3, "PU5000,4050;PD4950,4000,5000,3950,5050,4000,5000,4050;"},
      {16, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.observer);
    EXPECT_EQ(ObserverSymbol(5000, 4000, c.observer), c.want);
  }
  EXPECT_EQ(ObserverSymbol(-20, 7, 1), "PU-20,7;CI50;");
}

// Splits "PUx,y;PDx,y,x,y,...;" into its vertices.
std::vector<std::pair<long, long>> Vertices(const std::string& text) {
  std::vector<long> numbers;
  std::string digits;
  for (char c : text) {
    // A minus sign belongs to the number; any other character ends it. A number is stored only
    // when such a character follows, so the text must end with one, normally the semicolon.
    if ((c >= '0' && c <= '9') || c == '-') {
      digits += c;
    } else if (!digits.empty()) {
      numbers.push_back(std::stol(digits));
      digits.clear();
    }
  }
  std::vector<std::pair<long, long>> points;
  // An odd last number is dropped: the 50 of "CI50;" does not become a vertex.
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
    points.emplace_back(numbers[i], numbers[i + 1]);
  return points;
}

TEST_F(PlotConventions, EveryPolygonSymbolClosesOnItsFirstVertex) {
  // Vertex counts are the lengths of the step strings of the symbol table.
  const std::size_t counts[16] = {0, 0, 5, 5, 9, 5, 11, 6, 9, 5, 11, 6, 7, 7, 5, 5};
  // Starts at 2 because symbol 1 is a circle and has no polygon vertices.
  for (int16_t observer = 2; observer <= 15; ++observer) {
    SCOPED_TRACE(observer);
    const std::string text = ObserverSymbol(1000, 2000, observer);
    ASSERT_EQ(text.substr(0, 2), "PU");
    ASSERT_EQ(text.back(), ';');
    ASSERT_NE(text.find(";PD"), std::string::npos);
    const auto points = Vertices(text);
    ASSERT_EQ(points.size(), counts[observer]);
    bool closes = false;
    // Any later vertex may close the outline, not just the last one, so a symbol may go on drawing
    // after it has closed.
    for (std::size_t i = 1; i < points.size(); ++i) closes |= points[i] == points[0];
    EXPECT_TRUE(closes);
    for (const auto& p : points) {
      // Vertices are whole plotter units, so their radius is slightly off: a square corner gives
      // 49.5 instead of 50.
      const double r = std::hypot(p.first - 1000.0, p.second - 2000.0);
      EXPECT_TRUE(std::fabs(r - 50) < 1 || std::fabs(r - 20) < 1) << r;
    }
  }
  // The apex-up triangle starts straight above the point; the five-pointed star's inner corners
  // lie on radius 20.
  EXPECT_EQ(ObserverSymbol(0, 0, 5).substr(0, 9), "PU0,50;PD");
  EXPECT_EQ(Vertices(ObserverSymbol(0, 0, 6))[1], std::make_pair(-12L, 16L));
}

TEST_F(PlotConventions, PenSelectWithColourOn) {
  runOptions.colour = true;
  struct Step { uint8_t pen; const char* want; };
  // The steps depend on their order, since a pen already selected writes nothing. Pens above 8
  // come down by sevens into 2 to 8: 9, 16 and 23 all become 2, and 15 becomes 8. Pen 23 therefore
  // writes nothing after 16.
  const Step steps[] = {{2, "SP2;"}, {2, ""}, {8, "SP8;"}, {9, "SP2;"},
                        {1, "SP1;"}, {16, "SP2;"}, {23, ""}, {15, "SP8;"}, {1, "SP1;"}, {1, ""}};
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.pen));
    EXPECT_EQ(PenSelect(s.pen), s.want);
  }
  EXPECT_EQ(currentPen, 1);
}

TEST_F(PlotConventions, PenSelectWithColourOffWritesOnlyTheFirstCall) {
  std::string all;
  // Without colour every request becomes pen 1, so only the first call changes the current pen.
  for (uint8_t pen : {2, 3, 1, 9, 16, 1}) all += PenSelect(pen);
  EXPECT_EQ(all, "SP1;");
  // The current pen survives from file to file: a later plot writes nothing either.
  EXPECT_EQ(PenSelect(4), "");
}

TEST_F(PlotConventions, OptionalTextFollowsTheTextSwitch) {
  EXPECT_EQ(OptionalText("Eros"), "Eros");
  runOptions.plotTexts = false;
  EXPECT_EQ(OptionalText("Eros"), "");
}

TEST_F(PlotConventions, NiceStepTable) {
  struct Case { double x, want; };
  // The step is the smallest 1, 2 or 5 times a power of ten that is not below x. Exact values
  // stay, so 5 gives 5 while 5.0001 gives 10.
  const Case cases[] = {{3, 5},       {0.7, 1},     {12, 20},      {1, 1},
                        {0.25, 0.5},  {6, 10},      {0.001, 0.001}, {0.049335, 0.05},
                        {2, 2},       {5, 5},       {5.0001, 10},  {0.0123, 0.02}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(NiceStep(c.x), c.want, c.want * 1e-12);
  }
}

TEST_F(PlotConventions, FluxRatioExamples) {
  struct Case { double dm, exponent, want; };
  // The ratio is 10^(-0.4 x dm x exponent): 2.5 mag with exponent 2 gives 10^-2 = 0.01, and a
  // negative difference gives a ratio above 1.
  const Case cases[] = {{0, 1, 1}, {2.5, 1, 0.1}, {-2.5, 1, 10}, {2.5, 2, 0.01}, {1, 0.5, 0.6309573444801932}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dm);
    objectInfo.fluxExponent = c.exponent;
    EXPECT_NEAR(FluxRatio(c.dm), c.want, c.want * 1e-14);
  }
}

TEST_F(PlotConventions, RealCoordinatesAreWholeFiniteNumbers) {
  struct Case { double x; const char* want; };
  // Halves go to the even neighbour, so 0.5 gives 0 and 1.5 gives 2. NaN becomes 0, and large or
  // infinite values stop at 2^30 = 1073741824 with their sign.
  const Case cases[] = {{1234.4, "1234"}, {1234.6, "1235"}, {0.5, "0"}, {1.5, "2"},
                        {-7.6, "-8"},     {NAN, "0"},       {INFINITY, "1073741824"},
                        {-INFINITY, "-1073741824"}, {1e30, "1073741824"}, {-1e30, "-1073741824"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(RealCoordinate(c.x), c.want);
  }
}

TEST_F(PlotConventions, StubPlotBytes) {
  objectInfo.outputName = "eros";
  WriteStubPlot();
  EXPECT_EQ(ReadFileBytes("rerosz.hpg"),
            "IN;PA;CS1;VS20;SP1;PT0.001;LT;SI0.3,0.6;PU100,100;SI0.4,0.6;LBPas d'analyse\x03"
            ";SP;\r\n");
  plotLetterSet = "efghxyz";
  WriteStubPlot();  // letters 5 to 7 are the same in every set: the file is replaced
  // Still one plot long; appending would have left 164 bytes.
  EXPECT_EQ(ReadFileBytes("rerosz.hpg").size(), 82u);
}

TEST_F(PlotConventions, CreditLabelWithAndWithoutTexts) {
  objectInfo.outputName = "t";
  for (bool texts : {true, false}) {
    runOptions.plotTexts = texts;
    PlotFile plot;
    OpenPlotFile(plot, 1);
    // With true the credit follows the text switch, and an empty label is still written with its
    // terminator. With false, as for the second file, the credit appears even when texts are off.
    WriteCreditAndClose(plot, true);
    const std::string label = texts ? std::string(CreditText) : std::string();
    EXPECT_EQ(ReadFileBytes("rta.hpg"),
              std::string(kPlotHeader) + "SI0.075,0.15;PU100,50;LB" + label + "\x03;SP;");
    OpenPlotFile(plot, 2);
    WriteCreditAndClose(plot, false);
    EXPECT_EQ(ReadFileBytes("rtb.hpg"), std::string(kPlotHeader) +
                                            "SI0.075,0.15;PU100,50;LB" +
                                            std::string(CreditText) + "\x03;SP;");
  }
}

}  // namespace

namespace {

// Positions "PUx,y;LB" of the names in a legend text.
std::vector<std::pair<long, long>> NamePositions(const std::string& text) {
  std::vector<std::pair<long, long>> positions;
  for (std::size_t at = text.find(";LB"); at != std::string::npos; at = text.find(";LB", at + 1)) {
    // The nearest PU before the label is the one that places the name; earlier ones belong to the
    // symbols.
    const std::size_t pu = text.rfind("PU", at);
    // The extra character takes in the semicolon, without which Vertices would lose the y value.
    const auto points = Vertices(text.substr(pu, at - pu + 1));
    positions.push_back(points.front());
  }
  return positions;
}

TEST_F(PlotConventions, LegendOfOneObserverWithThreeSymbols) {
  observerTable.count = 1;
  observerTable.names[1] = "Dupont";
  for (int c : {1, 4, 7}) observerTable.symbolObserver[c] = 1;
  // Symbols stand 120 units apart from x = 130, and the name takes the next place, 130 + 3 x 120 =
  // 490, 50 units below the symbol centres.
  EXPECT_EQ(ObserverLegend(kFourColumnLegend),
            "SP1;" + ObserverSymbol(130, 375, 1) + ObserverSymbol(250, 375, 4) +
                ObserverSymbol(370, 375, 7) + "PU490,325;LBDupont\x03;");
  // Fixes one symbol as literal text, because the expectation above is itself built with
  // ObserverSymbol.
  EXPECT_EQ(ObserverSymbol(130, 375, 1), "PU130,375;CI50;");
}

TEST_F(PlotConventions, LegendRowsAndColumns) {
  // Names fill a row before starting the next. Columns are 1800 units apart and rows 150 in the
  // three-column layout, 2600 and 175 in the four-column one. The ninth name thus lands at 325 - 2
  // x 175 = -25, below zero.
  struct Case {
    ObserverLegendLayout layout;
    int observers;
    std::vector<std::pair<long, long>> want;
  };
  // Observers own 2, 1, 3 symbols (then one each): the widest has 3, names start at 490.
  const Case cases[] = {
      {kThreeColumnLegend, 4, {{490, 600}, {2290, 600}, {4090, 600}, {490, 450}}},
      {kFourColumnLegend, 5, {{490, 325}, {3090, 325}, {5690, 325}, {8290, 325}, {490, 150}}},
      {kFourColumnLegend, 9, {{490, 325}, {3090, 325}, {5690, 325}, {8290, 325}, {490, 150},
                              {3090, 150}, {5690, 150}, {8290, 150}, {490, -25}}},
  };
  // Indexed by symbol number; 0 means that nobody owns the symbol.
  const int owner[16] = {0, 1, 1, 2, 3, 3, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.observers);
    // SetUp runs once per test, not per case, so the observers of the previous case must be
    // cleared here.
    ResetRunRecords();
    observerTable.count = static_cast<uint8_t>(c.observers);
    for (int s = 1; s <= 15; ++s)
      if (owner[s] <= c.observers) observerTable.symbolObserver[s] = static_cast<uint8_t>(owner[s]);
    for (int i = 1; i <= c.observers; ++i) observerTable.names[i] = "N" + std::to_string(i);
    EXPECT_EQ(NamePositions(ObserverLegend(c.layout)), c.want);
  }
}

TEST_F(PlotConventions, LegendPensWithColourAndAccentedNames) {
  runOptions.colour = true;
  observerTable.count = 2;
  observerTable.names[1] = "L\x82on";  // CP437 e acute
  observerTable.names[2] = "Zo\x89";
  observerTable.symbolObserver[2] = 1;
  observerTable.symbolObserver[9] = 2;
  // A symbol's pen is its number plus one, wrapped as in PenSelect: symbol 2 gives 3, and symbol 9
  // gives 10 - 7 = 3. Pen 1 returns for each name, and accented letters lose their accents.
  EXPECT_EQ(ObserverLegend(kFourColumnLegend),
            "SP3;" + ObserverSymbol(130, 375, 2) + "SP1;PU250,325;LBLeon\x03;" + "SP3;" +
                ObserverSymbol(2730, 375, 9) + "SP1;PU2850,325;LBZoe\x03;");
}

}  // namespace

namespace {

TEST_F(PlotConventions, NearestCoordinates) {
  struct Case { long double x; int32_t want; };
  // Same rounding and limits as RealCoordinate, but returned as a number; the limit of 2^30 keeps
  // the result within int32_t.
  const Case cases[] = {{2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {1e12L, 1073741824},
                        {-1e12L, -1073741824}, {NAN, 0}, {INFINITY, 1073741824}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    EXPECT_EQ(NearestCoordinate(c.x), c.want);
  }
}

}  // namespace

// Magnitude ticks stay every 0.1 mag for every real light curve; only an absurd range (a
// diverged fit, a magnitude of 999999 in the file) gets coarser ticks instead of millions.
TEST(MagnitudeTicks, StepGrowsOnlyForAbsurdRanges) {
  // The step grows tenfold until at most 1000 ticks remain: 100 mag still gets 0.1, while 100.5
  // mag would need 1005 ticks and gets 1.0.
  struct Case { long double range; long double step; int32_t count; };
  const Case cases[] = {
      {1.4L, 0.1L, 14}, {100.0L, 0.1L, 1000}, {100.5L, 1.0L, 100}, {1.4e6L, 10000.0L, 140}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.range));
    const long double step = MagnitudeTickStep(c.range);
    EXPECT_NEAR(static_cast<double>(step), static_cast<double>(c.step), 1e-9);
    EXPECT_EQ(MagnitudeTickCount(c.range, step), c.count);
  }
  // An infinite range must give no ticks, so that a loop over the count ends.
  EXPECT_EQ(MagnitudeTickCount(INFINITY, MagnitudeTickStep(INFINITY)), 0);
}
