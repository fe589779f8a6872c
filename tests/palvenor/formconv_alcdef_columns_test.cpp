// The column check of the ALCDEF import: a block written JD|AIRMASS|MAG|MAGERR under the heading
// JD|MAG|MAGERR|AIRMASS is read in its own order, and said; real magnitudes between 1 and 5 are
// never taken for an airmass. The blocks are made here: the airmass of a site and an object at
// given hour angles, light curves with their noise.
#include <gtest/gtest.h>

#include "corpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "formconv_scratch.h"
#include "palvenor/astro/text.h"
#include "palvenor/formconv/alcdef_columns.h"
#include "palvenor/formconv/alcdef_import.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// sec z of an object at declination `declination` seen from latitude `latitude` (degrees) at
// the hour angle `hourAngle` (radians).
double Airmass(double latitude, double declination, double hourAngle) {
  return 1 / (std::sin(latitude * kDegree) * std::sin(declination * kDegree) +
              std::cos(latitude * kDegree) * std::cos(declination * kDegree) * std::cos(hourAngle));
}

// The hour angle (radians) `days` after the hour angle `start` (hours).
double HourAngle(double start, double days) {
  return start * std::numbers::pi / 12 + 2 * std::numbers::pi * days / kSiderealDay;
}

std::string Fixed(double value, int decimals) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// One block of measurements every 4 minutes from Julian day 2452000.6 on: the time, then the
// three columns that `columns` gives for the line's index and time.
template <typename Columns>
std::vector<std::vector<std::string>> BlockLines(int count, Columns columns) {
  std::vector<std::vector<std::string>> lines;
  for (int k = 0; k < count; ++k) {
    const double days = k * 4.0 / 1440;
    std::vector<std::string> fields = {Fixed(2452000.6 + days, 5)};
    for (const std::string& field : columns(k, days)) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

// A double-peaked light curve of period `period` (days) and amplitude `amplitude` about
// `mean`, with Gaussian noise `noise` (mag).
double LightCurve(Random& random, double days, double mean, double amplitude, double period,
                  double noise) {
  const double phase = 2 * std::numbers::pi * days / period;
  return mean + amplitude / 2 * std::cos(2 * phase) + amplitude / 8 * std::cos(phase + 1) +
         noise * random.Normal();
}

struct OrderCase {
  const char* what;
  std::vector<std::vector<std::string>> lines;
  AlcdefColumnOrder order;
};

std::vector<OrderCase> OrderCases() {
  Random random;
  // Kitt Peak's latitude, an object at -5 degrees, from 3 h east of the meridian: sec z from
  // 1.74 down to 1.30 at the transit and up again.
  const auto airmass = [](double days) { return Airmass(32, -5, HourAngle(-3, days)); };
  const auto magnitudes = [&random](double days) {
    return LightCurve(random, days, 0.35, 0.3, 0.25, 0.008);
  };
  std::vector<OrderCase> cases;
  cases.push_back({"JD|AIRMASS|MAG|ERR: the second column is sec z to 3 decimals",
                   BlockLines(90, [&](int, double days) {
                     return std::vector<std::string>{Fixed(airmass(days), 3),
                                                     Fixed(magnitudes(days), 3), "0.006"};
                   }),
                   AlcdefColumnOrder::kAirmassSecond});
  cases.push_back({"the same with trailing zeros dropped, as a file writes 1.47 for 1.470",
                   BlockLines(90, [&](int, double days) {
                     std::string x = Fixed(airmass(days), 3);
                     while (x.back() == '0') x.pop_back();
                     return std::vector<std::string>{x, Fixed(magnitudes(days), 3), "0.006"};
                   }),
                   AlcdefColumnOrder::kAirmassSecond});
  cases.push_back({"six lines, 20 minutes of a rising object",
                   BlockLines(6, [&](int, double days) {
                     return std::vector<std::string>{Fixed(airmass(days), 3), "0.412", "0.006"};
                   }),
                   AlcdefColumnOrder::kAirmassSecond});
  cases.push_back({"five lines are too few to tell",
                   BlockLines(5, [&](int, double days) {
                     return std::vector<std::string>{Fixed(airmass(days), 3), "0.412", "0.006"};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  cases.push_back({"the fourth column is 0, no error: as written",
                   BlockLines(90, [&](int, double days) {
                     return std::vector<std::string>{Fixed(airmass(days), 3),
                                                     Fixed(magnitudes(days), 3), "0"};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  cases.push_back({"an error of 0.6 in the fourth column is no error",
                   BlockLines(90, [&](int k, double days) {
                     return std::vector<std::string>{Fixed(airmass(days), 3),
                                                     Fixed(magnitudes(days), 3),
                                                     k == 40 ? "0.6" : "0.006"};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  cases.push_back({"a line without its fourth field",
                   BlockLines(90, [&](int k, double days) {
                     if (k == 40) return std::vector<std::string>{Fixed(airmass(days), 3), "0.4"};
                     return std::vector<std::string>{Fixed(airmass(days), 3),
                                                     Fixed(magnitudes(days), 3), "0.006"};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  cases.push_back({"an airmass written with 2 decimals cannot be told from a light curve",
                   BlockLines(90, [&](int, double days) {
                     return std::vector<std::string>{Fixed(airmass(days), 2),
                                                     Fixed(magnitudes(days), 3), "0.006"};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  cases.push_back({"setting towards the horizon, beyond sec z 5",
                   BlockLines(60, [&](int, double days) {
                     return std::vector<std::string>{
                         Fixed(Airmass(32, -5, HourAngle(1.5, days)), 3), "0.412", "0.006"};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  // A constant is the airmass of an object at the pole, and no curve to recognise.
  cases.push_back({"a second column that stays at 1.500",
                   BlockLines(30, [&](int k, double) {
                     return std::vector<std::string>{k % 2 ? "1.500" : "1.5", "0.412", "0.006"};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  // 1/X = -0.5 + 1.5 cos(H): the form of an airmass, from 1.35 to 3.2, but no latitude and
  // declination give an amplitude of 1.5.
  cases.push_back({"a curve of the airmass's form that no sky gives",
                   BlockLines(20, [&](int, double days) {
                     const double h = 0.6 + 2 * std::numbers::pi * days / kSiderealDay;
                     return std::vector<std::string>{Fixed(1 / (-0.5 + 1.5 * std::cos(h)), 3),
                                                     "0.412", "0.006"};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  // The negative cases: differential magnitudes between 1 and 4 where the airmass would be.
  cases.push_back({"JD|MAG|ERR|AIRMASS with magnitudes 1.6 to 2.4: as written",
                   BlockLines(90, [&](int, double days) {
                     return std::vector<std::string>{
                         Fixed(LightCurve(random, days, 2.0, 0.8, 0.25, 0.004), 3), "0.004",
                         Fixed(airmass(days), 3)};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  cases.push_back({"the same magnitudes with errors in the fourth column: only the shape tells",
                   BlockLines(90, [&](int, double days) {
                     return std::vector<std::string>{
                         Fixed(LightCurve(random, days, 2.0, 0.8, 0.25, 0.004), 3), "0.004",
                         "0.004"};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  cases.push_back({"a slow rotator's smooth arc of 0.3 mag over 6 hours, noise 0.003 mag",
                   BlockLines(90, [&](int, double days) {
                     return std::vector<std::string>{
                         Fixed(LightCurve(random, days + 0.3, 1.7, 0.3, 2.5, 0.003), 3), "0.003",
                         "0.003"};
                   }),
                   AlcdefColumnOrder::kAsWritten});
  return cases;
}

TEST(AlcdefColumns, BlockOrderToldByTheData) {
  for (const OrderCase& c : OrderCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BlockColumnOrder(c.lines), c.order);
  }
}

// An exact airmass is fitted exactly, with the sky's A + R and R.
TEST(AlcdefColumns, AirmassCurveFitGivesTheSky) {
  std::vector<double> times, airmass;
  for (int k = 0; k < 40; ++k) {
    times.push_back(2452000.6 + k * 0.005);
    airmass.push_back(Airmass(50, 20, HourAngle(-2, k * 0.005)));
  }
  const AirmassCurveFit fit = FitAirmassCurve(times, airmass);
  ASSERT_TRUE(fit.fitted);
  EXPECT_LT(fit.scatter, 1e-9);
  EXPECT_NEAR(fit.transitCosine, std::cos(30 * kDegree), 1e-9);  // zenith distance 50 - 20
  EXPECT_NEAR(fit.amplitude, std::cos(50 * kDegree) * std::cos(20 * kDegree), 1e-9);
  EXPECT_FALSE(FitAirmassCurve({1, 2, 3}, {1.1, 1.2, 1.3}).fitted);
}

// The ALCDEF text of one block of (433) Eros from site 695 with `lines` as its data lines.
std::string AlcdefBlock(const std::vector<std::vector<std::string>>& lines) {
  std::string text =
      "STARTMETADATA\nOBJECTNUMBER=433\nOBJECTNAME=Eros\nOBSERVERS=Warner\nMPCCODE=695\n"
      "DIFFERMAGS=TRUE\nCOMPNAME1=A\nLTCAPP=NONE\nDELIMITER=PIPE\nENDMETADATA\n";
  for (const std::vector<std::string>& fields : lines) {
    text += "DATA=";
    for (std::size_t k = 0; k < fields.size(); ++k) text += (k > 0 ? "|" : "") + fields[k];
    text += "\n";
  }
  return text + "ENDDATA\n";
}

struct Converted {
  std::string console;
  std::vector<Observation> measurements;  // read back by the observation reader
};

Converted Convert(const std::string& input) {
  const std::filesystem::path dir = MakeScratchDirectory();
  WriteWholeFile(dir / "in.txt", input);
  Converted result;
  ConsoleCaptureBegin();
  EXPECT_EQ(ImportAlcdef((dir / "in.txt").string(), (dir / "out.obs").string()),
            AlcdefOutcome::kConverted);
  result.console = ConsoleCaptureEnd();
  const std::string output = ReadWholeFile(dir / "out.obs");
  std::filesystem::remove_all(dir);
  ResetRunRecords();
  CreateObservationStore(observationStore);
  runOptions.selectedNumber = 1;
  ConsoleCaptureBegin();
  ReadObservationText(output);
  ConsoleCaptureEnd();
  for (int k = 1; k <= observationStore.count; ++k) {
    result.measurements.push_back(observationStore.observation[static_cast<std::size_t>(k)]);
  }
  ReleaseObservationStore(observationStore);
  return result;
}

// A night written JD|AIRMASS|MAG|ERR, then the next night written as the heading says with
// magnitudes between 1.6 and 2.4: the first is read in its own order and named on the console,
// the second as written.
TEST(AlcdefColumns, ImportReadsAndSaysTheOrderOfEachBlock) {
  Random random;
  std::vector<double> magnitudes;
  const auto reordered = BlockLines(30, [&](int, double days) {
    magnitudes.push_back(std::round(LightCurve(random, days, 0.35, 0.3, 0.25, 0.008) * 1000) / 1000);
    return std::vector<std::string>{Fixed(Airmass(32, -5, HourAngle(-3, days)), 3),
                                    Fixed(magnitudes.back(), 3), "0.006"};
  });
  auto asWritten = BlockLines(30, [&](int, double days) {
    magnitudes.push_back(std::round(LightCurve(random, days, 2.0, 0.8, 0.25, 0.004) * 1000) / 1000);
    return std::vector<std::string>{Fixed(magnitudes.back(), 3), "0.004",
                                    Fixed(Airmass(32, -5, HourAngle(-3, days)), 3)};
  });
  for (auto& fields : asWritten) fields[0] = Fixed(std::stod(fields[0]) + 1, 5);  // a day later

  const Converted converted = Convert(AlcdefBlock(reordered) + AlcdefBlock(asWritten));
  EXPECT_EQ(converted.console,
            "-> (433) Eros - 000433\n"
            "Rien d'omis; 2 sessions, 60 mesures; erreurs + 0.010 mag en quadrature\n"
            "Bloc lu JD|AIRMASS|MAG|ERR, sa 2e colonne suivant la masse d'air: "
            "2001-04-01.10 (30 mesures)\n");
  ASSERT_EQ(converted.measurements.size(), magnitudes.size());
  for (std::size_t k = 0; k < magnitudes.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(converted.measurements[k].magnitude, magnitudes[k], 1e-4);
    EXPECT_NEAR(converted.measurements[k].sigma, k < 30 ? 0.012 : 0.011, 1e-6);
  }
}

// Two reordered blocks of one object are named in one line, in the plural.
TEST(AlcdefColumns, ReorderedBlocksAreNamedTogether) {
  const auto night = [](double start) {
    auto lines = BlockLines(10, [](int, double days) {
      return std::vector<std::string>{Fixed(Airmass(32, -5, HourAngle(-3, days)), 3), "0.412",
                                      "0.006"};
    });
    for (auto& fields : lines) fields[0] = Fixed(std::stod(fields[0]) + start, 5);
    return lines;
  };
  const Converted converted = Convert(AlcdefBlock(night(0)) + AlcdefBlock(night(2)));
  EXPECT_NE(converted.console.find("Blocs lus JD|AIRMASS|MAG|ERR, leur 2e colonne suivant la "
                                   "masse d'air: 2001-04-01.10 (10 mesures), 2001-04-03.10 (10 "
                                   "mesures)\n"),
            std::string::npos)
      << converted.console;
  ASSERT_EQ(converted.measurements.size(), 20u);
  for (const Observation& m : converted.measurements) EXPECT_NEAR(m.magnitude, 0.412, 1e-4);
}

// The data lines of each block of an ALCDEF file, split into trimmed fields.
std::vector<std::vector<std::vector<std::string>>> FileBlocks(const std::string& text) {
  std::vector<std::vector<std::vector<std::string>>> blocks;
  bool open = false;
  char delimiter = '|';
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("STARTMETADATA", 0) == 0 || line.rfind("ENDDATA", 0) == 0) {
      open = false;
      if (line[0] == 'S') delimiter = '|';
    } else if (line == "DELIMITER=TAB") {
      delimiter = '\t';
    } else if (line.rfind("DATA=", 0) == 0) {
      if (!open) blocks.emplace_back();
      open = true;
      std::vector<std::string> fields;
      std::size_t from = 5;
      while (true) {
        const std::size_t to = line.find(delimiter, from);
        std::string field = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
        field.erase(0, field.find_first_not_of(" \t"));
        field.erase(field.find_last_not_of(" \t") + 1);
        fields.push_back(field);
        if (to == std::string::npos) break;
        from = to + 1;
      }
      blocks.back().push_back(fields);
    }
  }
  return blocks;
}

// Every block of every real ALCDEF file of the corpus: its magnitudes (in the columns its own
// order gives), moved by whole magnitudes to lie about 2 and written where the airmass of a
// reordered block stands, with an error in the fourth column, are never taken for an airmass.
// Real light curves carry their noise: none follows sec z to 0.001. The reordered blocks found
// are printed for the record.
TEST(AlcdefColumnsCorpus, RealMagnitudesAreNeverTakenForAnAirmass) {
  SKIP_WITHOUT_CORPUS();
  int blocks = 0;
  for (const char* folder : {"alcdef", "alcdef-archive"}) {
    const std::filesystem::path corpus = std::filesystem::path(CORPUS_DIR) / folder;
    if (!std::filesystem::exists(corpus)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      if (entry.path().extension() != ".txt") continue;
      SCOPED_TRACE(entry.path().filename().string());
      int reordered = 0;
      for (const auto& lines : FileBlocks(ReadWholeFile(entry.path()))) {
        const bool airmassSecond = BlockColumnOrder(lines) == AlcdefColumnOrder::kAirmassSecond;
        reordered += airmassSecond ? 1 : 0;
        const std::size_t column = airmassSecond ? 2 : 1;
        std::vector<std::vector<std::string>> moved;
        std::vector<double> values;
        for (const auto& fields : lines) {
          long double value = 0;
          if (fields.size() <= column || !ReadNumberText(fields[column], false, value)) continue;
          values.push_back(static_cast<double>(value));
          moved.push_back({fields[0], fields[column], fields[column], "0.010"});
        }
        if (values.size() < static_cast<std::size_t>(kAirmassLeastLines)) continue;
        std::vector<double> sorted = values;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double shift = 2 - std::round(sorted[sorted.size() / 2]);
        for (std::size_t k = 0; k < moved.size(); ++k) {
          const std::string& text = moved[k][1];
          const std::size_t point = text.find('.');
          const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
          moved[k][1] = Fixed(values[k] + shift, decimals);
        }
        ++blocks;
        EXPECT_EQ(BlockColumnOrder(moved), AlcdefColumnOrder::kAsWritten) << "block at " << lines[0][0];
      }
      if (reordered > 0) {
        std::printf("%s: %d blocks read JD|AIRMASS|MAG|ERR\n", entry.path().filename().string().c_str(),
                    reordered);
      }
    }
  }
  EXPECT_GE(blocks, 1);
}

}  // namespace
