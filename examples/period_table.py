#!/usr/bin/env python3
"""Prints the true periods of the example beside the periods palvenor found.

The found period and its error are read from the rows of the catalogue page palvenor.htm, one
row per object in the order of the observation file; the catalogue writes them with a decimal
comma ("0,21764&plusmn;0,00002").

    period_table.py true_periods.txt catalogue-directory
"""
import re
import sys


def found_periods(page):
    rows = page.split("   <TR>")[1:]
    periods = []
    for row in rows:
        match = re.search(r"HEIGHT=80></A>\s*<BR>([0-9,.]+)(?:&plusmn;([0-9,.]+))?", row)
        if match is None:
            periods.append((None, None))
            continue
        value = float(match.group(1).replace(",", "."))
        error = float(match.group(2).replace(",", ".")) if match.group(2) else 0.0
        periods.append((value, error))
    return periods


def main():
    truth = [line.split("\t") for line in open(sys.argv[1]) if not line.startswith("#")]
    page = open(sys.argv[2] + "/palvenor.htm", encoding="cp437").read()
    found = found_periods(page)
    print("%-8s %14s %14s %12s %9s" % ("object", "true (d)", "found (d)", "error (d)", "off/err"))
    for (number, stem, period, _), (value, error) in zip(truth, found + [(None, None)] * len(truth)):
        true_period = float(period)
        if value is None:
            print("%-8s %14.7f %14s" % (stem, true_period, "-"))
            continue
        ratio = abs(value - true_period) / error if error else float("inf")
        print("%-8s %14.7f %14.7f %12.7f %9.1f" % (stem, true_period, value, error, ratio))


if __name__ == "__main__":
    main()
