#!/usr/bin/env python3
"""Counts the ALCDEF files whose nights could be linked through their calibrated magnitudes.

A block of an ALCDEF file with DIFFERMAGS=FALSE gives magnitudes that are not differential: in
principle on one scale from night to night, so that one zero point per apparition and band (in
place of one per session) would tie the nights of a slow rotator together. For every file of a
folder this prints the blocks, those not differential, and the most nights (distinct Julian days,
counted from noon) that non-differential blocks of one MAGBAND, STANDARD and REDUCEDMAGS cover;
then how many files have such blocks on at least 2 and at least 3 nights, and the settings of
STANDARD and REDUCEDMAGS they carry (INTERNAL is the observer's own scale; NONE for
REDUCEDMAGS means the magnitudes still hold the change of distance and phase angle over the
apparition, which one zero point per apparition cannot absorb).

    python3 bench/calibrated_blocks.py FOLDER [--list]
"""
import argparse
import collections
import glob
import os


def blocks_of(path):
    """The blocks of one ALCDEF file: (metadata keywords, folded, and first Julian day)."""
    blocks, meta, first = [], {}, None
    with open(path, encoding="latin-1") as f:
        for raw in f:
            line = raw.strip()
            if line == "STARTMETADATA":
                meta, first = {}, None
            elif line == "ENDDATA":
                blocks.append((meta, first))
            elif line.upper().startswith("DATA="):
                if first is None:
                    field = line[5:].replace("\t", "|").split("|")[0]
                    try:
                        first = float(field)
                    except ValueError:
                        pass
            elif "=" in line:
                key, value = line.split("=", 1)
                meta[key.strip().upper()] = value.strip().upper()
    return blocks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--list", action="store_true", help="print every file")
    args = parser.parse_args()
    files = sorted(glob.glob(os.path.join(args.folder, "*.txt")))
    linked = collections.Counter()
    settings = collections.Counter()
    with_absolute = 0
    for path in files:
        blocks = blocks_of(path)
        absolute = [(m, t) for m, t in blocks if m.get("DIFFERMAGS") == "FALSE" and t is not None]
        with_absolute += bool(absolute)
        nights = collections.defaultdict(set)
        for m, t in absolute:
            nights[(m.get("MAGBAND", ""), m.get("STANDARD", ""), m.get("REDUCEDMAGS", ""))].add(int(t))
        scale, most = max(nights.items(), key=lambda kv: len(kv[1]), default=(None, set()))
        for least in (2, 3):
            linked[least] += len(most) >= least
        if len(most) >= 3:
            settings[scale[1:]] += 1
        if args.list:
            print(f"{os.path.basename(path)}\t{len(blocks)}\t{len(absolute)}\t{scale}\t{len(most)}")
    print(f"files {len(files)}: with blocks not differential {with_absolute}, "
          f"such blocks of one band on at least 2 nights {linked[2]}, on at least 3 nights {linked[3]}")
    for (standard, reduced), count in settings.most_common():
        print(f"  on at least 3 nights: STANDARD={standard} REDUCEDMAGS={reduced}: {count}")


if __name__ == "__main__":
    main()
