// The pictures palvenor draws of plot files (/DESSIN=, and examples/draw_pictures.sh which
// calls it): plots that hold strokes far outside their page (the band of a model curve whose
// errors ran away) are drawn as the same plot cut at the box around their page; a plot that
// cannot be drawn is named; a picture that cannot be written (a full disk, a name taken by a
// folder) is named, the status is 2 and nothing cut or partial is left; the PDF opens in a
// PDF reader.
#include <gtest/gtest.h>

#include "test_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kHeader = "IN;PA;CS1;VS20;SP1;PT0.001;LT;SI0.3,0.6;";
// The frame of the plotting area, the title, a circle and a stroke, all inside the page.
const std::string kFrame = "PU500,1000;PD10500,1000,10500,7000,500,7000,500,1000;PU700,7200;LB(1) Essai\x03;";
const std::string kInside = "PU3000,3000;CI50;PU1000,1500;PD2000,2500;";

void WritePlot(const fs::path& dir, const std::string& body) {
  fs::create_directories(dir);
  std::ofstream(dir / "r000001b.hpg", std::ios::binary) << kHeader << kFrame << body << kInside << "LT;";
}

std::string DrawPictures(const fs::path& dir, int& status) {
  std::string output;
  status = RunCommand("PALVENOR=" PROGRAM_PATH " timeout 300 bash " SOURCE_DIR "/examples/draw_pictures.sh " +
                          dir.string(), output);
  return output;
}

// The files of a folder whose name ends in `end`.
int CountEndingIn(const fs::path& dir, const std::string& end) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    n += name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  }
  return n;
}

}  // namespace

TEST(DrawPictures, StrokesFarOutsideThePageAreCutAtItsBox) {
  const fs::path dir = ScratchDirectory("palvenor_draw_pictures_");
  // A dashed line a billion units long upwards, a solid one far to the left, a stroke, a label
  // and a circle wholly outside: the plot as the plotter draws it ends the lines at the box
  // (1000 units beyond the page of 11000 units each way) and leaves the rest out.
  WritePlot(dir / "far", "LT3,1.5;PU5000,4000;PD5000,1073741000;LT;PU6000,3000;PD-900000000,3000;"
                         "PU20000,20000;PD30000,30000;PU-50000,4000;LBloin\x03;PU90000,90000;CI50;");
  WritePlot(dir / "cut", "LT3,1.5;PU5000,4000;PD5000,12000;LT;PU6000,3000;PD-1000,3000;");
  for (const char* folder : {"far", "cut"}) {
    SCOPED_TRACE(folder);
    int status = -1;
    const std::string output = DrawPictures(dir / folder, status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Drawing the pictures of 1 plots"), std::string::npos) << output;
    EXPECT_EQ(output.find("not drawn"), std::string::npos) << output;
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
  const fs::path dir = ScratchDirectory("palvenor_draw_pictures_");
  WritePlot(dir, "");
  fs::create_directory(dir / "r000002a.hpg");  // not a file: nothing to read
  int status = -1;
  const std::string output = DrawPictures(dir, status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("r000002a.hpg: not drawn"), std::string::npos) << output;
  EXPECT_EQ(output.find("r000001b"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(dir / "r000001b.png"));
  if (!HasFailure()) fs::remove_all(dir);
}

// A picture that cannot be written is named on the console and the status is 2, as for every
// output; the others are written. A disk that fills up (a limit on the size of the files the
// run writes, whose signal is ignored, so that a write fails as on a full disk) leaves each
// picture whole or missing, and no part file; a picture whose name a folder holds is not
// written either.
TEST(DrawPictures, APictureThatCannotBeWrittenIsNamedAndLeavesNothingCut) {
  const fs::path dir = ScratchDirectory("palvenor_draw_pictures_");
  // A plot with a dense curve: a picture of some size.
  std::string curve = "PU500,4000;PD";
  for (int k = 0; k <= 400; ++k) curve += (k ? "," : "") + std::to_string(500 + 25 * k) + "," + std::to_string(k % 2 ? 6000 : 2000);
  curve += ";";
  WritePlot(dir / "whole", curve);
  WritePlot(dir / "full", curve);
  std::string output;
  const std::string draw = "'" PROGRAM_PATH "' /SVG /PNG /PDF /DESSIN=r000001b.hpg";
  ASSERT_EQ(RunCommand("cd " + (dir / "whole").string() + " && " + draw, output), 0) << output;
  EXPECT_EQ(output, "");
  // A limit in blocks of 1024 bytes (bash's) that the thumbnail and the SVG fit in, the PNG picture and
  // the PDF not.
  const uintmax_t limit =
      std::max(fs::file_size(dir / "whole/p000001b.png"), fs::file_size(dir / "whole/r000001b.svg")) / 1024 + 1;
  ASSERT_GT(fs::file_size(dir / "whole/r000001b.png"), limit * 1024);
  ASSERT_GT(fs::file_size(dir / "whole/r000001b.pdf"), limit * 1024);
  EXPECT_EQ(RunCommand("cd " + (dir / "full").string() + " && bash -c \"trap '' XFSZ; ulimit -f " +
                           std::to_string(limit) + "; " + draw + "\"", output), 2);
  EXPECT_NE(output.find("Impossible d'\xC3\xA9" "crire le fichier r000001b.png"), std::string::npos) << output;
  EXPECT_NE(output.find("Impossible d'\xC3\xA9" "crire le fichier r000001b.pdf"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(dir / "full/r000001b.png"));
  EXPECT_FALSE(fs::exists(dir / "full/r000001b.pdf"));
  EXPECT_TRUE(ReadFileBytes(dir / "full/r000001b.svg") == ReadFileBytes(dir / "whole/r000001b.svg"));
  EXPECT_TRUE(ReadFileBytes(dir / "full/p000001b.png") == ReadFileBytes(dir / "whole/p000001b.png"));
  EXPECT_EQ(CountEndingIn(dir / "full", ".part"), 0);
  // The picture's name is a folder's.
  fs::remove(dir / "full/r000001b.svg");
  fs::create_directory(dir / "full/r000001b.svg");
  EXPECT_EQ(RunCommand("cd " + (dir / "full").string() + " && " + draw, output), 2);
  EXPECT_NE(output.find("Impossible d'\xC3\xA9" "crire le fichier r000001b.svg"), std::string::npos) << output;
  EXPECT_TRUE(ReadFileBytes(dir / "full/r000001b.png") == ReadFileBytes(dir / "whole/r000001b.png"));
  EXPECT_EQ(CountEndingIn(dir / "full", ".part"), 0);
  // A plot file that is not there.
  EXPECT_EQ(RunCommand("cd " + (dir / "full").string() + " && '" PROGRAM_PATH "' /PNG /DESSIN=r9.hpg", output), 2);
  EXPECT_NE(output.find("Fichier de graphique introuvable ou vide: r9.hpg"), std::string::npos) << output;
  if (!HasFailure()) fs::remove_all(dir);
}

// The PDF of a plot is one page of 200 mm wide (the plot's nominal size) that a PDF reader
// opens (poppler's pdfinfo).
TEST(DrawPictures, ThePdfOfAPlotOpensInAPdfReader) {
  std::string output;
  if (RunCommand("command -v pdfinfo", output) != 0) GTEST_SKIP() << "pdfinfo is missing (poppler-utils)";
  const fs::path dir = ScratchDirectory("palvenor_draw_pictures_");
  WritePlot(dir, "");
  ASSERT_EQ(RunCommand("cd " + dir.string() + " && '" PROGRAM_PATH "' /PDF /DESSIN=r000001b.hpg", output), 0)
      << output;
  EXPECT_FALSE(fs::exists(dir / "r000001b.png")) << "/PDF alone draws the PDF alone";
  ASSERT_EQ(RunCommand("pdfinfo " + (dir / "r000001b.pdf").string(), output), 0) << output;
  EXPECT_NE(output.find("Pages:           1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Page size:       566.9"), std::string::npos) << output;
  if (!HasFailure()) fs::remove_all(dir);
}
