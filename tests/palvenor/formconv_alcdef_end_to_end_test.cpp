// /ALCDEF= and /AUTO on a synthetic ALCDEF file as published files come: a double-peaked
// object whose two halves look alike, 40 blocks of their own magnitude systems in no time
// order, 3000 points, a point repeated where one block of a night ends and the next begins, and
// tiny blocks of three points. The built palvenor converts the file and analyses it; the period
// must come out within 0.05 % of the truth. The distance in formal errors is printed. Then one
// night of short blocks from two sites: each site's blocks are joined into one session, and
// the period comes out within 0.5 %.
#include <gtest/gtest.h>

#include "formconv_scratch.h"
#include "test_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPeriod = 0.2817;  // days
constexpr double kEpoch = 2455000.5;
constexpr double kCadence = 0.0015;  // days between points of a block
constexpr double kSigma = 0.01;      // mag, the noise and the stated errors

// Harmonics 1..4 of the curve (cosine, sine): mostly the second and fourth, so that half the
// period fits nearly as well; the small first and third make the halves differ a little.
constexpr double kCurve[4][2] = {{0.015, -0.010}, {0.22, 0.09}, {0.008, 0.012}, {0.045, -0.02}};

double Curve(double t) {
  const double phi = (t - kEpoch) * 2 * M_PI / kPeriod;
  double v = 0;
  for (int h = 0; h < 4; ++h) v += kCurve[h][0] * std::cos((h + 1) * phi) + kCurve[h][1] * std::sin((h + 1) * phi);
  return v;
}

struct SyntheticBlock {
  double first = 0;   // Julian day of its first point
  int count = 0;
  double offset = 0;  // its magnitude system (mag)
  bool differential = false;
};

std::string BlockText(const SyntheticBlock& b, int number, Random& random) {
  char line[160];
  std::string text = "STARTMETADATA\nREVISEDDATA=FALSE\nOBJECTNUMBER=90417\nOBJECTNAME=Synthese\n";
  text += "OBSERVERS=" + std::string(number % 3 == 0 ? "A. Lambert" : "C. Morel") + "\n";
  text += "LTCAPP=AVG\nDELIMITER=PIPE\n";
  // Differential blocks give the magnitudes less the adjustment, which the import adds back.
  const double adjust = b.differential ? 11.0 + 0.1 * number : 0;
  std::snprintf(line, sizeof line, "DIFFERMAGS=%s\nMAGADJUST=%.3f\nENDMETADATA\n",
                b.differential ? "TRUE" : "FALSE", adjust);
  text += line;
  for (int k = 0; k < b.count; ++k) {
    const double t = b.first + k * kCadence;
    const double m = 14.0 + b.offset + Curve(t) + kSigma * random.Normal() - adjust;
    std::snprintf(line, sizeof line, "DATA=%.6f|%+.3f|%.3f|1.234\n", t, m, kSigma);
    text += line;
  }
  return text + "ENDDATA\n";
}

// 15 nights over 25 days, each with two blocks (79 and 119 points, the second starting at the
// last point of the first), and 10 blocks of three points within the nights; the blocks are
// written odd ones first, even ones backwards.
std::string SyntheticFile() {
  Random random;
  std::vector<SyntheticBlock> blocks;
  for (int night = 0; night < 15; ++night) {
    const double start = 2454995.6 + std::round(night * 25.0 / 14) + 0.05 * random.Uniform();
    const bool longFirst = night % 2 == 0;
    SyntheticBlock a{start, longFirst ? 119 : 79, -3 + 12 * random.Uniform(), night % 4 == 1};
    SyntheticBlock b{start + (a.count - 1) * kCadence, longFirst ? 79 : 119,
                     -3 + 12 * random.Uniform(), night % 4 == 2};
    blocks.push_back(a);
    blocks.push_back(b);
  }
  for (int k = 0; k < 10; ++k) {
    const SyntheticBlock& host = blocks[static_cast<std::size_t>(3 * k)];
    blocks.push_back({host.first + 0.03 + 0.5 * kCadence, 3, -3 + 12 * random.Uniform(), k % 2 == 0});
  }
  std::string text;
  for (std::size_t k = 1; k < blocks.size(); k += 2) text += BlockText(blocks[k], static_cast<int>(k), random);
  for (std::size_t k = blocks.size() - (blocks.size() % 2 == 0 ? 2 : 1);; k -= 2) {
    text += BlockText(blocks[k], static_cast<int>(k), random);
    if (k < 2) break;
  }
  return text;
}

int CountOf(const std::string& text, const std::string& piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(AlcdefEndToEnd, DoublePeakedObjectInFortySessionsGetsItsPeriod) {
  const std::filesystem::path dir = ScratchDirectory("palvenor_alcdef_e2e_");
  const std::string file = SyntheticFile();
  ASSERT_EQ(CountOf(file, "STARTMETADATA"), 40);
  ASSERT_EQ(CountOf(file, "\nDATA="), 3000);
  std::ofstream(dir / "synthese.txt", std::ios::binary) << file;
  std::string out;
  const std::string command = "cd '" + dir.string() + "' && '" PROGRAM_PATH
                              "' /ALCDEF=synthese.txt,synthese.obs && '" PROGRAM_PATH
                              "' /FICH=synthese.obs 1 /AUTO < /dev/null";
  ASSERT_EQ(RunCommand(command, out), 0);
  // 15 repeated points, the tiny blocks and the 15 smaller sessions left out, the rest
  // combined.
  EXPECT_NE(out.find("Omis: 15 mesures r\xC3\xA9p\xC3\xA9t\xC3\xA9" "es, 10 sessions trop courtes "
                     "(30 mesures), 15 sessions au-del\xC3\xA0 de 15 ("),
            std::string::npos)
      << out.substr(0, 400);
  EXPECT_NE(out.find("group\xC3\xA9" "es par 3 en "), std::string::npos);
  EXPECT_NE(out.find("Nombre de paquets coh\xC3\xA9rents: 15\n"), std::string::npos);
  // The scan prefers half the period, where the curve has one maximum; BIM doubles it.
  EXPECT_NE(out.find("Un seul maximum par cycle \xC3\xA0 0.1408"), std::string::npos);
  const std::size_t at = out.rfind("\nT=");
  ASSERT_NE(at, std::string::npos) << out.substr(out.size() - std::min<std::size_t>(out.size(), 2000));
  const double period = std::stod(out.substr(at + 3));
  const double error = std::stod(out.substr(out.find("\xC2\xB1", at) + 2));
  EXPECT_NEAR(period, kPeriod, 0.0005 * kPeriod);
  EXPECT_GT(error, 0);
  std::printf("period %.8f d, true %.8f d, formal error %.8f d: %.2f formal errors off\n", period,
              kPeriod, error, std::fabs(period - kPeriod) / error);
  std::filesystem::remove_all(dir);
}

// ---- One night of short blocks from two sites --------------------------------------------------

constexpr double kNightPeriod = 5.0 / 24;  // days
constexpr double kNightStart = 2459000.55;

// 0.6 mag from the faintest to the brightest point: two unequal maxima per rotation.
double NightCurve(double t) {
  const double phi = (t - kNightStart) * 2 * M_PI / kNightPeriod;
  return 0.28 * std::cos(2 * phi) + 0.04 * std::cos(phi) + 0.03 * std::sin(phi);
}

// The blocks of one site: 10 minutes each, one an hour over 7 hours (the two sites half an hour
// apart), of 5 to 30 points, and one block of 2 points; each site its own zero point.
enum class NightVariant { kAbsolute, kDifferential, kAlternateFilters };

std::string NightOfSite(const std::string& mpcCode, const std::string& observer, double zeroPoint,
                        double shift, NightVariant variant, Random& random) {
  std::string text;
  char line[160];
  int blocks = 0;
  auto block = [&](double first, int count, double length) {
    const bool red = variant == NightVariant::kAlternateFilters && blocks++ % 2 == 1;
    text += "STARTMETADATA\nOBJECTNUMBER=90418\nOBJECTNAME=Nuit\nOBSERVERS=" + observer +
            "\nMPCCODE=" + mpcCode + "\nFILTER=" + (red ? "R" : "C") + "\nMAGBAND=V\n" +
            "DIFFERMAGS=" + (variant == NightVariant::kDifferential ? "TRUE" : "FALSE") +
            "\nLTCAPP=NONE\nDELIMITER=PIPE\nENDMETADATA\n";
    for (int k = 0; k < count; ++k) {
      const double t = first + length * k / (count - 1);
      std::snprintf(line, sizeof line, "DATA=%.6f|%.3f|%.3f\n", t,
                    zeroPoint + NightCurve(t) + kSigma * random.Normal(), kSigma);
      text += line;
    }
    text += "ENDDATA\n";
  };
  for (int hour = 0; hour < 8; ++hour) {
    block(kNightStart + (hour + shift) / 24, 5 + (hour * 11 + static_cast<int>(shift * 10)) % 26,
          10.0 / 1440);
  }
  block(kNightStart + (3.6 + shift) / 24, 2, 2.0 / 1440);
  return text;
}

std::string NightFile(NightVariant variant) {
  Random random;
  return NightOfSite("A01", "A. Lambert", 7.7, 0.0, variant, random) +
         NightOfSite("B02", "C. Morel", 8.5, 0.5, variant, random);
}

TEST(AlcdefEndToEnd, NightOfShortBlocksFromTwoSitesGetsItsPeriod) {
  const std::filesystem::path dir = ScratchDirectory("palvenor_alcdef_night_");
  const std::string file = NightFile(NightVariant::kAbsolute);
  ASSERT_EQ(CountOf(file, "STARTMETADATA"), 18);
  const int points = CountOf(file, "\nDATA=");
  std::ofstream(dir / "nuit.txt", std::ios::binary) << file;
  std::string out;
  const std::string command = "cd '" + dir.string() + "' && '" PROGRAM_PATH
                              "' /ALCDEF=nuit.txt,nuit.obs && '" PROGRAM_PATH
                              "' /FICH=nuit.obs 1 /AUTO < /dev/null";
  ASSERT_EQ(RunCommand(command, out), 0);
  EXPECT_NE(out.find("Rien d'omis; 18 blocs joints en 2 sessions; 2 sessions, " +
                     std::to_string(points) + " mesures; erreurs + 0.010 mag en quadrature\n"),
            std::string::npos)
      << out.substr(0, 400);
  EXPECT_NE(out.find("Nombre de paquets coh\xC3\xA9rents: 2\n"), std::string::npos);
  const std::size_t at = out.rfind("\nT=");
  ASSERT_NE(at, std::string::npos) << out.substr(out.size() - std::min<std::size_t>(out.size(), 2000));
  const double period = std::stod(out.substr(at + 3));
  EXPECT_NEAR(period, kNightPeriod, 0.005 * kNightPeriod);
  std::printf("night of short blocks: period %.6f d, true %.6f d (%.2f %% off)\n", period,
              kNightPeriod, 100 * std::fabs(period / kNightPeriod - 1));

  // The same blocks in alternating filters, or with differential magnitudes, are not joined.
  // Differential blocks are all left out; in alternating filters the blocks of one filter
  // still join each other (blocks two hours apart), never across filters: four sessions.
  std::ofstream(dir / "diff.txt", std::ios::binary) << NightFile(NightVariant::kDifferential);
  // A conversion that keeps no measurement says so and ends without a result (status 1).
  ASSERT_EQ(RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /ALCDEF=diff.txt,diff.obs", out), 1);
  EXPECT_NE(out.find("Omis: 18 sessions trop courtes (" + std::to_string(points) +
                     " mesures); 0 session, 0 mesure\nAucune mesure convertie de diff.txt\n"),
            std::string::npos)
      << out;
  std::ofstream(dir / "filtres.txt", std::ios::binary) << NightFile(NightVariant::kAlternateFilters);
  ASSERT_EQ(RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /ALCDEF=filtres.txt,filtres.obs",
                       out),
            0);
  EXPECT_NE(out.find("Rien d'omis; 18 blocs joints en 4 sessions; 4 sessions, " +
                     std::to_string(points) + " mesures; erreurs + 0.010 mag en quadrature\n"),
            std::string::npos)
      << out;
  std::filesystem::remove_all(dir);
}

}  // namespace
