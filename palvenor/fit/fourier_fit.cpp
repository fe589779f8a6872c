// The fit iteration of the Fourier light-curve model: model rows, solves, scatter, damped
// update, stopping counter, console display, and the final reduction to packet 1.
#include "palvenor/fit/fourier_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/astro/trigonometry.h"
#include "palvenor/fit/fit_constants.h"
#include "palvenor/fit/least_squares.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/console.h"

static const char kPlusMinus = static_cast<char>(241);  // CP437

FitModel CurrentFitModel() {
  FitModel model;
  model.epoch = objectInfo.epoch;
  model.packets = packetTable.count < 1 ? 1 : packetTable.count;
  model.degree = objectInfo.fitDegree;
  model.shift = objectInfo.noFundamental ? 1 : 0;
  return model;
}

// The rotation angle phi of every measurement and the sines and cosines of its harmonics at
// the angular frequency of the last call. A fit whose period is kept computes the same angles at
// every iteration; they are computed again only when the angular frequency, the epoch, the
// degree, the shift or a time differs (bit for bit) from the last call.
struct ModelAngles {
  bool valid = false;
  double omega = 0, epoch = 0;
  int degree = 0, shift = 0;
  std::vector<double> time;          // times of the measurements 1..count, index 0..count-1
  std::vector<double> phi;           // their angles
  std::vector<double> sine, cosine;  // of harmonic h at [(i - 1) * degree + h - 1]
};
static thread_local ModelAngles modelAngles;
static constexpr std::size_t kModelAngleThreads = 8;
static constexpr std::size_t kModelAnglesPerThread = 512;  // harmonics of measurements

static bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

static void UpdateModelAngles(const FitModel& model, double omega, const ObservationStore& store) {
  ModelAngles& angles = modelAngles;
  const std::size_t count = store.count;
  bool same = angles.valid && SameBits(angles.omega, omega) && SameBits(angles.epoch, model.epoch) &&
              angles.degree == model.degree && angles.shift == model.shift &&
              angles.time.size() == count;
  for (std::size_t i = 0; same && i < count; ++i) {
    same = SameBits(angles.time[i], store.observation[i + 1].time);
  }
  if (same) return;
  angles.valid = true;
  angles.omega = omega;
  angles.epoch = model.epoch;
  angles.degree = model.degree;
  angles.shift = model.shift;
  angles.time.resize(count);
  angles.phi.resize(count);
  angles.sine.resize(count * model.degree);
  angles.cosine.resize(count * model.degree);
  // Measurements i0..i1-1 (index from 0); each measurement's angles depend on it alone.
  auto compute = [&angles, &model, &store, omega](std::size_t i0, std::size_t i1) {
    for (std::size_t i = i0; i < i1; ++i) {
      const Observation& obs = store.observation[i + 1];
      const double phi =
          static_cast<double>((obs.time - model.epoch) * static_cast<long double>(omega));
      angles.time[i] = obs.time;
      angles.phi[i] = phi;
      for (int h = 1; h <= model.degree; ++h) {
        const std::size_t at = i * model.degree + (h - 1);
        SinCos(static_cast<double>((h + model.shift) * static_cast<long double>(phi)),
               angles.sine[at], angles.cosine[at]);
      }
    }
  };
  // The extended-precision sines are most of an iteration's work when the period changes: a
  // large fit shares them out to a few threads (a thread that cannot be started leaves its
  // share to this one).
  const std::size_t work = count * static_cast<std::size_t>(model.degree);
  const std::size_t threads = std::min<std::size_t>(
      {kModelAngleThreads, std::max(1u, std::thread::hardware_concurrency()),
       work / kModelAnglesPerThread + 1});
  std::vector<std::thread> pool;
  std::size_t done = 0;
  for (std::size_t t = 1; t < threads; ++t) {
    const std::size_t i0 = count * (t - 1) / threads, i1 = count * t / threads;
    try {
      pool.emplace_back(compute, i0, i1);
    } catch (const std::system_error&) {
      break;
    }
    done = i1;
  }
  compute(done, count);
  for (std::thread& thread : pool) thread.join();
}

// The partials and the residual of measurement i, with its angles from modelAngles.
static void ComputeModelRow(const FitModel& model, const CoefficientTable& table, double period,
                            int i, const Observation& obs, WorkRow& row) {
  const int z = model.packets;
  const int k = PeriodEntry(z, model.degree);
  const double phi = modelAngles.phi[i - 1];
  const std::size_t first = static_cast<std::size_t>(i - 1) * model.degree;
  const double* sines = modelAngles.sine.data() + first;
  const double* cosines = modelAngles.cosine.data() + first;
  row.partial[1] = 1;
  for (int p = 2; p <= z; ++p) row.partial[p] = 0;
  long double v = table.entry[1].value;
  if (obs.packet != 1 && obs.packet <= z) {
    row.partial[obs.packet] = 1;
    v += table.entry[obs.packet].value;
  }
  long double sum = 0;  // sum over h of (h + s) (a_h sin - b_h cos)
  const bool excluded = obs.flag == 'X';
  for (int h = 1; h <= model.degree; ++h) {
    const int order = h + model.shift;
    const double s = sines[h - 1], c = cosines[h - 1];
    const double a = table.entry[CosineEntry(z, h)].value;
    const double b = table.entry[SineEntry(z, h)].value;
    v += static_cast<long double>(a) * c;
    v += static_cast<long double>(b) * s;
    sum += order * (static_cast<long double>(a) * s - static_cast<long double>(b) * c);
    row.partial[CosineEntry(z, h)] = excluded ? 0 : c;
    row.partial[SineEntry(z, h)] = excluded ? 0 : s;
  }
  row.partial[k] = excluded ? 0 : static_cast<double>(phi / static_cast<long double>(period) * sum);
  row.residual = static_cast<float>(obs.magnitude - v);
}

void ComputeModelRows(const FitModel& model, const CoefficientTable& table,
                      ObservationStore& store) {
  const double period = table.entry[PeriodEntry(model.packets, model.degree)].value;
  const double omega = static_cast<double>(kTwoPi / period);
  UpdateModelAngles(model, omega, store);
  for (int i = 1; i <= store.count; ++i) {
    ComputeModelRow(model, table, period, i, store.observation[i], store.workRow[i]);
  }
}

// sqrt(sum of weight (residual - sum of partial_j x_j)^2 / divisor) over the rows 1..m.
static double WeightedScatter(const ObservationStore& store, const CoefficientTable& table,
                              int n, int divisor) {
  long double total = 0;
  for (int i = 1; i <= store.count; ++i) {
    const WorkRow& row = store.workRow[i];
    long double fitted = 0;
    for (int j = 1; j <= n; ++j) fitted += row.partial[j] * static_cast<long double>(table.entry[j].value);
    const long double r = row.residual - fitted;
    total += row.weight * r * r;
  }
  // A single measurement leaves no degree of freedom: its scatter is taken over one.
  if (divisor < 1) divisor = 1;
  return static_cast<double>(std::sqrt(total / divisor));
}

int NextStopCounter(int counter, bool converged) {
  if (converged) return counter > 0 ? kConvergedRunCounter : counter + 1;
  return counter > 0 ? counter + 1 : 1;
}

std::string FitDisplayText(const FitModel& model, const CoefficientTable& table, double f,
                           const std::string& epochText) {
  const int z = model.packets, h = model.degree, s = model.shift;
  const CoefficientEntry& period = table.entry[PeriodEntry(z, h)];
  std::string text = "E=" + epochText + "\n";
  text += "T=" + RealToText(period.value, 0, 8) + kPlusMinus + RealToText(period.error, 0, 8) + "\n";
  text += "f=" + RealToText(f, 0, 3) + "\n";
  const int lines = MaxInt(static_cast<int16_t>(h), static_cast<int16_t>(z));
  for (int i = 1; i <= lines; ++i) {
    if (i > 1) text += "\n";
    if (i <= h) {
      const CoefficientEntry& a = table.entry[CosineEntry(z, i)];
      const CoefficientEntry& b = table.entry[SineEntry(z, i)];
      const std::string order = IntToText(i + s, 0);
      text += "a" + order + "=" + RealToText(a.value, 7, 4) + kPlusMinus + RealToText(a.error, 6, 4);
      text += "  b" + order + "=" + RealToText(b.value, 7, 4) + kPlusMinus + RealToText(b.error, 6, 4);
    } else {
      text += std::string(36, ' ');
    }
    if (i <= z) {
      const CoefficientEntry& c = table.entry[i];
      text += "  c" + IntToText(i, 0) + "=" + RealToText(c.value, 8, 4) + kPlusMinus +
              RealToText(c.error, 6, 4);
    }
  }
  text += "\n";
  return text;
}

// Half of each correction 1..n is applied; true when every step is within the threshold.
static bool DampedUpdate(CoefficientTable& table, int n) {
  bool converged = true;
  for (int j = 1; j <= n; ++j) {
    CoefficientEntry& entry = table.entry[j];
    const double step = kDampingFactor * entry.value;
    entry.value = entry.previous + step;
    if (std::fabs(step) > kConvergenceStep) converged = false;
  }
  return converged;
}

// One iteration up to the damped update; returns whether it converged.
static bool FitIteration(const FitModel& model, char answer) {
  const int k = PeriodEntry(model.packets, model.degree);
  const int count = observationStore.count;
  foldingPeriod = coefficientTable.entry[k].value;
  ComputeModelRows(model, coefficientTable, observationStore);
  for (int j = 1; j <= k; ++j) coefficientTable.entry[j].previous = coefficientTable.entry[j].value;
  const int n = answer == 'O' ? k : k - 1;
  SolveNormalEquations(count, n);
  fitScatter = WeightedScatter(observationStore, coefficientTable, n, count - 1);
  if (answer == 'O') SolveNormalEquations(count, k - 1);
  return DampedUpdate(coefficientTable, n);
}

// True when a key was pressed and it is Escape; any other key is consumed and ignored.
static bool EscapePressed() {
  if (!ConsoleKeyPressed()) return false;
  return ConsoleReadKey() == kEscapeKey;
}

FitEnd FitEndAfter(int counter, int iterations, bool escapePressed) {
  if (escapePressed) return FitEnd::kEscape;
  if (counter == 0) return FitEnd::kConverged;
  if (counter == kMaxStopCounter) return FitEnd::kNotConverged;
  if (iterations >= kMaxFitIterations) return FitEnd::kIterationBound;
  return FitEnd::kGoOn;
}

int RunFit(char answer) {
  const FitModel model = CurrentFitModel();
  char a = answer == 'O' ? 'P' : 'N';
  int counter = 0;
  int iterations = 0;
  const bool terminal = ConsoleIsTerminal();
  FitEnd end = FitEnd::kGoOn;
  while (end == FitEnd::kGoOn) {
    const bool converged = FitIteration(model, a);
    ++iterations;
    counter = NextStopCounter(counter, converged);
    if (terminal) {
      ConsoleGotoXY(1, 2);
      ConsoleWrite(FitDisplayText(model, coefficientTable, fitScatter, EpochText));
    }
    if (a == 'P') a = 'O';
    end = FitEndAfter(counter, iterations, EscapePressed());
  }
  // A redirected report keeps only the display of the last iteration.
  if (!terminal) ConsoleWrite(FitDisplayText(model, coefficientTable, fitScatter, EpochText));
  fitOutcome.ran = true;
  fitOutcome.converged = end == FitEnd::kConverged;
  fitOutcome.degree = model.degree;
  if (end == FitEnd::kIterationBound) {
    ConsoleWriteLine("Ajustement arr\x88t\x82 apr\x8As " + IntToText(kMaxFitIterations, 0) +
                     " it\x82rations sans convergence");
  }
  return iterations;
}

void ApplyFit() {
  const double e1 = coefficientTable.entry[1].error;
  for (int i = 1; i <= observationStore.count; ++i) {
    Observation& obs = observationStore.observation[i];
    const int p = obs.packet;
    if (p == 1 || p < 1 || p > kMaxPackets) continue;
    obs.magnitude = static_cast<float>(obs.magnitude - coefficientTable.entry[p].value);
    if (obs.flag == 'X') continue;
    const double ep = coefficientTable.entry[p].error;
    const long double sigma = obs.sigma;
    const long double variance = sigma * sigma + static_cast<long double>(e1) * e1 -
                                 2.0f * covarianceMatrix.element[1][p] * static_cast<long double>(e1) * ep +
                                 static_cast<long double>(ep) * ep;
    // The sum can only fall below 0 through a strong correlation of the offsets; the error is
    // then kept rather than made undefined.
    if (variance > 0 && std::isfinite(variance)) obs.sigma = static_cast<float>(std::sqrt(variance));
  }
}
