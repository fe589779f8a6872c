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

    python3 bench/honesty.py [--palvenor build/palvenor] [--objects 500] [--seed 1] [--jobs N]
                             [--keep DIR] [--list] [--any-shape]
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


def draw_object(rng, any_shape=False):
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
    samples = [sum(w * math.cos((k + 1) * 2 * math.pi * j / 720 + p)
                   for k, (w, p) in enumerate(zip(weights, phases))) for j in range(720)]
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
    lines = []
    for packet, (day, length) in enumerate(zip(days, lengths), start=1):
        offset = rng.uniform(-0.3, 0.3)
        t = START + day + rng.uniform(0, 0.3)
        end = t + length
        while t < end:
            phi = (t - epoch) * 2 * math.pi / period
            curve = sum(w * math.cos((k + 1) * phi + p) for k, (w, p) in enumerate(zip(weights, phases)))
            magnitude = mean + offset + scale * curve + rng.gauss(0, noise)
            lines.append(" 1%2d %15.6f  %6.3f %5.3f" % (packet, t, magnitude, max(noise, 0.001)))
            t += cadence * rng.uniform(0.8, 1.2)
    description = "P=%.5f H=%d A=%.2f noise=%.3f nights=%d hours=%.1f" % (
        period, harmonics, amplitude, noise, nights, 24 * sum(lengths))
    return period, lines, description


def write_objects(folder, count, seed, any_shape):
    rng = random.Random(seed)
    objects = []
    for number in range(1, count + 1):
        period, lines, description = draw_object(rng, any_shape)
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
    args = parser.parse_args()
    if shutil.which("parallel") is None:
        sys.exit("GNU parallel is missing (tools/install-dependencies installs it)")
    palvenor = os.path.abspath(args.palvenor)
    folder = args.keep or tempfile.mkdtemp(prefix="honesty-")
    if args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    objects = write_objects(folder, args.objects, args.seed, args.any_shape)
    with open(os.path.join(folder, "true_periods.txt"), "w") as f:
        for number, period, description in objects:
            f.write("%04d %.7f %s\n" % (number, period, description))
    run_all(folder, palvenor, args.jobs)

    print("%d objects, seed %d%s" % (args.objects, args.seed, ", any shape" if args.any_shape else ""))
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
