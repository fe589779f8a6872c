// examples/draw_pictures.sh on plots that hold strokes far outside their page (the band of a
// model curve whose errors ran away): each is drawn as the same plot cut at the box around its
// page, as a pen plotter cuts it, in about the time of any plot; a plot that cannot be drawn is
// named and the status says so.
#include <gtest/gtest.h>

#include "test_files.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

bool HaveDrawingTools() {
  std::string output;
  return RunCommand("command -v hp2xx && command -v rsvg-convert && command -v parallel", output) == 0;
}

const std::string kHeader = "IN;PA;CS1;VS20;SP1;PT0.001;LT;SI0.3,0.6;";
// The frame of the plotting area, the title, a circle and a stroke, all inside the page.
const std::string kFrame = "PU500,1000;PD10500,1000,10500,7000,500,7000,500,1000;PU700,7200;LB(1) Essai\x03;";
const std::string kInside = "PU3000,3000;CI50;PU1000,1500;PD2000,2500;";

void WritePlot(const fs::path& dir, const std::string& body) {
  fs::create_directories(dir);
  std::ofstream(dir / "r000001b.hpg", std::ios::binary) << kHeader << kFrame << body << kInside << "LT;";
}

}  // namespace

TEST(DrawPictures, StrokesFarOutsideThePageAreCutAtItsBox) {
  if (!HaveDrawingTools()) GTEST_SKIP() << "hp2xx, rsvg-convert or GNU parallel is missing (tools/install-dependencies)";
  const fs::path dir = ScratchDirectory("palvenor_draw_pictures_");
  // A dashed line a billion units long upwards, a solid one far to the left, a stroke, a label
  // and a circle wholly outside: the plot as the plotter draws it ends the lines at the box
  // (1000 units beyond the page of 11000 units each way) and leaves the rest out.
  WritePlot(dir / "far", "LT3,1.5;PU5000,4000;PD5000,1073741000;LT;PU6000,3000;PD-900000000,3000;"
                         "PU20000,20000;PD30000,30000;PU-50000,4000;LBloin\x03;PU90000,90000;CI50;");
  WritePlot(dir / "cut", "LT3,1.5;PU5000,4000;PD5000,12000;LT;PU6000,3000;PD-1000,3000;");
  for (const char* folder : {"far", "cut"}) {
    SCOPED_TRACE(folder);
    std::string output;
    EXPECT_EQ(RunCommand("timeout 300 bash " SOURCE_DIR "/examples/draw_pictures.sh " + (dir / folder).string(),
                         output),
              0)
        << output;
    EXPECT_EQ(output, "");
  }
  // The plot file itself stays as the program wrote it.
  EXPECT_NE(ReadFileBytes(dir / "far/r000001b.hpg").find("1073741000"), std::string::npos);
  for (const char* picture : {"r000001b.svg", "r000001b.png", "p000001b.png"}) {
    SCOPED_TRACE(picture);
    const std::string far = ReadFileBytes(dir / "far" / picture);
    ASSERT_FALSE(far.empty());
    EXPECT_TRUE(far == ReadFileBytes(dir / "cut" / picture));
  }
  if (!HasFailure()) fs::remove_all(dir);
}

TEST(DrawPictures, APlotThatCannotBeDrawnIsNamed) {
  if (!HaveDrawingTools()) GTEST_SKIP() << "hp2xx, rsvg-convert or GNU parallel is missing (tools/install-dependencies)";
  const fs::path dir = ScratchDirectory("palvenor_draw_pictures_");
  WritePlot(dir, "");
  fs::create_directory(dir / "r000002a.hpg");  // not a file: hp2xx cannot read it
  std::string output;
  EXPECT_EQ(RunCommand("bash " SOURCE_DIR "/examples/draw_pictures.sh " + dir.string(), output), 1);
  EXPECT_NE(output.find("r000002a.hpg: not drawn"), std::string::npos) << output;
  EXPECT_EQ(output.find("r000001b"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(dir / "r000001b.png"));
  if (!HasFailure()) fs::remove_all(dir);
}
