// Constants of the light-curve fit and of the period scan, with the precision they are used in.
#pragma once

inline constexpr long double kTwoPi = 6.283185307179586476925286766559L;  // radians; 80-bit
inline constexpr double kConvergenceStep = 1e-8;   // largest damped step of a converged iteration
inline constexpr double kDampingFactor = 0.5;      // share of the linearised correction applied
inline constexpr int kConvergedRunCounter = -15;   // counter set by the first converged iteration
inline constexpr int kMaxStopCounter = 128;        // non-converged iterations that end the fit
// Iterations in all after which the fit ends whatever the counter says: a fit whose steps hover
// at the threshold (a converged run broken again and again) would otherwise never end. A normal
// fit ends after some tens of iterations.
inline constexpr int kMaxFitIterations = 512;
inline constexpr int kEscapeKey = 27;
