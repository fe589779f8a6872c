// The shared corpus of real files made by other programs (PCX pictures, ALCDEF light curves,
// reference tables of an independent ephemeris). It stands beside the project, not in it; a test
// that reads it starts with SKIP_WITHOUT_CORPUS() so that a checkout without it still passes.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#define SKIP_WITHOUT_CORPUS()                                                   \
  do {                                                                          \
    if (!std::filesystem::exists(CORPUS_DIR))                                   \
      GTEST_SKIP() << "the shared corpus is not at " << CORPUS_DIR;             \
  } while (0)
