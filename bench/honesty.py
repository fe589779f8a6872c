#!/usr/bin/env python3
"""How honest is the reliability code: random objects with known periods through the built program.

Each object is drawn at random: a period of 0.08 to 1.6 d, one to six nights of 1.5 to 8 hours
within three weeks, a light curve of two to four harmonics and of 0.03 to 1.2 mag, noise of 0.005
to 0.08 mag (stated as it is), a cadence of 2 to 15 minutes and a zero point of its own for each
night. Every object is analysed twice, with the keywords that /ALCDEF= writes (DER 2, DEA 3, BIM,
DRA) and with the program's defaults, by `palvenor /FICH=... 1 /AUTO /CSV` in a folder of its own,
the runs spread over the cores by GNU parallel. The table counts, for each setting, the periods
found right (within 1 % of the true one) and wrong by their code U, and the objects without
result. Fixed seeds: the same arguments draw the same objects.

With --real, each object also gets, each at random and independently of the others, what real
light curves do (the rate is the share of objects that get it):
- errors stated too small (40 %): each night, with a chance of one half (at least one night of
  the object), gets noise 2 to 5 times the error written in its lines;
- a curve that changes with the aspect (40 %): from night to night the amplitude is scaled and
  the phases and weights of the harmonics move, a step that grows with the time since the
  previous night (the square root of the gap over 90 days, at most 1): the amplitude by a factor
  of up to 1.4 a step, kept within 0.6 to 1.4 of the drawn one, each phase by up to 0.4 rad and
  each weight by a factor of up to 1.35 a step;
- drifts within a night (40 %): every night drifts by 0.01 to 0.05 mag, of either sign, along a
  line from its start to its end or (one night in two) a slow bow from its ends to its middle;
  the drift has no mean over the night, so the night's zero point does not take it away;
- correlated noise (40 %): on top of the white noise, a first-order autoregressive process of
  0.01 to 0.02 mag (its standard deviation, one size for the object), correlated by 0.9 from one
  measurement to the next at the object's cadence and by 0.9^(dt/cadence) across a gap of dt (a
  process in time, not in the count of measurements); it starts afresh, at its full spread, each
  night, and the stated errors do not include it;
- several apparitions (35 %): two to four groups of one to three nights, each group within three
  weeks, the groups 60 to 730 days apart;
- an albedo-dominated curve (35 %): the first harmonic leads and the curve has one maximum a
  rotation (redrawn until it has), of 0.03 to 0.3 mag; its true period is the one with one
  maximum.
The measurements stay within the 768 of an object and the nights within the 15 packets. The
plain objects (without --real) are drawn exactly as before for the same seed.

    python3 bench/honesty.py [--palvenor build/palvenor] [--objects 500] [--seed 1] [--jobs N]
                             [--keep DIR] [--list] [--any-shape] [--real]
"""
import argparse
import csv
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

SETTINGS = {
    "import": ["DER 2", "DEA 3", "BIM", "DRA"],
    "defaults": [],
}
RIGHT_WITHIN = 0.01  # relative difference of a period counted right
START = 2460000.5


# Shares of the objects that get each effect of real data with --real.
REAL_RATES = {"errors": 0.4, "aspect": 0.4, "drift": 0.4, "apparitions": 0.35, "albedo": 0.35,
              "correlated": 0.4}
CORRELATION = 0.9  # of the correlated noise from one measurement to the next at the cadence
MAX_MEASUREMENTS = 768


def curve_samples(weights, phases):
    return [sum(w * math.cos((k + 1) * 2 * math.pi * j / 720 + p)
                for k, (w, p) in enumerate(zip(weights, phases))) for j in range(720)]


def maxima(samples):
    """The number of maxima of a curve sampled over one rotation."""
    n = len(samples)
    return sum(1 for j in range(n) if samples[j] > samples[j - 1] and samples[j] >= samples[(j + 1) % n])


def draw_single_maximum(rng, harmonics):
    """Weights and phases of an albedo-dominated curve: the first harmonic leads, one maximum."""
    while True:
        weights = [1.0, rng.uniform(0.0, 0.35)] + [rng.uniform(0.0, 0.15) for _ in range(harmonics - 2)]
        phases = [rng.uniform(0, 2 * math.pi) for _ in range(harmonics)]
        if maxima(curve_samples(weights, phases)) == 1:
            return weights, phases


def draw_apparitions(rng):
    """Days and lengths of the nights of two to four apparitions months to years apart."""
    days = []
    first = 0
    for group in range(rng.randint(2, 4)):
        if group:
            first = days[-1] + rng.uniform(60, 730)
        days += [first + d for d in sorted(rng.sample(range(21), rng.randint(1, 3)))]
    return days, [rng.uniform(1.5, 8) / 24 for _ in days]


def draw_aspect(rng, days, weights, phases):
    """Per night: amplitude factor, weights and phases of a curve that changes with the aspect."""
    low, high = math.log(0.6), math.log(1.4)
    log_scale, weights, phases = 0.0, list(weights), list(phases)
    nights = []
    for night, day in enumerate(days):
        if night:
            step = min(1.0, math.sqrt((day - days[night - 1]) / 90))
            log_scale = min(high, max(low, log_scale + rng.uniform(-high, high) * step))
            weights = [w * math.exp(rng.uniform(-0.3, 0.3) * step) for w in weights]
            phases = [p + rng.uniform(-0.4, 0.4) * step for p in phases]
        nights.append((math.exp(log_scale), weights, phases))
    return nights


def draw_drift(rng):
    """A drift of 0.01 to 0.05 mag over a night, a function of the fraction of the night gone."""
    size = rng.choice((-1, 1)) * rng.uniform(0.01, 0.05)
    if rng.random() < 0.5:
        return lambda x: size * (x - 0.5)
    return lambda x: size * (4 * x * (1 - x) - 2 / 3)


def no_correlated_noise(t):
    return 0.0


def draw_correlated_noise(rng, size, cadence):
    """One night's AR(1) noise of standard deviation size: a function of the time of each
    measurement, called in the order of the times, correlated by CORRELATION^(dt/cadence)."""
    state = {"t": None, "value": 0.0}

    def at(t):
        if state["t"] is None:
            value = rng.gauss(0, size)
        else:
            rho = CORRELATION ** ((t - state["t"]) / cadence)
            value = rho * state["value"] + math.sqrt(1 - rho * rho) * rng.gauss(0, size)
        state["t"], state["value"] = t, value
        return value
    return at


def draw_object(rng, any_shape=False, real=False):
    """The object's true period, its keywords-free measurement lines and a short description."""
    period = math.exp(rng.uniform(math.log(0.08), math.log(1.6)))
    harmonics = rng.randint(2, 4)
    if any_shape:
        # Any curve: every harmonic at random, none leading.
        weights = [rng.uniform(0.0, 1.0) for _ in range(harmonics)]
    else:
        # A double-peaked curve as a rule: the second harmonic leads, the others at random below.
        weights = [rng.uniform(0.0, 0.5), 1.0] + [rng.uniform(0.0, 0.6) for _ in range(harmonics - 2)]
    phases = [rng.uniform(0, 2 * math.pi) for _ in range(harmonics)]
    samples = curve_samples(weights, phases)
    amplitude = math.exp(rng.uniform(math.log(0.03), math.log(1.2)))
    scale = amplitude / (max(samples) - min(samples))
    noise = math.exp(rng.uniform(math.log(0.005), math.log(0.08)))
    nights = rng.randint(1, 6)
    days = sorted(rng.sample(range(21), nights))
    lengths = [rng.uniform(1.5, 8) / 24 for _ in days]
    cadence = rng.uniform(2, 15) / 1440
    cadence = max(cadence, sum(lengths) / 760)  # within the 768 measurements of an object
    epoch = START + rng.uniform(0, 1)
    mean = rng.uniform(11, 17)
    effects = {name: real and rng.random() < rate for name, rate in REAL_RATES.items()}
    notes = []
    if effects["albedo"]:
        weights, phases = draw_single_maximum(rng, harmonics)
        amplitude = math.exp(rng.uniform(math.log(0.03), math.log(0.3)))
        samples = curve_samples(weights, phases)
        scale = amplitude / (max(samples) - min(samples))
        notes.append("albedo")
    if effects["apparitions"]:
        days, lengths = draw_apparitions(rng)
        nights = len(days)
        notes.append("apparitions span=%.0fd" % (days[-1] - days[0]))
    if real:
        # Room for the jitter of the cadence and the extra point a night may get.
        cadence = max(cadence, sum(lengths) / (MAX_MEASUREMENTS - 8 - 2 * nights))
    factors = [1.0] * nights
    if effects["errors"]:
        chosen = [night for night in range(nights) if rng.random() < 0.5] or [rng.randrange(nights)]
        for night in chosen:
            factors[night] = rng.uniform(2, 5)
        notes.append("errors x" + "/".join("%.1f" % f for f in factors))
    curves = [(1.0, weights, phases)] * nights
    if effects["aspect"]:
        curves = draw_aspect(rng, days, weights, phases)
        notes.append("aspect x%.2f-%.2f" % (min(c[0] for c in curves), max(c[0] for c in curves)))
    drifts = [lambda x: 0.0] * nights
    if effects["drift"]:
        drifts = [draw_drift(rng) for _ in range(nights)]
        notes.append("drift")
    correlated_size = 0.0
    if effects["correlated"]:
        correlated_size = rng.uniform(0.01, 0.02)
        notes.append("correlated=%.3f" % correlated_size)
    lines = []
    for packet, (day, length) in enumerate(zip(days, lengths), start=1):
        size, night_weights, night_phases = curves[packet - 1]
        night_scale = scale * size
        night_noise = noise * factors[packet - 1]
        drift = drifts[packet - 1]
        offset = rng.uniform(-0.3, 0.3)
        begin = t = START + day + rng.uniform(0, 0.3)
        end = t + length
        correlated = (draw_correlated_noise(rng, correlated_size, cadence) if correlated_size
                      else no_correlated_noise)
        while t < end:
            phi = (t - epoch) * 2 * math.pi / period
            curve = sum(w * math.cos((k + 1) * phi + p)
                        for k, (w, p) in enumerate(zip(night_weights, night_phases)))
            magnitude = (mean + offset + night_scale * curve + drift((t - begin) / length)
                         + correlated(t) + rng.gauss(0, night_noise))
            lines.append(" 1%2d %15.6f  %6.3f %5.3f" % (packet, t, magnitude, max(noise, 0.001)))
            t += cadence * rng.uniform(0.8, 1.2)
    assert not real or (len(lines) <= MAX_MEASUREMENTS and nights <= 15), "more than an object holds"
    description = "P=%.5f H=%d A=%.2f noise=%.3f nights=%d hours=%.1f" % (
        period, harmonics, amplitude, noise, nights, 24 * sum(lengths))
    if notes:
        description += " " + " ".join(notes)
    return period, lines, description


def write_objects(folder, count, seed, any_shape, real):
    rng = random.Random(seed)
    objects = []
    for number in range(1, count + 1):
        period, lines, description = draw_object(rng, any_shape, real)
        objects.append((number, period, description))
        for setting, keywords in SETTINGS.items():
            directory = os.path.join(folder, setting, "%04d" % number)
            os.makedirs(directory)
            with open(os.path.join(directory, "palvenor.obs"), "w", encoding="ascii", newline="\r\n") as f:
                f.write("NOM Objet %d\nFIS o%04d\n" % (number, number))
                for keyword in keywords:
                    f.write(keyword + "\n")
                f.write("MES Observateur\n")
                f.write("\n".join(lines) + "\n")
    return objects


def run_all(folder, palvenor, jobs):
    directories = [os.path.join(folder, s, d) for s in SETTINGS for d in sorted(os.listdir(os.path.join(folder, s)))]
    command = ["parallel", "-j", str(jobs), "--halt", "never",
               "cd {} && " + palvenor + " 1 /AUTO /CSV > report.log 2>&1", ":::"] + directories
    subprocess.run(command, check=False)


def read_result(directory):
    """(period, code, reason) of the object's row; period None without result."""
    path = os.path.join(directory, "palvenor.csv")
    if not os.path.exists(path):
        return None, "", "pas de table"
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f))
    if not rows or not rows[-1].get("period_d"):
        return None, "", (rows[-1].get("reason", "") if rows else "")
    row = rows[-1]
    return float(row["period_d"]), row.get("U", ""), row.get("reason", "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--palvenor", default="build/palvenor")
    parser.add_argument("--objects", type=int, default=500)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--keep", help="folder to keep the objects and reports in")
    parser.add_argument("--list", action="store_true", help="list every wrong period with U=3")
    parser.add_argument("--any-shape", action="store_true",
                        help="curves of any shape, no harmonic leading (default: the second leads)")
    parser.add_argument("--real", action="store_true",
                        help="also draw what real data do: misstated errors, aspect, drifts, "
                             "correlated noise, apparitions, single-maximum curves")
    args = parser.parse_args()
    if shutil.which("parallel") is None:
        sys.exit("GNU parallel is missing (tools/install-dependencies installs it)")
    palvenor = os.path.abspath(args.palvenor)
    folder = args.keep or tempfile.mkdtemp(prefix="honesty-")
    if args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    objects = write_objects(folder, args.objects, args.seed, args.any_shape, args.real)
    with open(os.path.join(folder, "true_periods.txt"), "w") as f:
        for number, period, description in objects:
            f.write("%04d %.7f %s\n" % (number, period, description))
    run_all(folder, palvenor, args.jobs)

    print("%d objects, seed %d%s%s" % (args.objects, args.seed, ", any shape" if args.any_shape else "",
                                       ", real-data effects" if args.real else ""))
    print("%-9s %-6s %5s %5s %5s %5s" % ("setting", "period", "U=1", "U=2", "U=3", "none"))
    wrong_sure = []
    for setting in SETTINGS:
        table = {"right": [0, 0, 0, 0], "wrong": [0, 0, 0, 0]}
        for number, period, description in objects:
            found, code, reason = read_result(os.path.join(folder, setting, "%04d" % number))
            if found is None:
                table["wrong"][3] += 1
                continue
            right = abs(found - period) <= RIGHT_WITHIN * period
            column = int(code) - 1 if code in ("1", "2", "3") else 3
            table["right" if right else "wrong"][column] += 1
            if not right and code == "3":
                wrong_sure.append((setting, number, period, found, description, reason))
        for kind in ("right", "wrong"):
            counts = table[kind]
            print("%-9s %-6s %5d %5d %5d %5s" % (setting, kind, counts[0], counts[1], counts[2],
                                                 counts[3] if kind == "wrong" else ""))
    if args.list:
        for setting, number, period, found, description, reason in wrong_sure:
            print("U=3 wrong: %s %04d true %.6f found %.6f  %s  (%s)" % (
                setting, number, period, found, description, reason))
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
