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


def outside(picture, around, size=3):
    return ImageChops.add(ImageChops.subtract(picture, around.filter(ImageFilter.MaxFilter(size))),
                          ImageChops.subtract(around.filter(ImageFilter.MinFilter(size)), picture))


def difference(first_name, second_name, size=3):
    """(apart, ink) of two pictures of the same size; `size` x `size` pixels around each."""
    first = Image.open(first_name).convert("L")
    second = Image.open(second_name).convert("L")
    if first.size != second.size:
        sys.exit("sizes differ: %s and %s" % (first.size, second.size))
    apart = ImageChops.lighter(outside(first, second, size), outside(second, first, size)).getextrema()[1]
    ink = [sum(count * (255 - level) for level, count in enumerate(p.histogram()))
           for p in (first, second)]
    return apart, ink[1] / ink[0] if ink[0] else float('inf')


if __name__ == "__main__":
    apart, ink = difference(sys.argv[1], sys.argv[2])
    print("%d %.4f" % (apart, ink))
