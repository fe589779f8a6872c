#!/usr/bin/python3
# Compares palvenor's picture of each plot file r*.hpg of a folder with hp2xx's drawing of the
# same file, the strokes alone: the labels are taken out of a copy of the plot (palvenor sets
# them in a font, hp2xx in its stroke letters), palvenor draws the copy (/PNG /DESSIN=), hp2xx
# draws it as SVG with the pens of palvenor's pictures, and rsvg-convert renders
# hp2xx's drawing at the size of palvenor's PNG picture, on the same frame: hp2xx fits the box
# of the places its pen went into 200 x 150 mm, palvenor's picture shows the box of its strokes
# with its margin.
# Prints one line a plot:
#   "<plot> <apart> <ink>"   (raster_difference.py's measures over 5 x 5 pixels, hp2xx first)
#
#   compare_with_hp2xx.py palvenor folder work-folder [jobs]
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from raster_difference import difference  # noqa: E402

palvenor, folder, work = sys.argv[1], sys.argv[2], sys.argv[3]
jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 2
MARGIN = 80           # plotter units around the box of what is drawn (the pictures' margin)
SVG_UNIT = 4          # plotter units per unit of palvenor's SVG
# The pixels around each pixel (5 x 5: a stroke may lie up to 2 pixels, 0.4 mm of the nominal
# size, from hp2xx's; the smallest dashed error ellipses of a harmonic plot, a few pixels
# across, come out a pixel apart in the two drawings).
AROUND = 5
os.makedirs(work, exist_ok=True)


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], 'big'), int.from_bytes(head[20:24], 'big')


def compare(plot):
    name = plot[:-4]
    hpgl = open(os.path.join(folder, plot), 'rb').read()
    strokes = re.sub(rb'LB[^\x03]*\x03;?', b'', hpgl)
    copy = os.path.join(work, plot)
    open(copy, 'wb').write(strokes)
    subprocess.run([palvenor, '/SVG', '/PNG', '/DESSIN=' + copy], check=True, stdout=subprocess.DEVNULL)
    ours = os.path.join(work, name + '.png')
    width, height = png_size(ours)
    # palvenor's frame, in plotter units, from its SVG's viewBox (y downwards, negated).
    box = re.search(rb'viewBox="(-?\d+) (-?\d+) (\d+) (\d+)"', open(os.path.join(work, name + '.svg'), 'rb').read())
    left, top, w, h = (int(v) * SVG_UNIT for v in box.groups())
    top = -top
    drawn_w, drawn_h = w - 2 * MARGIN, h - 2 * MARGIN
    theirs = os.path.join(work, name + '.hp2xx.svg')
    subprocess.run(['hp2xx', '-q', '-m', 'svg', '-w', '200', '-h', '150', '-p', '22222222', '-f', theirs, copy],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    svg = open(theirs, 'rb').read()
    # hp2xx's points stand a little off its own viewBox: the frame is found from them.
    points = [(float(x), float(y)) for x, y in re.findall(rb'[ML] (-?[0-9.]+), (-?[0-9.]+)', svg)]
    if not points:
        return '%s nothing-drawn' % plot
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    # hp2xx's scale (points a plotter unit) counts the places the pen was moved to up as well:
    # it is found from the strokes' extent, which is palvenor's box without its margin.
    scale = max((max(xs) - min(xs)) / max(drawn_w, 1), (max(ys) - min(ys)) / max(drawn_h, 1))
    frame = ('viewBox="%.3f %.3f %.3f %.3f"' % (min(xs) - MARGIN * scale, min(ys) - MARGIN * scale,
                                                w * scale, h * scale)).encode()
    svg = re.sub(rb'viewBox="[^"]*"', frame, svg, count=1)
    # hp2xx writes its pens in mm of its own page, which a renderer takes at 96 pixels an inch
    # where the viewBox counts points: the pens are given palvenor's, 0.2 mm of the picture's
    # nominal size (its box fitted into 200 x 150 mm), in hp2xx's points.
    pen = 0.2 / min(200 / w, 150 / h) * scale
    svg = svg.replace(b'stroke-width:0.200mm', b'stroke-width:%.4f' % pen)
    # The joins of palvenor's pictures are bevelled; hp2xx leaves them to the renderer's mitres.
    svg = svg.replace(b'fill:none;', b'fill:none; stroke-linejoin:bevel;')
    # One path per pen group: a renderer shades a path's own overlaps once, separate paths
    # once each, and palvenor strokes a pen's polylines as whole paths; so do both here, so that
    # a dense curve folding over itself (a period scan) is shaded alike.
    def joined(group):
        paths = re.findall(rb'<path d="([^"]*)"', group.group(2))
        return group.group(1) + (b'<path d="' + b' '.join(paths) + b'"/>\n' if paths else b'')
    svg = re.sub(rb'(<g style="[^"]*" >\n)((?:<path d="[^"]*" />\n)*)', joined, svg)
    open(theirs, 'wb').write(svg)
    rendered = os.path.join(work, name + '.hp2xx.png')
    subprocess.run(['rsvg-convert', '-b', 'white', '-w', str(width), '-h', str(height), '-o', rendered, theirs],
                   check=True)
    apart, ink = difference(rendered, ours, AROUND)
    return '%s %d %.4f' % (plot, apart, ink)


plots = sorted(p for p in os.listdir(folder) if p.startswith('r') and p.endswith('.hpg'))
with ThreadPoolExecutor(jobs) as pool:
    for line in pool.map(compare, plots):
        print(line)
