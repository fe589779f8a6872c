#!/usr/bin/env python3
"""Scores a batch of ALCDEF objects against accepted periods.

Reads the results table of a batch (palvenor.csv, written by tools/alcdef-batch) and a table of
accepted periods (tab-separated, with the columns file, lcdb_period_h and lcdb_u, as the
archive's periods.tsv), matches rows by the ALCDEF file each converted file came from, and
counts the periods found right (within 1 % of the accepted one), by the code U given, with the
wrong periods given U=3 split by the accepted period's own code. With --list it prints every
object: file, accepted period and code, period found, U, right or wrong, and the reason.

    python3 bench/archive_score.py BATCH/palvenor.csv PERIODS.tsv [--list] [--tolerance 0.01]
"""
import argparse
import csv
import os
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("table")
    parser.add_argument("periods")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--tolerance", type=float, default=0.01)
    args = parser.parse_args()
    accepted = {}
    with open(args.periods, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            stem = os.path.splitext(row["file"])[0]
            accepted[stem] = (float(row["lcdb_period_h"]), row["lcdb_u"].strip())
    found = {}
    with open(args.table, newline="", encoding="utf-8", errors="replace") as f:
        for row in csv.DictReader(f):
            stem = os.path.splitext(os.path.basename(row.get("file", "")))[0]
            if stem in accepted:
                found[stem] = row
    counts = {"right": 0, "wrong": 0, "none": 0}
    by_u = {}
    wrong_sure = {"3": 0, "2": 0}
    lines = []
    for stem, (period_h, code) in sorted(accepted.items()):
        row = found.get(stem)
        if row is None or not row.get("period_h"):
            counts["none"] += 1
            lines.append((stem, period_h, code, "", "", "none", row.get("reason", "") if row else "no row"))
            continue
        got = float(row["period_h"])
        u = row["U"]
        right = abs(got - period_h) <= args.tolerance * period_h
        verdict = "right" if right else "wrong"
        counts[verdict] += 1
        by_u[(verdict, u)] = by_u.get((verdict, u), 0) + 1
        if not right and u == "3":
            wrong_sure["3" if code.startswith("3") else "2"] += 1
        lines.append((stem, period_h, code, got, u, verdict, row.get("reason", "")))
    if args.list:
        for line in lines:
            print("\t".join(str(x) for x in line))
    total = len(accepted)
    print(f"objects {total}: right {counts['right']} ({100.0 * counts['right'] / total:.1f} %), "
          f"wrong {counts['wrong']}, no result {counts['none']}")
    for verdict in ("right", "wrong"):
        print(f"  {verdict}: " + ", ".join(f"U={u}: {by_u.get((verdict, u), 0)}" for u in ("3", "2", "1")))
    print(f"  wrong with U=3 where the accepted code is 3 or 3-: {wrong_sure['3']}, "
          f"where it is 2 or 2+: {wrong_sure['2']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
