// /ALCDEF= and /AUTO on synthetic objects whose stated errors do not tell how well the sessions
// agree, as in published files: photon-noise errors far below the scatter of the fit, and light
// curves whose shape drifts with the viewing geometry, so that no one Fourier series describes
// every session exactly. The built palvenor converts each file and analyses it; the period must
// come out within 0.1 % of the truth.
//  - Two groups of sessions of different shape, one with honest errors, the other with errors
//    ten times below its scatter: weighting by the stated errors lets the few sessions that
//    state the smallest errors decide the period (checked on the same measurements written
//    with their stated errors); the import's errors, with their floor, keep it.
//  - 29 sessions over 146 days of a double-peaked curve whose shape drifts: the degree rise of
//    DRA must not take a higher degree at a multiple of the period for an improvement of a few
//    per cent that the drift allows.
#include <gtest/gtest.h>

#include "formconv_scratch.h"
#include "test_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kEpoch = 2455000.5;

// A Fourier series in the phase of `period` from kEpoch: harmonics 1..4, cosine and sine (mag).
struct Shape {
  double period = 0;
  double coef[4][2] = {};
};

// One session of a synthetic object.
struct SyntheticSession {
  double first = 0;     // Julian day of its first point
  double length = 0;    // days
  int count = 0;        // points
  double noise = 0;     // mag, the standard deviation of the noise
  double stated = 0;    // mag, the error the file states
  Shape shape;          // its curve
  double shift = 0;     // cycles: the phase of its curve against the epoch
  const char* observer = "A. Lambert";
};

double ShapeValue(const SyntheticSession& s, double t) {
  const double phi = ((t - kEpoch) / s.shape.period + s.shift) * 2 * M_PI;
  double v = 0;
  for (int h = 0; h < 4; ++h) {
    v += s.shape.coef[h][0] * std::cos((h + 1) * phi) + s.shape.coef[h][1] * std::sin((h + 1) * phi);
  }
  return v;
}

// The ALCDEF text of the sessions, each a block of its own magnitude system (no site given, so
// no block joins another), with DIFFERMAGS=FALSE and the light time applied.
std::string AlcdefText(const std::vector<SyntheticSession>& sessions, Random& random) {
  std::string text;
  char line[160];
  for (const SyntheticSession& s : sessions) {
    text += "STARTMETADATA\nOBJECTNUMBER=90419\nOBJECTNAME=Deriva\nOBSERVERS=" +
            std::string(s.observer) + "\nDELIMITER=PIPE\nLTCAPP=AVERAGE\nDIFFERMAGS=FALSE\nENDMETADATA\n";
    const double zeroPoint = 14.0 + random.Uniform() - 0.5;
    for (int k = 0; k < s.count; ++k) {
      const double t = s.first + s.length * k / (s.count - 1);
      std::snprintf(line, sizeof line, "DATA=%.6f|%.3f|%.3f\n", t,
                    zeroPoint + ShapeValue(s, t) + s.noise * random.Normal(), s.stated);
      text += line;
    }
    text += "ENDDATA\n";
  }
  return text;
}

// A double-peaked curve with a small difference between its halves.
const Shape kDoublePeaked = {0.3, {{0.02, -0.01}, {0.22, 0.09}, {0.01, 0.01}, {0.04, -0.02}}};

// Ten honest sessions of 0.2 d over 27 days, and three of 0.15 d among them whose errors are
// ten times below their noise, of another shape (four fifths of the amplitude) that also drifts
// in phase from one to the next.
std::vector<SyntheticSession> TwoGroups(Random& random) {
  std::vector<SyntheticSession> sessions;
  const int days[] = {0, 2, 3, 6, 9, 13, 16, 20, 23, 27};
  for (int day : days) {
    SyntheticSession s;
    s.first = kEpoch + day + 0.55 + 0.03 * random.Uniform();
    s.length = 0.2;
    s.count = 40;
    s.noise = s.stated = 0.02;
    s.shape = kDoublePeaked;
    sessions.push_back(s);
  }
  const int quietDays[] = {4, 11, 19};
  const double shifts[] = {0.03, -0.03, 0.03};
  for (int k = 0; k < 3; ++k) {
    SyntheticSession s;
    s.first = kEpoch + quietDays[k] + 0.6 + 0.03 * random.Uniform();
    s.length = 0.15;
    s.count = 50;
    s.noise = 0.02;
    s.stated = 0.002;
    s.shape = kDoublePeaked;
    for (auto& harmonic : s.shape.coef) {
      for (double& c : harmonic) c *= 0.8;
    }
    s.shift = shifts[k];
    s.observer = "C. Morel";
    sessions.push_back(s);
  }
  return sessions;
}

constexpr double kDriftPeriod = 5.342 / 24;  // days
constexpr double kDriftSpan = 146;           // days

// 29 sessions of 60 to 150 points over 0.15 to 0.3 d on nights drawn from 146 days, of a
// double-peaked curve whose second harmonic falls from 0.30 to 0.18 mag and whose phase wanders
// by up to `drift` cycles and back over the span (the aspect of the body changes); the stated
// errors of 0.004 mag are a third of the noise. `odd` scales the first and third harmonics,
// the difference between the two halves of the curve.
std::vector<SyntheticSession> DriftingSessions(Random& random, double drift, double odd) {
  std::vector<int> nights;
  for (int night = 0; night < kDriftSpan; ++night) nights.push_back(night);
  for (std::size_t k = 0; k + 1 < nights.size(); ++k) {
    const std::size_t other = k + static_cast<std::size_t>(random.Uniform() * (nights.size() - k));
    std::swap(nights[k], nights[other]);
  }
  nights.resize(29);
  std::sort(nights.begin(), nights.end());
  const char* observers[] = {"A. Lambert", "C. Morel", "R. Tosh"};
  std::vector<SyntheticSession> sessions;
  for (std::size_t k = 0; k < nights.size(); ++k) {
    SyntheticSession s;
    s.count = 60 + static_cast<int>(random.Uniform() * 91);
    s.length = 0.15 + 0.15 * random.Uniform();
    s.first = kEpoch + nights[k] + 0.55 + 0.05 * random.Uniform();
    s.noise = 0.012;
    s.stated = 0.004;
    const double x = (s.first - kEpoch) / kDriftSpan;
    s.shape = {kDriftPeriod,
               {{0.02 * odd, 0.015 * odd}, {0.30 - 0.12 * x, 0.03}, {0.01 * odd, -0.012 * odd},
                {0.05 - 0.03 * x, 0.02}}};
    s.shift = drift * 4 * x * (1 - x);
    s.observer = observers[k % 3];
    sessions.push_back(s);
  }
  return sessions;
}

// What one conversion and analysis gave.
struct Analysis {
  double period = 0;
  std::string console;  // of the analysis
  std::string import;   // of the conversion
};

// The period of the last fit ("T=" line) of a report.
double ReportPeriod(const std::string& out) {
  const std::size_t at = out.rfind("\nT=");
  return at == std::string::npos ? 0 : std::stod(out.substr(at + 3));
}

Analysis AnalyseObservations(const std::filesystem::path& dir, const std::string& obsName) {
  Analysis analysis;
  const std::string command = "cd '" + dir.string() + "' && '" PROGRAM_PATH "' /FICH=" + obsName +
                              " 1 /AUTO < /dev/null";
  EXPECT_EQ(RunCommand(command, analysis.console), 0);
  analysis.period = ReportPeriod(analysis.console);
  return analysis;
}

// The converted file with each measurement's error column replaced by the error its session
// states (packets are the sessions in time order, `stated` in that order).
std::string WithStatedErrors(const std::string& converted, const std::vector<double>& stated) {
  std::string result;
  std::size_t start = 0;
  while (start < converted.size()) {
    const std::size_t end = converted.find("\r\n", start);
    std::string line = converted.substr(start, end - start);
    start = end == std::string::npos ? converted.size() : end + 2;
    if (line.size() == 34 && line[1] >= '0' && line[1] <= '9') {
      const int packet = std::stoi(line.substr(2, 2));
      char error[8];
      std::snprintf(error, sizeof error, "%6.3f", stated[static_cast<std::size_t>(packet - 1)]);
      line.replace(28, 6, error);
    }
    result += line + "\r\n";
  }
  return result;
}

std::vector<double> StatedInTimeOrder(std::vector<SyntheticSession> sessions) {
  std::sort(sessions.begin(), sessions.end(),
            [](const SyntheticSession& a, const SyntheticSession& b) { return a.first < b.first; });
  std::vector<double> stated;
  for (const SyntheticSession& s : sessions) stated.push_back(s.stated);
  return stated;
}

TEST(AlcdefWeights, ErrorsTenTimesTooSmallDoNotDecideThePeriod) {
  Random random;
  const std::vector<SyntheticSession> sessions = TwoGroups(random);
  const std::filesystem::path dir = ScratchDirectory("palvenor_alcdef_weights_");
  WriteWholeFile(dir / "deriva.txt", AlcdefText(sessions, random));
  std::string out;
  ASSERT_EQ(RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /ALCDEF=deriva.txt,deriva.obs",
                       out),
            0);
  EXPECT_NE(out.find("; erreurs + 0.010 mag en quadrature\n"), std::string::npos) << out;
  const std::string converted = ReadWholeFile(dir / "deriva.obs");
  const Analysis imported = AnalyseObservations(dir, "deriva.obs");
  EXPECT_NEAR(imported.period, kDoublePeaked.period, 0.001 * kDoublePeaked.period)
      << imported.console.substr(0, 3000);

  WriteWholeFile(dir / "stated.obs", WithStatedErrors(converted, StatedInTimeOrder(sessions)));
  const Analysis stated = AnalyseObservations(dir, "stated.obs");
  EXPECT_GT(std::fabs(stated.period - kDoublePeaked.period), 0.001 * kDoublePeaked.period)
      << stated.console.substr(0, 3000);
  std::printf("period with the import's errors %.8f d, with the stated errors %.8f d, true %.8f d\n",
              imported.period, stated.period, kDoublePeaked.period);
  std::filesystem::remove_all(dir);
}

// Converts the ALCDEF text in a scratch directory and analyses it.
Analysis ConvertAndAnalyse(const std::string& alcdef) {
  const std::filesystem::path dir = ScratchDirectory("palvenor_alcdef_drift_");
  WriteWholeFile(dir / "deriva.txt", alcdef);
  std::string out;
  EXPECT_EQ(RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /ALCDEF=deriva.txt,deriva.obs",
                       out),
            0);
  Analysis analysis = AnalyseObservations(dir, "deriva.obs");
  analysis.import = out;
  std::filesystem::remove_all(dir);
  return analysis;
}

// Drifts, halves and draws where the F-test alone (p < 0.001) takes a degree of 3 to 6 at 3/2 or
// 9/4 of the period for a few per cent less scatter.
TEST(AlcdefWeights, DriftingShapesKeepTheDoublePeakedPeriod) {
  struct DriftCase {
    double drift;     // cycles
    double odd;       // the scale of the first and third harmonics
    uint64_t draw;    // added to the generator's state
  };
  const DriftCase cases[] = {{0.10, 0, 0}, {0.15, 1, 1}, {0.15, 1, 4}};
  for (const DriftCase& c : cases) {
    SCOPED_TRACE("drift " + std::to_string(c.drift) + ", odd " + std::to_string(c.odd) + ", draw " +
                 std::to_string(c.draw));
    Random random;
    random.state += c.draw;
    const std::vector<SyntheticSession> sessions = DriftingSessions(random, c.drift, c.odd);
    const Analysis analysis = ConvertAndAnalyse(AlcdefText(sessions, random));
    EXPECT_NEAR(analysis.period, kDriftPeriod, 0.001 * kDriftPeriod) << analysis.console.substr(0, 3000);
    EXPECT_NE(analysis.import.find("Omis: 14 sessions au-del\xC3\xA0 de 15"), std::string::npos)
        << analysis.import;
    std::printf("drift %.2f, odd harmonics x %.0f, draw %d: period %.8f d, true %.8f d\n", c.drift,
                c.odd, static_cast<int>(c.draw), analysis.period, kDriftPeriod);
  }
}

}  // namespace
