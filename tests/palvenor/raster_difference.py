#!/usr/bin/python3
# Compares two renderings of one drawing, of the same size, in grey levels 0 to 255. Prints
#   "<apart> <ink>"
# apart: the largest amount by which a pixel of either picture lies outside the range of the
#        other picture's 3 x 3 pixels around it (a drawing displaced by up to one pixel is not
#        apart; a stroke missing or moved by more stands out by its contrast);
# ink:   the second picture's total darkness over the first's.
#   raster_difference.py first.png second.png
import sys

from PIL import Image, ImageChops, ImageFilter

first = Image.open(sys.argv[1]).convert("L")
second = Image.open(sys.argv[2]).convert("L")
if first.size != second.size:
    sys.exit("sizes differ: %s and %s" % (first.size, second.size))


def outside(picture, around):
    return ImageChops.add(ImageChops.subtract(picture, around.filter(ImageFilter.MaxFilter(3))),
                          ImageChops.subtract(around.filter(ImageFilter.MinFilter(3)), picture))


apart = ImageChops.lighter(outside(first, second), outside(second, first)).getextrema()[1]
ink = [sum(count * (255 - level) for level, count in enumerate(p.histogram()))
       for p in (first, second)]
print("%d %.4f" % (apart, ink[1] / ink[0]))
