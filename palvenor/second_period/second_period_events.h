// The fold of the residuals at a trial period, night by night in fine phase bins, and the gain
// of a model of mutual events on it: two dips an orbit, half a turn apart, each a box of a few
// per cent of the turn, each night's depth predicted by the other nights.
//
// A binary's events take 5 to 10 % of its orbit: two such dips hold in two parameters what 24
// free bins spread over 24, so their gain stands much higher above what the shuffles of the
// nights reach. The model has its night offsets free (a night's zero point cannot fake a dip)
// and its depths fainter only, as mutual events are.
#pragma once

#include <vector>

#include "palvenor/second_period/second_period.h"

inline constexpr int kFineBins = 4 * kPhaseBins;  // bins of the fold (a bin = a fourth of a phase bin)
// Widths of the boxes (fine bins): a box of about 0.57 of a cosine dip's full width takes most
// of its signal for its noise; 3 and 5 fine bins fit dips of 5 to 10 % of a turn.
inline constexpr int kEventWidths[] = {3, 5};

// Sums of weight and weighted residual of each night in each fine bin (night n, bin b at
// n * kFineBins + b), and each night's whole weight.
struct PhaseFold {
  int nights = 0;
  std::vector<double> w, s;
  std::vector<double> nightWeight;
};

// Folds `points` (nights grouped, night means removed) at `frequency` from `epoch`; keeps the
// night weights of `fold` when their count matches.
void FoldPhases(const std::vector<ResidualPoint>& points, double epoch, double frequency, PhaseFold& fold);

// The best pair of dips on a fold: where the first box starts (fine bin), its width, the depths
// from all the nights (mag, fainter positive), and the nights whose depth predicted by the other
// nights takes chi-square away.
struct EventsFit {
  double gain = 0;  // sum over the nights of the signed root of each night's predicted gain
  int start = 0;
  int width = 0;
  double depth[2] = {};
  int nightsPredicted = 0;
};

// The gain of the best pair of dips on `fold`, and the fit when `fit` is given.
double EventsGain(const PhaseFold& fold, EventsFit* fit = nullptr);
