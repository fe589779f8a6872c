// The search for a second period in what the first curve leaves: the orbit of a binary
// asteroid (two short dips of mutual events an orbit), or a second rotation.
//
// The residuals of the first fit (magnitude less the first curve, packet zero points already
// removed) are grouped into nights (one packet, no gap of more than kSecondNightGap); each night's
// weighted mean is taken away, so that errors of a night's zero point cannot make a long period.
// At each trial period of the range (evenly spaced in frequency) the residuals are folded into
// kPhaseBins bins, at two offsets half a bin apart, and each night is predicted by the bin
// means of the other nights: the gain of the trial adds up, over the nights, the root of the
// weighted chi-square each night's prediction takes away (when it takes some). The bins hold a
// smooth curve and dips of a few per cent of a turn alike, which a Fourier series of low degree
// does not; what lies within one night alone gains nothing.
//
// Beside the bins, each trial is judged by a pair of dips half a turn apart
// (second_period_events.h), which holds a binary's mutual events in two depths.
//
// How sure: residuals of real single objects are not white (drifts within a night, correlated
// noise, a first curve that changes with the aspect), so each model's best gain is judged
// against the same residuals with each night moved in time by a random whole number of days
// (within the time span) rounded to a whole number of first periods: what lies within a night,
// the time of night the nights were measured at (their daily aliases) and the first period's
// phase stay; only a phase kept from night to night at the trial period is lost. A model's p is
// the share of those shuffles (with the data itself) whose best gain reaches the data's. The
// checks that need no shuffle come first: the model's curve, taken from the other nights, must
// predict at least two nights better than nothing (the bins: all the nights together too), and
// its amplitude must reach kSecondFloor; a model that fails them is not shuffled. The dips are
// named when their p <= kSecondLevel, else the bins' curve on the same terms.
//
// Periods in days, magnitudes in mag, times Julian days. Depends on the fit records only for
// the solve of its Fourier curve (least_squares.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr double kSecondMinDefault = 8.0 / 24;  // lower end of the orbit range (days)
inline constexpr double kSecondMaxDefault = 5.0;       // upper end of the orbit range (days)
inline constexpr double kSecondNightGap = 0.25;        // days between two nights at least
inline constexpr int kPhaseBins = 24;                  // bins of a turn of the trial period
inline constexpr double kSecondLevel = 0.005;          // p at or below which a period is named
inline constexpr int kMaxShuffles = 199;               // shuffles of the nights at most
inline constexpr double kLongestSpan = 60;             // days of the span that set the grid step
inline constexpr int kMaxTrials = 6000;                // trials of the grid at most
inline constexpr int kSecondFourierDegree = 2;         // degree of the smooth second curve
// Differential photometry reproduces at best about 0.01 mag from night to night: a second curve
// of less cannot be told from the errors of the nights' zero points and is not named.
inline constexpr double kSecondFloor = 0.01;           // mag
inline constexpr const char* kSecondFloorText = "0.01";

// One residual of the first fit.
struct ResidualPoint {
  double time = 0;      // Julian day
  double residual = 0;  // magnitude less the first curve (mag)
  double weight = 0;    // weight of the measurement in the fit
  int packet = 0;       // packet 1..15
  int night = 0;        // night 0.. (set by GroupNights)
};

// The range of the search and the first period it is judged against.
struct SecondSearch {
  double tMin = kSecondMinDefault;  // days
  double tMax = kSecondMaxDefault;  // days
  double firstPeriod = 0;           // days, > 0
  int shuffles = kMaxShuffles;
};

enum class SecondKind { kNone, kFourier, kEvents };

// What the search found. `searched` false: too few nights or measurements (`why` says so).
struct SecondPeriodResult {
  bool searched = false;
  bool named = false;         // a second period is named
  std::string why;            // French: why nothing was searched or named (CP437)
  double period = 0;          // best trial, refined (days)
  double p = 1;               // share of shuffles with a best gain at least the data's
  int shufflesRun = 0;
  double gain = 0;            // chi-square taken away by the bins at the period
  int nights = 0;             // nights with measurements
  int nightsPredicted = 0;    // nights predicted better than nothing from the other nights
  double heldOutGain = 0;     // chi-square taken away in all the nights predicted that way
  SecondKind kind = SecondKind::kNone;
  double amplitude = 0;       // peak to peak of the Fourier curve, or depth of the deepest event (mag)
  double binMeans[kPhaseBins] = {};  // the second curve at the period, bin 0 from phase `offset`
  double offset = 0;          // start of bin 0 (fraction of a turn)
  double epoch = 0;           // time of phase 0 (Julian day)
};

// Nights: a new night for a new packet or after a gap of more than kSecondNightGap; points of one
// packet on one night share a night. Sets each point's `night`, returns the count of nights, and
// in `separate` the count of times of night apart (packets of one night counted once).
int GroupNights(std::vector<ResidualPoint>& points, int* separate = nullptr);

// Takes each night's weighted mean out of its residuals.
void RemoveNightMeans(std::vector<ResidualPoint>& points, int nights);

// The gain of the trial frequency (cycles a day) at the better of the two offsets, and which.
double BinnedGain(const std::vector<ResidualPoint>& points, double frequency, int* offset = nullptr);

// The whole search on `points` (their nights grouped and means removed here).
SecondPeriodResult SearchSecondPeriod(std::vector<ResidualPoint> points, const SecondSearch& search);

// The second curve at time t: the bin mean of its phase (mag).
double SecondCurveAt(const SecondPeriodResult& result, double time);

// The kind and amplitude of a named period's curve, from the points of the search (night means
// removed) and the bin means of `result`.
void DescribeSecondCurve(const std::vector<ResidualPoint>& points, SecondPeriodResult& result);

// "events" shape: the bin means stay near their bright level and go faint in a few bins: the
// median of the bins lies in the bright third of their range.
bool LooksLikeEvents(const double* values, int count);
