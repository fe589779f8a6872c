// The pictures of a drawing made with Cairo: the PNG picture, the PNG thumbnail and the PDF, and
// the frame that places a drawing on a picture.
//
// A picture shows the box of everything drawn (DrawingExtent) with kPictureMargin to spare on
// each side, at the largest scale that keeps its proportions within the picture's size. Its
// nominal size is that box fitted into 200 x 150 mm (the PDF's page; the PNG picture is 5 pixels
// a millimetre of it, 1000 x 750 at most); the pens are 0.2 mm wide on it. Labels are set in
// DejaVu Sans, their capitals as high as the plot's character height, squeezed along their line
// where the font's letters are wider than the plot's character cells, never widened.
// A monochrome drawing gives 8-bit grey PNG files of kPngGreyLevels levels, a drawing with
// colour pens RGB ones.
#pragma once

#include <string>
#include <vector>

#include "palvenor/plot/drawing.h"

inline constexpr double kPictureMargin = 80;       // plotter units (2 mm of the plotter)
inline constexpr double kNominalWidthMm = 200, kNominalHeightMm = 150;
inline constexpr double kPenWidthMm = 0.2;          // on the nominal size
inline constexpr int kPictureWidth = 1000, kPictureHeight = 750;  // PNG picture, at most
inline constexpr int kThumbnailWidth = 212, kThumbnailHeight = 160;  // twice the page's 106 x 80
inline constexpr double kThumbnailPenPixels = 1.0;
inline constexpr int kPngGreyLevels = 8;
// The font's capital height over its size (DejaVu Sans: 1493 of 2048 units).
inline constexpr double kCapitalHeight = 0.729;
inline constexpr const char* kLabelFont = "DejaVu Sans";

// Where a drawing stands on a picture: device x = offsetX + (x - left) * scale, device y =
// offsetY + (top - y) * scale, for plotter units x, y.
struct PictureFrame {
  double left = 0, top = 0;  // plotter units
  double scale = 1;          // device units per plotter unit
  double offsetX = 0, offsetY = 0;
  double width = 0, height = 0;  // the picture (device units)
};

// The box the pictures of `drawing` show: its extent with the margin; 0..11000 each way when
// nothing is drawn.
DrawingBox PictureBox(const Drawing& drawing);
// Millimetres of the nominal size per plotter unit.
double NominalMillimetresPerUnit(const DrawingBox& box);
// The frame of `box` fitted into width x height; with `fill` the picture is the fitted box
// itself (its sides rounded to whole device units), otherwise width x height with the box
// centred in it.
PictureFrame FitPicture(const DrawingBox& box, double width, double height, bool fill);

// For each item of the drawing, the factor (at most 1) by which its label is squeezed along its
// line; 1 for the other items.
std::vector<double> LabelSqueezes(const Drawing& drawing);

// The PNG picture (`thumbnail` false) or thumbnail of the drawing as the bytes of a PNG file;
// empty when Cairo fails.
std::string PngPicture(const Drawing& drawing, bool thumbnail);
// The PDF of the drawing, one page of its nominal size; empty when Cairo fails.
std::string PdfPicture(const Drawing& drawing);
