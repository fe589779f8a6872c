// The end-of-analysis output: after the fit, the model curve is analysed and the result files
// of the object are written in a fixed order.
//
//   1. the analysis of the model curve ("v=" console line) and the assessment of the period
//   2. the phased light-curve plot (letter position 1; "M=" console line)
//   3. the three time lines (letter positions 4, 5, 6)
//   4. the object's catalogue row, with /HTML
//   5. the polar brightness plot (letter position 2)
//   6. the harmonic coefficient plot (letter position 3)
//
// Each file is created, written and closed before the next one is opened.
#pragma once

// Runs the whole sequence once; reads the run-wide records that the fit and the preparation
// left.
void WriteAnalysisOutput();

// The pictures of every plot file this run wrote (/SVG, /PNG, /PDF; plot_pictures.h), drawn
// once the object's plots are closed: nothing when no picture is asked for.
void DrawRunPictures();
