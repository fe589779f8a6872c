// The built palvenor on a small observation file (tests/palvenor/plot/eros.obs: one object with
// a PER line, two packets, two observers, a bisector level and a remark), run with /AUTO in a
// temporary directory: the stub plot and the phase, polar and harmonic plots compared byte for
// byte with golden files, every plot file read by hp2xx, the order in which the seven plot
// files are written, and a catalogue batch (/INIT /AUTO /HTML /CONV, then /FINI) that leaves
// every output file of the program: the plots, the catalogue page and its nine category files,
// and the two conversion scripts.
//
// How the golden files were checked: plot_e2e_stub.hpg is the header followed by
// "PU100,100;SI0.4,0.6;LBPas d'analyse", ETX, ";SP;" and CR LF (82 bytes). The three plots were
// read instruction by instruction against the console report of the same run: the legend of
// plot_e2e_phase.hpg shows E=2000-01-01.50000, M=2000-08-21 (0.2193214^2 / (6 x 0.00003445) =
// 232.7 days after JD 2451545.0, dated by the nearest 0h: day 234 of 2000), T=0.21932140
// (0.00003445), f=0.959, and the coefficients a1= 0.0474 (0.0023), b1=-0.0183 (0.0023),
// a2= 0.2010 (0.0023), b2= 0.0966 (0.0023), c1= 11.4957 (0.0020), c2=  0.1009 (0.0034), as the
// fit display prints them; the range 11.2 .. 11.8 gives 7 magnitude ticks 1000 units apart;
// the 40 measurements are drawn with symbols 1, 3 (observer 1) and 2 (observer 2), each with its
// error bar; the arrows mark 11.55 at y = 3500 (11.8 - 11.55 = 0.25 mag x 10000); the legend
// shows "Jean Dupont" at 370,325 and "Zoe Martin" at 2970,325 and the stamp stands at 9760.
// plot_e2e_polar.hpg and plot_e2e_harmonic.hpg follow the same structure as the fixture files
// checked in plot_polar_plot_test.cpp and plot_harmonic_plot_test.cpp; their title lines
// (amplitudes, "Rayon: 0.5000mag", f=0.959) were compared with the fitted coefficients.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plot_test_support.h"

namespace {

using plot_test::ExpectGolden;
using plot_test::ExpectHpglParses;
using plot_test::ReadFileBytes;

struct PlotEndToEnd : ::testing::Test {
  plot_test::TemporaryDirectory dir{"plot_end_to_end"};
  // Every plot file a test leaves must be readable HP-GL.
  void TearDown() override { plot_test::ExpectEveryPlotParses(); }
  void SetUp() override {
    std::filesystem::copy_file(
        std::filesystem::path(SOURCE_DIR) / "tests" / "palvenor" / "plot" / "eros.obs",
        "palvenor.obs");
  }
  std::string Run(const std::string& arguments) {
    const std::string command = "'" PROGRAM_PATH "' " + arguments + " </dev/null 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
    return output;
  }
};

TEST_F(PlotEndToEnd, GoldenPlotsOfAnAutomaticRunWithAPeriod) {
  const std::string console = Run("eros /AUTO");
  EXPECT_NE(console.find("v=2000-01-01.50641\xC2\xB1" "0.00018\n"), std::string::npos) << console;
  EXPECT_NE(console.find("M=2000-08-21\n"), std::string::npos) << console;
  ExpectGolden("plot_e2e_stub.hpg", ReadFileBytes("rerosz.hpg"));
  ExpectGolden("plot_e2e_phase.hpg", ReadFileBytes("rerosa.hpg"));
  ExpectGolden("plot_e2e_polar.hpg", ReadFileBytes("rerosb.hpg"));
  ExpectGolden("plot_e2e_harmonic.hpg", ReadFileBytes("rerosc.hpg"));
  for (const char* name : {"rerosa.hpg", "rerosb.hpg", "rerosc.hpg", "rerosd.hpg", "rerosx.hpg",
                           "rerosy.hpg", "rerosz.hpg"}) {
    SCOPED_TRACE(name);
    ExpectHpglParses(name);
  }
}

TEST_F(PlotEndToEnd, PlotFilesAreWrittenInTheirFixedOrder) {
  Run("eros /AUTO /HTML");
  // Letter positions 7 (stub), 1, 4, 5, 6, then the catalogue row, then 2 and 3.
  const std::vector<std::string> order = {"rerosz.hpg", "rerosa.hpg", "rerosd.hpg", "rerosx.hpg",
                                          "rerosy.hpg", "rerosb.hpg", "rerosc.hpg"};
  std::vector<std::filesystem::file_time_type> times;
  for (const std::string& name : order) {
    ASSERT_TRUE(std::filesystem::exists(name)) << name;
    times.push_back(std::filesystem::last_write_time(name));
  }
  for (std::size_t i = 1; i < times.size(); ++i)
    EXPECT_LT(times[i - 1], times[i]) << order[i - 1] << " before " << order[i];
  ASSERT_TRUE(std::filesystem::exists("palvenor.htm"));
  const auto row = std::filesystem::last_write_time("palvenor.htm");
  EXPECT_LT(times[4], row);
  EXPECT_LT(row, times[5]);
}

TEST_F(PlotEndToEnd, CatalogueBatchWritesEveryOutputFile) {
  Run("eros /INIT /AUTO /HTML /CONV");
  Run("/FINI /HTML /CONV");
  std::vector<std::string> files = {"rerosa.hpg", "rerosb.hpg", "rerosc.hpg", "rerosd.hpg",
                                    "rerosx.hpg", "rerosy.hpg", "rerosz.hpg", "palvenor.htm",
                                    "palvenor.wcm", "palvenor.cnv"};
  for (int i = 0; i <= 8; ++i) files.push_back("palvenor.ht" + std::to_string(i));
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(name));
    if (name.rfind("palvenor.ht", 0) != 0 || name == "palvenor.htm") {
      EXPECT_GT(std::filesystem::file_size(name), 0u);
    }
    if (name.size() > 4 && name.substr(name.size() - 4) == ".hpg") ExpectHpglParses(name);
  }
  // The scripts name the pictures of the object's plots.
  EXPECT_NE(ReadFileBytes("palvenor.wcm").find("rerosa.hpg"), std::string::npos);
  EXPECT_NE(ReadFileBytes("palvenor.htm").find("433 Eros"), std::string::npos);
}

TEST_F(PlotEndToEnd, TextsOffAndColourRunsGiveValidFiles) {
  for (const char* arguments : {"eros /AUTO /TEXT", "eros /AUTO /COUL /INCE /CAJU"}) {
    SCOPED_TRACE(arguments);
    Run(arguments);
    for (const char* name : {"rerosa.hpg", "rerosb.hpg", "rerosc.hpg"}) ExpectHpglParses(name);
  }
  const std::string phase = ReadFileBytes("rerosa.hpg");
  EXPECT_NE(phase.find("SP2;"), std::string::npos);       // colour: observer 1 with pen 2
  EXPECT_EQ(phase.find("LT3,1.5;"), std::string::npos);   // no model curve
}

}  // namespace
