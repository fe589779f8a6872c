#!/usr/bin/python3
# Prints the pixels of a picture file as Pillow decodes them, in the layout of the .rgb files of
# the PCX fixtures: "width height", then one line per row, top row first, of "rrggbb" colours.
#   pillow_rgb.py picture-file
import sys

from PIL import Image

im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
print("%d %d" % (w, h))
data = list(im.getdata())
for y in range(h):
    print(" ".join("%02x%02x%02x" % data[y * w + x] for x in range(w)))
