// The pictures of a plot file, written by palvenor itself: the picture r<stem><letter>.svg or
// .png that the catalogue links, the thumbnail p<stem><letter>.png that it shows, and the PDF
// r<stem><letter>.pdf for publication, each drawn from the plot's HP-GL (drawing.h) beside the
// plot file.
//
// Each picture is written whole or not at all (WriteWholeFile): a picture that cannot be
// written is named on the console and the run's status becomes 2, as for any other output.
#pragma once

#include <string>

// Which pictures a plot gets (RunOptions: /SVG, /PNG, /PDF).
struct PictureKinds {
  bool svg = false;
  bool png = false;
  bool pdf = false;
};

// True when some picture is asked for.
bool AnyPicture(const PictureKinds& kinds);

// The names of the pictures of the plot file `plotName` ("dir/r433a.hpg"): the picture with
// `extension` (".svg", ".png", ".pdf"), and the thumbnail ("dir/p433a.png").
std::string PictureName(const std::string& plotName, const std::string& extension);
std::string ThumbnailName(const std::string& plotName);

// Draws the pictures `kinds` of the plot file `plotName`, and the thumbnail with the SVG or
// PNG picture. False when the plot file cannot be read or a picture not written (said).
bool DrawPlotPictures(const std::string& plotName, const PictureKinds& kinds);
