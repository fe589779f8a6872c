// The fixed sequence of the end-of-analysis output.
#include "palvenor/run/end_of_analysis.h"

#include "palvenor/astro/time_scales.h"
#include "palvenor/catalogue/catalogue_files.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/judgement/period_reliability.h"
#include "palvenor/plot/harmonic_plot.h"
#include "palvenor/plot/phase_plot.h"
#include "palvenor/plot/plot_pictures.h"
#include "palvenor/plot/polar_plot.h"
#include "palvenor/plot/time_line_plots.h"
#include "palvenor/io/files.h"
#include "palvenor/records/records.h"

// Turns a finished fit into the object's output files, then into pictures. The steps of
// WriteAnalysisOutput pass nothing to one another directly; they work on the run-wide records.
void WriteAnalysisOutput() {
  AnalyseModelCurve();
  AssessPeriodReliability();
  WritePhasePlot();
  WriteTimeLines(CurrentJulianDay());
  if (runOptions.html) WriteCatalogueRow();
  WritePolarPlot();
  WriteHarmonicPlot();
}

void DrawRunPictures() {
  const PictureKinds kinds{runOptions.svgPictures, runOptions.pngPictures, runOptions.pdfPictures};
  if (!AnyPicture(kinds)) return;
  for (const std::string& name : CreatedOutputNames()) {
    // The list of created files holds other outputs too, so the ending picks out the plots. The
    // length test comes first because size() - 4 would wrap around on a shorter name.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".hpg") == 0) DrawPlotPictures(name, kinds);
  }
}
