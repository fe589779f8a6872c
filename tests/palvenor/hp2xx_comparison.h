// The reading of tests/palvenor/compare_with_hp2xx.py's lines ("plot apart ink", or "plot
// nothing-drawn" for a plot of a label alone): every plot drawn by palvenor lies within 128 grey
// levels of hp2xx's drawing of the same strokes around it, with its ink within 5 % of hp2xx's.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

// Checks every plot of the script's output; returns how many plots it names.
inline int ExpectTheStrokesOfHp2xx(const std::string& output) {
  std::istringstream lines(output);
  std::string plot, apart;
  int compared = 0;
  while (lines >> plot >> apart) {
    SCOPED_TRACE(plot);
    ++compared;
    if (apart == "nothing-drawn") continue;  // the page "Pas d'analyse": a label alone
    double ink = 0;
    if (!(lines >> ink)) {
      ADD_FAILURE() << "no ink for " << plot << ":\n" << output;
      break;
    }
    EXPECT_LE(std::atoi(apart.c_str()), 128);
    EXPECT_NEAR(ink, 1.0, 0.05);
  }
  return compared;
}
