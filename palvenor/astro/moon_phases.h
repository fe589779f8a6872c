// Phases of the Moon and the reduction of an angle to one turn.
//
// Times are Julian days, UT unless a name says dynamical time. The principal phases come from
// the classical mean-phase method with its periodic corrections (Meeus), evaluated in radians;
// the search compares in dynamical time and returns the phase in UT.
// Depends on the calendar, the trigonometry and the time scales of this folder.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::size_t kMoonPhaseNameMax = 61;

// Names of the principal phases, by phase index 0..3.
inline constexpr const char* kMoonPhaseNames[4] = {
    "Nouvelle lune", "Premier quartier de lune", "Pleine lune", "Dernier quartier de lune"};
inline constexpr const char* kFullMoonName = "Pleine lune";

// One principal phase of the Moon.
struct MoonPhase {
  double julianDay = 0;  // instant of the phase (Julian day, UT)
  std::string name;      // one of kMoonPhaseNames (61)
};

// The first principal phase whose dynamical-time instant is at or after jd.
//   jd      Julian day (UT), compared as it stands with the dynamical instants
//   result  (out) the phase's Julian day in UT and its name
void NextMoonPhase(double jd, MoonPhase& result);

// x (radians) reduced into [0, 2 pi): the remainder by 2 pi toward zero, plus 2 pi when negative.
double ReduceAngle(double x);
