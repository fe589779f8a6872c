// The search for a second period on residuals made here: the nights, the shape of events, a
// binary's orbit named, and single objects whose residuals are not white (drifts within a night,
// zero points of their own, noise) left without one; the SEP keyword.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "palvenor/second_period/second_period.h"
#include "palvenor/second_period/second_period_events.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"
#include "synthetic_reports.h"
#include "keyword_reading.h"

namespace {

TEST(SecondPeriodNights, ANewPacketOrAGapStartsANight) {
  struct Case {
    std::vector<std::pair<double, int>> points;  // time, packet
    int nights;
    int separate;  // times of night apart
  };
  const Case cases[] = {
      {{{0.0, 1}, {0.1, 1}, {0.2, 1}}, 1, 1},
      {{{0.0, 1}, {0.1, 1}, {1.0, 1}}, 2, 2},             // a gap of a day
      {{{0.0, 1}, {0.1, 2}, {0.2, 1}}, 2, 1},             // two packets the same night
      {{{1.0, 1}, {0.0, 1}, {1.1, 1}, {0.1, 1}}, 2, 2},   // not in time order
  };
  for (const Case& c : cases) {
    std::vector<ResidualPoint> points;
    for (const auto& [time, packet] : c.points) points.push_back({time, 0, 1, packet, 0});
    int separate = 0;
    EXPECT_EQ(GroupNights(points, &separate), c.nights);
    EXPECT_EQ(separate, c.separate);
  }
}

TEST(SecondPeriodShape, DipsAreEventsASineIsNot) {
  double dips[24] = {}, sine[24], flat[24] = {};
  dips[3] = 0.1;
  dips[4] = 0.05;
  dips[15] = 0.08;
  for (int b = 0; b < 24; ++b) sine[b] = 0.05 * std::cos(2 * M_PI * b / 24);
  EXPECT_TRUE(LooksLikeEvents(dips, 24));
  EXPECT_FALSE(LooksLikeEvents(sine, 24));
  EXPECT_FALSE(LooksLikeEvents(flat, 24));
}

// Residuals of ten nights of seven hours over three weeks, noise `sigma`: with `depth`, two
// dips an orbit of 26 hours lasting 8 % of it; with `drift`, each night drifts along a line
// (of either sign, no mean) and has a zero point of its own.
std::vector<ResidualPoint> Residuals(double depth, double drift, double sigma, uint64_t seed) {
  Noise noise{seed};
  const double orbit = 26.0 / 24;
  const int days[] = {0, 2, 3, 5, 8, 9, 12, 14, 17, 20};
  std::vector<ResidualPoint> points;
  int packet = 0;
  for (int day : days) {
    ++packet;
    const double offset = 0.2 * (noise.Uniform() - 0.5);
    const double slope = drift * (noise.Uniform() < 0.5 ? -1 : 1);
    for (double t = day + 0.3; t < day + 0.3 + 7.0 / 24; t += 6.0 / 1440) {
      double r = offset + sigma * noise.Normal() + slope * ((t - day - 0.3) * 24 / 7 - 0.5);
      for (double centre : {0.0, 0.5}) {
        double x = std::fmod(t / orbit - centre + 10.5, 1.0) - 0.5;
        if (std::fabs(x) < 0.04) r += depth * 0.5 * (1 + std::cos(2 * M_PI * x / 0.08));
      }
      points.push_back({2460000 + t, r, 1 / (sigma * sigma), packet, 0});
    }
  }
  return points;
}

// Two dips of 0.1 mag half a turn apart (phases 0.20 and 0.70 at one cycle a day), on a zero
// point of each night's own: the nights listed cover a whole turn and see them, the others
// cover phases 0.3 to 0.6 only. The pair of boxes finds the dips where two nights or more see
// one, with their depth; a dip seen by one night alone, or no dip, gains nothing.
TEST(SecondPeriodEvents, DipsSeenInTwoNightsGainWhereTheyAreADipInOneDoesNot) {
  struct Case {
    std::vector<int> dipped;  // nights that see the dips
    bool gains;
  };
  const Case cases[] = {{{0, 1, 2}, true}, {{0, 2}, true}, {{1}, false}, {{}, false}};
  for (const Case& c : cases) {
    std::vector<ResidualPoint> points;
    for (int night = 0; night < 4; ++night) {
      const bool dipped = std::find(c.dipped.begin(), c.dipped.end(), night) != c.dipped.end();
      for (int k = 0; k < 48; ++k) {
        const double phase = dipped ? (k + 0.5) / 48 : 0.3 + 0.3 * (k + 0.5) / 48;
        double r = 0.3 * night;
        if (dipped && (std::fabs(phase - 0.2) < 0.03 || std::fabs(phase - 0.7) < 0.03)) r += 0.1;
        points.push_back({2 * night + phase, r, 1, night + 1, night});
      }
    }
    RemoveNightMeans(points, 4);
    PhaseFold fold;
    FoldPhases(points, 0, 1, fold);
    EventsFit fit;
    const double gain = EventsGain(fold, &fit);
    SCOPED_TRACE(testing::Message() << c.dipped.size() << " nights dipped");
    if (c.gains) {
      EXPECT_GT(gain, 0);
      EXPECT_GE(fit.nightsPredicted, 2);
      const double middle = (fit.start + fit.width / 2.0) / kFineBins;
      EXPECT_NEAR(middle, 0.2, 0.02);
      EXPECT_NEAR(std::max(fit.depth[0], fit.depth[1]), 0.1, 0.02);
    } else {
      EXPECT_LE(gain, 0);
    }
  }
}

TEST(SecondPeriodSearch, TheOrbitOfABinaryIsNamedWithItsEvents) {
  SecondSearch search;
  search.firstPeriod = 3.1 / 24;
  const SecondPeriodResult r = SearchSecondPeriod(Residuals(0.1, 0, 0.01, 7), search);
  ASSERT_TRUE(r.named) << r.why << " p=" << r.p;
  const double orbit = 26.0 / 24;
  const bool orbitOrHalf = std::fabs(r.period - orbit) < 0.01 * orbit ||
                           std::fabs(r.period - orbit / 2) < 0.01 * orbit / 2;
  EXPECT_TRUE(orbitOrHalf) << r.period;
  EXPECT_EQ(r.kind, SecondKind::kEvents);
  EXPECT_NEAR(r.amplitude, 0.1, 0.04);
  EXPECT_LE(r.p, kSecondLevel);
  EXPECT_GE(r.nightsPredicted, 2);
}

// Drifts within the nights and zero points of their own look like long periods to a search
// that does not hold the nights apart; none is named, whatever the noise drawn.
TEST(SecondPeriodSearch, DriftsAndZeroPointsOfSingleObjectsNameNothing) {
  SecondSearch search;
  search.firstPeriod = 3.1 / 24;
  int named = 0;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const SecondPeriodResult r = SearchSecondPeriod(Residuals(0, 0.04, 0.01, seed), search);
    EXPECT_TRUE(r.searched);
    named += r.named;
    if (r.named) ADD_FAILURE() << "seed " << seed << " named " << r.period << " p=" << r.p;
  }
  EXPECT_EQ(named, 0);
}

// Residuals of a thousandth of a magnitude hold no curve of 0.01 mag: nothing is named, and no
// shuffle is run to say so.
TEST(SecondPeriodSearch, ResidualsBelowTheFloorNeedNoShuffle) {
  SecondSearch search;
  search.firstPeriod = 3.1 / 24;
  const SecondPeriodResult r = SearchSecondPeriod(Residuals(0, 0, 0.001, 4), search);
  EXPECT_TRUE(r.searched);
  EXPECT_FALSE(r.named);
  EXPECT_EQ(r.shufflesRun, 0);
  EXPECT_FALSE(r.why.empty());
}

// One night is not searched, even in two packets (two observers).
TEST(SecondPeriodSearch, OneNightIsNotSearched) {
  std::vector<ResidualPoint> points = Residuals(0.1, 0, 0.01, 3);
  points.resize(60);  // the first night only
  for (size_t i = 0; i < points.size(); ++i) points[i].packet = 1 + static_cast<int>(i % 2);
  SecondSearch search;
  search.firstPeriod = 0.13;
  const SecondPeriodResult r = SearchSecondPeriod(points, search);
  EXPECT_FALSE(r.searched);
  EXPECT_FALSE(r.why.empty());
}

TEST(SecondPeriodKeyword, SepSwitchesTheSearchAndMayGiveItsRange) {
  struct Case {
    const char* lines;
    bool on;
    double low, high;
  };
  const Case cases[] = {
      {"NOM Un\nNOM Deux\nSEP\n", true, 0, 0},
      {"NOM Un\nNOM Deux\nSEP\nSEP\n", false, 0, 0},
      {"NOM Un\nNOM Deux\nSEP 0.25 3\n", true, 0.25, 3},
      {"NOM Un\nNOM Deux\nSEP 3 0.25\n", true, 0, 0},  // not a range: the orbit range
      {"NOM Un\nSEP\nNOM Deux\n", false, 0, 0},        // another object's line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ReadSecondObject(c.lines);
    EXPECT_EQ(objectInfo.secondPeriod, c.on);
    EXPECT_DOUBLE_EQ(objectInfo.secondMin, c.low);
    EXPECT_DOUBLE_EQ(objectInfo.secondMax, c.high);
    ReleaseObservationStore(observationStore);
  }
}

}  // namespace
