// The fixed sequence of the end-of-analysis output.
#include "palvenor/plot/end_of_analysis.h"

#include "palvenor/astro/time_scales.h"
#include "palvenor/plot/curve_analysis.h"
#include "palvenor/plot/harmonic_plot.h"
#include "palvenor/plot/phase_plot.h"
#include "palvenor/plot/polar_plot.h"
#include "palvenor/plot/time_line_plots.h"
#include "palvenor/run/records.h"

void WriteAnalysisOutput() {
  AnalyseModelCurve();
  WritePhasePlot();
  WriteTimeLines(CurrentJulianDay());
  // The catalogue row of the object, with /HTML.
  WritePolarPlot();
  WriteHarmonicPlot();
}
