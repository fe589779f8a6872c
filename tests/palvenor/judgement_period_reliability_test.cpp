// The pieces of the reliability assessment on hand-made inputs: the relations of two periods,
// the distinct alternatives of a minima list with their F-test probabilities, the phase
// coverage, the rule of the code, and the quoting of the results table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "palvenor/catalogue/results_table.h"
#include "palvenor/fit/f_test.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/judgement/period_reliability.h"
#include "palvenor/judgement/reliability_report.h"
#include "palvenor/io/console.h"

namespace {

// A period whose frequency differs from that of `period` by `cycles` per day.
double Shifted(double period, double cycles) { return 1 / (1 / period + cycles); }

TEST(Reliability, RelationsOfTwoPeriods) {
  struct Case {
    double alternative, span;
    PeriodRelation relation;
    double cycles;
    const char* label;
  };
  const double p = 0.3;  // span 10 d: periods within 0.05 cycles per day count as one
  const Case cases[] = {
      {0.15, 10, PeriodRelation::kHalf, 0, "moiti\x82"},
      {0.6, 10, PeriodRelation::kDouble, 0, "double"},
      {0.45, 10, PeriodRelation::kThreeHalves, 0, "3/2"},
      {0.2, 10, PeriodRelation::kTwoThirds, 0, "2/3"},
      {Shifted(p, -1), 10, PeriodRelation::kAlias, 1, "alias d'un jour"},
      {Shifted(p, 1.02), 10, PeriodRelation::kAlias, 1, "alias d'un jour"},
      {Shifted(p, 0.5), 10, PeriodRelation::kAlias, 0.5, "alias d'un jour (2 maxima)"},
      {Shifted(p, 2), 10, PeriodRelation::kAlias, 2, "alias de 2 cycles par jour"},
      {Shifted(p, -1.5), 10, PeriodRelation::kAlias, 1.5, "alias de 3/2 cycles par jour"},
      {Shifted(p / 2, 1), 10, PeriodRelation::kAliasOfHalf, 1, "alias d'un jour de la moiti\x82"},
      {2 * Shifted(p, -1), 10, PeriodRelation::kDoubleOfAlias, 1, "double d'un alias d'un jour"},
      {Shifted(p, 1.2), 10, PeriodRelation::kNone, 0, ""},   // beyond the alias tolerance
      {0.31, 10, PeriodRelation::kNone, 0, ""},
      {Shifted(p, -1), 0.4, PeriodRelation::kNone, 0, ""},  // one night: no daily alias
      {0.155, 0.4, PeriodRelation::kHalf, 0, "moiti\x82"},  // one night: within 5 %
      {0.17, 0.4, PeriodRelation::kNone, 0, ""},
  };
  for (const Case& c : cases) {
    PeriodAlternative a;
    a.period = c.alternative;
    a.relation = RelationOf(p, c.alternative, c.span, a.aliasCycles);
    EXPECT_EQ(a.relation, c.relation) << c.alternative << " " << c.span;
    EXPECT_EQ(a.aliasCycles, c.cycles) << c.alternative;
    EXPECT_EQ(RelationText(a), c.label) << c.alternative;
  }
}

TEST(Reliability, AlternativesAreDistinctMinimaDeepestFirst) {
  ScanOutcome scan;
  scan.ran = true;
  scan.measurements = 300;
  scan.unknowns = 5;
  scan.grid.span = 10;  // distinct: at least 0.05 cycles per day apart
  scan.best = {0.3, 1.0};
  const ScanTrial minima[] = {
      {0.3, 1.0},
      {Shifted(0.3, 0.03), 1.001},     // the best minimum's shoulder: not distinct
      {Shifted(0.3, -1), 1.002},       // the one-day alias
      {Shifted(0.3, -1.02), 1.003},    // too near the alias just taken
      {0.15, 1.2},
      {0.6, 1.3},
      {0.45, 1.4},
      {0.2, 1.5},
      {0.8, 1.6},                      // a sixth: beyond the five
  };
  for (const ScanTrial& m : minima) InsertMinimum(scan.minima, m);
  PeriodAlternative out[kMaxAlternatives];
  ASSERT_EQ(FindAlternatives(scan, 0.30001, out), 5);
  const double expected[] = {Shifted(0.3, -1), 0.15, 0.6, 0.45, 0.2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out[i].period, expected[i]) << i;
    EXPECT_DOUBLE_EQ(out[i].ratio, out[i].scatter / 1.0);
    EXPECT_DOUBLE_EQ(out[i].probability, FUpperTail(out[i].ratio * out[i].ratio, 295, 295));
  }
  EXPECT_GT(out[0].probability, 0.4);  // 0.2 % worse: not excluded
  EXPECT_LT(out[1].probability, 1e-3);  // 20 % worse on 295 degrees of freedom: excluded
  EXPECT_EQ(out[0].relation, PeriodRelation::kAlias);
  EXPECT_EQ(out[3].relation, PeriodRelation::kThreeHalves);

  // A chosen period doubled from the scan's best: the best is the chosen solution, not an
  // alternative, and neither is the doubled period's own minimum.
  ScanOutcome doubled;
  doubled.measurements = 100;
  doubled.unknowns = 4;
  doubled.grid.span = 5;
  doubled.best = {0.25, 1.0};
  InsertMinimum(doubled.minima, {0.25, 1.0});
  InsertMinimum(doubled.minima, {0.5, 1.05});
  InsertMinimum(doubled.minima, {0.9, 1.1});
  ASSERT_EQ(FindAlternatives(doubled, 0.5, out), 1);
  EXPECT_EQ(out[0].period, 0.9);
  // A period typed instead of the scan's: the best is the first alternative, as good as itself.
  ASSERT_EQ(FindAlternatives(doubled, 0.9, out), 2);
  EXPECT_EQ(out[0].period, 0.25);
  EXPECT_DOUBLE_EQ(out[0].probability, 0.5);
  EXPECT_EQ(out[1].period, 0.5);
}

TEST(Reliability, NothingForAnObjectWithoutResult) {
  fitOutcome = FitOutcome{};
  fitOutcome.ran = true;
  scanOutcome.ran = true;
  AssessPeriodReliability();
  EXPECT_FALSE(periodAssessment.assessed);
  EXPECT_EQ(periodAssessment.code, 0);
  EXPECT_EQ(periodAssessment.alternativeCount, 0);
  ConsoleCaptureBegin();
  WriteReliabilityReport();
  EXPECT_EQ(ConsoleCaptureEnd(), "");
  scanOutcome = ScanOutcome{};
  ResetFitRecords();
}

TEST(Reliability, PhaseCoverageOfTheFoldedMeasurements) {
  ObservationStore store;
  CreateObservationStore(store);
  // Twenty measurements over the first half of a rotation of 0.5 d, on two cycles, and one
  // excluded measurement in the other half.
  for (int i = 1; i <= 20; ++i) {
    store.observation[i].time = 100.0125 + (i > 10 ? 0.5 : 0) + 0.025 * ((i - 1) % 10);
  }
  store.observation[21].time = 100.4;
  store.observation[21].flag = 'X';
  store.count = 21;
  const PhaseCoverage c = FoldedCoverage(store, 100, 0.5);
  EXPECT_EQ(c.points, 20);
  EXPECT_DOUBLE_EQ(c.covered, 0.5);
  EXPECT_NEAR(c.largestGap, 0.55, 1e-9);
  const PhaseCoverage none = FoldedCoverage(ObservationStore{}, 100, 0.5);
  EXPECT_EQ(none.points, 0);
  EXPECT_EQ(none.covered, 0);
  EXPECT_EQ(none.largestGap, 1);
  ReleaseObservationStore(store);
}

// A sure assessment: a scanned period of 0.3 d over 5 rotations in all, its half excluded by the
// data and its double by the shape of the curve, one scan alternative far out.
static PeriodAssessment SureAssessment() {
  PeriodAssessment a;
  a.assessed = true;
  a.scanned = true;
  a.period = 0.3;
  a.periodError = 0.0001;
  a.amplitude = 0.3;
  a.noise = 0.02;
  a.rotations = 5;
  a.span = 6;
  a.misfit = 1.05;
  a.coverage.points = 100;
  a.coverage.covered = 1.0;
  a.coverage.largestGap = 0.05;
  a.halfAndDouble.half = {0.15, 3.0, 0.0, 0, 1, OtherPeriodVerdict::kExcludedByData, false, {}, {}};
  a.halfAndDouble.twice = {0.6, 1.0, 0.5, 0.01, 4, OtherPeriodVerdict::kExcludedByShape, false, {}, {}};
  a.alternativeCount = 2;
  a.alternatives[0] = {0.5, 1.1, 1.1, 0.0001};
  a.alternatives[1] = {0.31, 1.01, 1.01, 0.001};
  return a;
}

TEST(Reliability, RuleOfTheCode) {
  struct Case {
    const char* what;
    void (*change)(PeriodAssessment&);
    bool converged;
    int code;
    std::string reason;
  };
  const Case cases[] = {
      {"sure", [](PeriodAssessment&) {}, true, 3,
       "autres p\x82riodes exclues, phase couverte \x85 100 %"},
      {"alternative", [](PeriodAssessment& a) { a.alternatives[1].probability = 0.2; }, true, 2,
       "0.31000000 j non exclue (p=0.200)"},
      {"gap", [](PeriodAssessment& a) { a.coverage.largestGap = 0.25; }, true, 2,
       "lacune de phase de 25 % d'un tour"},
      {"coverage", [](PeriodAssessment& a) { a.coverage.covered = 0.45; }, true, 1,
       "phase couverte \x85 45 % seulement"},
      {"noise", [](PeriodAssessment& a) { a.amplitude = 0.01; }, true, 1,
       "amplitude 0.010 mag sous le bruit 0.020 mag"},
      {"not converged", [](PeriodAssessment&) {}, false, 1,
       "l'ajustement n'a converg\x82 \x85 aucun degr\x82"},
      {"given", [](PeriodAssessment& a) { a.scanned = false; }, true, 0,
       "p\x82riode donn\x82" "e, sans recherche de p\x82riode"},
      {"error above a tenth", [](PeriodAssessment& a) { a.periodError = 0.04; }, true, 1,
       "erreur de la p\x82riode 0.04000000 j au-dessus du dixi\x8Ame de la p\x82riode"},
      {"less than a rotation", [](PeriodAssessment& a) { a.rotations = 0.8; }, true, 1,
       "mesures sur 0.80 tour seulement"},
      {"1.2 rotations", [](PeriodAssessment& a) { a.rotations = 1.2; }, true, 2,
       "mesures sur 1.20 tours seulement"},
      {"one night", [](PeriodAssessment& a) { a.rotations = 1.8; a.span = 0.3; }, true, 2,
       "une seule nuit de 1.80 tours"},
      // The scatter still falls at the edge of the range: the period may lie beyond it.
      {"best at the edge of the range", [](PeriodAssessment& a) { a.bestAtEdge = true; a.edgePeriod = 3; }, true, 1,
       "meilleure p\x82riode de la recherche au bord de l'intervalle (3.00000000 j)"},
      // The edge lower than the deepest minimum inside, which the scan took: it may lie beyond.
      {"edge lower than the minimum taken", [](PeriodAssessment& a) { a.edgeLower = true; a.edgePeriod = 0.25; }, true, 2,
       "bord de l'intervalle plus bas (0.25000000 j), la p\x82riode peut \x88tre au-del\x85"},
      // A minimum within 1 % of the period (a cycle more or less over a long span) is the same
      // answer, however close its scatter.
      {"same answer within 1 %",
       [](PeriodAssessment& a) { a.alternatives[1] = {0.3015, 1.0, 1.0, 0.49, PeriodRelation::kSame}; }, true, 3,
       "autres p\x82riodes exclues, phase couverte \x85 100 %"},
      {"misfit", [](PeriodAssessment& a) { a.misfit = 3.0; }, true, 2,
       "mod\x8Ale mal ajust\x82: r\x82sidus 3.00 fois leur dispersion d'une mesure \x85 la suivante"},
      {"double better",
       [](PeriodAssessment& a) {
         a.halfAndDouble.twice.verdict = OtherPeriodVerdict::kBetter;
         a.halfAndDouble.twice.probability = 0.002;
       },
       true, 2, "le double 0.60000000 j pr\x82" "dit mieux (p=0.002)"},
      {"double open", [](PeriodAssessment& a) { a.halfAndDouble.twice.verdict = OtherPeriodVerdict::kOpen; },
       true, 2, "0.60000000 j (double) non exclue (p=0.500)"},
      {"half open",
       [](PeriodAssessment& a) {
         a.halfAndDouble.half.verdict = OtherPeriodVerdict::kOpen;
         a.halfAndDouble.half.probability = 0.3;
       },
       true, 2, "0.15000000 j (moiti\x82) non exclue (p=0.300)"},
      {"scan's half left to its test",
       [](PeriodAssessment& a) {
         a.alternatives[0] = {0.15, 1.0, 1.0, 0.5, PeriodRelation::kHalf};
       },
       true, 3, "autres p\x82riodes exclues, phase couverte \x85 100 %"},
      {"degree moved the period", [](PeriodAssessment& a) { a.degreeMovedPeriod = true; }, true, 2,
       "p\x82riode chang\x82" "e par le degr\x82 de recherche"},
  };
  for (const Case& c : cases) {
    PeriodAssessment a = SureAssessment();
    c.change(a);
    DecideReliability(a, c.converged);
    EXPECT_EQ(a.code, c.code) << c.what;
    EXPECT_EQ(a.reason, c.reason) << c.what;
  }
}

TEST(ResultsTable, FieldsAreQuotedWhereRfc4180AsksForIt) {
  struct Case {
    const char* text;
    const char* field;
  };
  const Case cases[] = {
      {"433 Eros", "433 Eros"},
      {"", ""},
      {"Eros, Amor", "\"Eros, Amor\""},
      {"dit \"Eros\"", "\"dit \"\"Eros\"\"\""},
      {"deux\r\nlignes", "\"deux\r\nlignes\""},
      {"C\xC3\xA9r\xC3\xA8s", "C\xC3\xA9r\xC3\xA8s"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

// A text that a spreadsheet would read as a formula starts with an apostrophe, then is quoted
// as any other.
TEST(ResultsTable, FormulasAreWrittenAsText) {
  struct Case {
    const char* text;
    const char* field;
  };
  const Case cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "\"'\r=1\""},
      {"=A1,B1", "\"'=A1,B1\""},
      {"1=1", "1=1"},
      {"Eros-Amor", "Eros-Amor"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

}  // namespace

// The best trial at the first or the last trial of the grid is at the edge of the range.
TEST(Reliability, BestAtTheEdgeOfTheRange) {
  ScanGrid grid;
  ASSERT_TRUE(MakeScanGrid(0.02, 3.0, 10, 5, grid));
  EXPECT_TRUE(BestAtRangeEdge(grid, TrialPeriod(grid, grid.steps)));
  EXPECT_TRUE(BestAtRangeEdge(grid, TrialPeriod(grid, 0)));
  EXPECT_FALSE(BestAtRangeEdge(grid, TrialPeriod(grid, grid.steps - 1)));
  EXPECT_FALSE(BestAtRangeEdge(grid, TrialPeriod(grid, 1)));
  EXPECT_FALSE(BestAtRangeEdge(ScanGrid{}, 3.0));
}
