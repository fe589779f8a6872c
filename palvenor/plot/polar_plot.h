// The polar brightness plot: the light curve around a centre, the rotation angle running
// counter-clockwise from the right and the distance from the centre the brightness as a flux
// ratio (raised to the object's flux exponent). The model with its two error bands as closed
// curves, the mean circle, the measurements with radial error bars, the amplitudes, the
// observer legend, the remark stamp and the credit label.
//
// Written to the plot file of letter position 2. The picture fills a square of side 5800 around
// (3400, 3900); the mean magnitude lies on the circle of radius R0 = 2900 x FluxRatio (A3), so
// that the brightest model sample lies at radius 2900.
#pragma once

// Writes the whole file.
void WritePolarPlot();
