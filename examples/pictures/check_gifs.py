#!/usr/bin/env python3
"""Checks with Pillow that every GIF ranvex wrote for the example pictures holds their pixels.

    check_gifs.py directory-with-the-gifs

The pixel values of a GIF are the colour numbers of its source picture, so each decoded GIF must
hold the pattern make_pictures.py drew, row by row from the top. Pillow may hand a GIF with a grey
palette back as grey levels instead of colour numbers, so the check is that decoded values and
colour numbers correspond one to one: the same partition of the picture into colours. Prints one line per picture and
exits with 1 on the first difference.
"""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_pictures  # noqa: E402

EXPECTED = {  # stem: width, height, colours
    "saturn": (64, 40, 16), "rings": (48, 30, 16), "moon": (80, 24, 2), "comet": (64, 32, 4),
    "cga": (320, 200, 4), "hercules": (720, 348, 2), "nebula": (77, 45, 256),
    "planets": (50, 33, 16),
}


def main():
    directory = sys.argv[1]
    failed = False
    for stem, (width, height, colours) in EXPECTED.items():
        image = Image.open(os.path.join(directory, stem + ".gif"))
        if image.size != (width, height):
            print("%s: size %s, want %s" % (stem, image.size, (width, height)))
            failed = True
            continue
        pixels = list(image.getdata())
        want = [v for row in make_pictures.pattern(width, height, colours) for v in row]
        forward, backward, wrong = {}, {}, 0
        for got, expected in zip(pixels, want):
            if forward.setdefault(got, expected) != expected or \
                    backward.setdefault(expected, got) != got:
                wrong += 1
        print("%s: %dx%d, %d pixels differ" % (stem, width, height, wrong))
        failed = failed or wrong != 0
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
