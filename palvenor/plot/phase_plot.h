// The phased light-curve plot: the measurements folded with the period over one rotation, the
// model curve with its error bands, the magnitude and phase axes, the legends with the fit
// results, the bisector marks, the observer legend, the remark stamp and the credit label.
//
// Written to the plot file of letter position 1. The bright end of the magnitude axis is at the
// top (y = 7000), the faint end on the bottom edge (y = 1000); phase 0..1 runs from x = 500 to
// x = 10500.
#pragma once

// Writes the whole file. The expiry date of the period (and its "M=" console line) is found
// between the title and the legend.
void WritePhasePlot();
