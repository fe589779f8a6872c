#!/usr/bin/env python3
"""Writes the example observation file palvenor.obs and the list of true periods.

Six objects with synthetic light curves: a Fourier series of two harmonics in the rotational phase
(heliocentric time), observed by two to five observers in nights of a few hours over one to four
weeks, with measurement noise, weather gaps, zero-point offsets per packet, excluded points and
three ways of writing the date. Where an object has coordinates and its lines carry the flag "T",
the times are those of the Earth: the model is evaluated at the heliocentric time that palvenor
will compute from them. Deterministic: the same seed gives the same file.

    python3 examples/make_observations.py [output-directory]
"""
import math
import os
import random
import sys

SEED = 20261222

PUBLICATIONS = [
    (1, "Bulletin des observateurs de petites plan\u00e8tes, no 12 (2025)"),
    (2, "Minor Planet Bulletin 52, 118 (2025)"),
]

# Observers: name, longitude in hours east of Greenwich (decides when its nights fall).
OBSERVERS = {
    "dupre": ("H\u00e9l\u00e8ne Dupr\u00e9", 0.4),
    "novak": ("Jan Novak", 1.2),
    "verguin": ("Mathilde Verguin", 0.1),
    "kellerby": ("Dwight Kellerby", -7.0),
    "ferrity": ("Callum Ferrity", 10.0),
}

# Each object: keywords, the true period (days), the full amplitude (mag), the mean magnitude, the
# length of the campaign (days) and its observers as (key, packet, date form, number of nights).
OBJECTS = [
    dict(name="1620 Geographos", stem="geogra", period=0.2176375, amplitude=0.95, mean=14.20,
         start=2461376.0, days=12, asc=13.4521, dec=-12.3010, lighttime=True,
         keywords=["DER 2", "CAT 1", "CAL 2", "REM Provisoire", "COM Forme allong\u00e9e",
                   "COM confirm\u00e9e par radar", "PUB 1 2", "TRV Wilson et Minkowski (1951)"],
         observers=[("dupre", 1, "calendar", 5), ("novak", 2, "colon", 4), ("verguin", 3, "jd", 3)]),
    dict(name="433 Eros", stem="eros", period=0.2195904, amplitude=0.50, mean=11.80,
         start=2461380.0, days=16, asc=3.1530, dec=22.4005, lighttime=True,
         keywords=["PER 5.27h", "DEA 2", "BIS +", "CAT 5", "COM Lent:", "COM Fin de campagne",
                   "PUB 2"],
         observers=[("kellerby", 1, "jd", 6), ("dupre", 2, "calendar", 5)]),
    dict(name="3200 Phaethon", stem="phaeth", period=0.1501670, amplitude=0.15, mean=15.60,
         start=2461383.0, days=7, lighttime=False,
         keywords=["DER 2", "CAT 2", "CAL Verguin", "REM A confirmer"],
         observers=[("verguin", 1, "calendar", 4), ("novak", 2, "jd", 3)]),
    dict(name="21 Lut\u00e8ce", stem="lutece", period=0.3402290, amplitude=0.25, mean=12.40,
         start=2461385.0, days=10, asc=1.2233, dec=8.1500, lighttime=True,
         keywords=["PER 0.3405", "VER 2", "CAT 8", "POS +1 60"],
         observers=[("dupre", 1, "colon", 5), ("ferrity", 1, "calendar", 4)]),
    dict(name="1566 Icare", stem="icare", period=0.1041667, amplitude=0.30, mean=16.10,
         start=2461390.0, days=8, lighttime=False,
         keywords=["DER 2", "CAT 1", "REM Rapide"],
         observers=[("kellerby", 1, "jd", 4), ("ferrity", 2, "calendar", 4)]),
    dict(name="4179 Toutatis", stem="toutat", period=1.7500000, amplitude=0.80, mean=13.10,
         start=2461370.0, days=28, asc=22.0510, dec=-5.2530, lighttime=True,
         keywords=["PER 1.76", "EPO 20261215.5", "CAT 6", "TRV Pollas (1989)",
                   "COM Tr\u00e8s lent"],
         observers=[("dupre", 1, "calendar", 9), ("novak", 2, "colon", 8), ("verguin", 3, "jd", 7),
                    ("kellerby", 4, "jd", 8), ("ferrity", 5, "calendar", 8)]),
]


def light_time_correction(jd, ra, dec):
    """Light time Earth-Sun projected on the object's direction (days), as palvenor computes it."""
    t = (jd - 2451545.0) / 36525.0
    lon = 628.3075691077784 * t + 4.895053394569165
    m = (lon - 4.938243312239016) - 0.00562352066309581 * t
    lam = lon + 0.033419564517187424 * math.sin(m) + 0.00034906585039886593 * math.sin(2 * m)
    r = 0.99972 / (1 + 0.01671 * math.cos(lam - lon + m))
    return 0.005775 * r * (math.cos(dec) * math.cos(ra) * math.cos(lam)
                           + (0.91748 * math.cos(dec) * math.sin(ra) + 0.39778 * math.sin(dec))
                           * math.sin(lam))


def sexagesimal(x):
    sign = -1 if x < 0 else 1
    a = abs(x)
    d = int(a)
    m = int(round((a - d) * 100, 6))
    s = round(((a - d) * 100 - m) * 100, 6)
    return sign * (d + (m + s / 60) / 60)


def calendar(jd):
    """Calendar date (year, month, day with fraction) of a Julian day after 1582."""
    j = jd + 0.5
    z = int(j)
    f = j - z
    alpha = int((z - 1867216.25) / 36524.25)
    a = z + 1 + alpha - int(alpha / 4)
    b = a + 1524
    c = int((b - 122.1) / 365.25)
    d = int(365.25 * c)
    e = int((b - d) / 30.6001)
    day = b - d - int(30.6001 * e) + f
    month = e - 1 if e < 13.5 else e - 13
    year = c - 4716 if month > 2.5 else c - 4715
    return year, month, day


def julian_day(year, month, day):
    if month <= 2:
        year, month = year - 1, month + 12
    a = int(year / 100)
    return int(365.25 * (year + 4716)) + int(30.6001 * (month + 1)) + day + 2 - a + int(a / 4) - 1524.5


def date_field(jd, form):
    """The date as written in columns 6-20 and the Julian day palvenor reads back from it."""
    if form == "jd":
        text = "%15.6f" % jd
        return text, float(text)
    year, month, day = calendar(jd)
    if form == "calendar":
        text = "%04d%02d%09.6f" % (year, month, day)
        return text, julian_day(year, month, float(text[6:]))
    seconds = round((day - int(day)) * 86400)
    if seconds >= 86400:
        seconds = 86399
    hh, mm, ss = seconds // 3600, seconds // 60 % 60, seconds % 60
    text = "%04d%02d%02d:%02d%02d%02d" % (year, month, int(day), hh, mm, ss)
    return text, julian_day(year, month, int(day)) + hh / 24 + mm / 1440 + ss / 86400


def shape(rng, amplitude):
    """Fourier coefficients (a1, b1, a2, b2) of a double-peaked curve of about `amplitude`."""
    c = [rng.uniform(-1, 1) * 0.25, rng.uniform(-1, 1) * 0.25, 0.0, 0.0]
    angle = rng.uniform(0, 2 * math.pi)
    c[2], c[3] = math.cos(angle), math.sin(angle)
    peak = peak_to_peak(c)
    return [x * amplitude / peak for x in c]


def model(c, phi):
    return c[0] * math.cos(phi) + c[1] * math.sin(phi) + c[2] * math.cos(2 * phi) + c[3] * math.sin(2 * phi)


def peak_to_peak(c):
    values = [model(c, j * math.pi / 3600) for j in range(7200)]
    return max(values) - min(values)


def observation_lines(rng, obj, coefficients):
    lines = []
    epoch = obj["start"]
    ra = sexagesimal(obj.get("asc", 0)) * math.pi / 12
    dec = sexagesimal(obj.get("dec", 0)) * math.pi / 180
    exposure_shift = 30.0 / 86400 if "POS +1 60" in obj["keywords"] else 0.0
    for symbol, (key, packet, form, nights) in enumerate(obj["observers"], start=1):
        name, longitude = OBSERVERS[key]
        lines.append("MES " + name)
        if exposure_shift:
            lines.append("POS +1 60")
        offset = rng.uniform(-0.4, 0.4) if packet > 1 else 0.0
        sigma = rng.choice([0.010, 0.015, 0.020])
        reduction = 0.250 if key == "novak" else 0.0
        available = list(range(obj["days"]))
        rng.shuffle(available)
        for night in sorted(available[:nights]):
            # Local evening at 20 h; the night lasts 3 to 8 hours, cadence 6 to 12 minutes
            # (two and a half times longer for slow rotators, to stay within 768 measurements).
            start = obj["start"] + night + (20.0 - longitude) / 24.0 - 0.5 + rng.uniform(0, 0.08)
            length = rng.uniform(3, 8) / 24
            step = rng.uniform(6, 12) / 1440 * (2.5 if obj["period"] > 1 else 1)
            t = start
            while t < start + length:
                if rng.random() < 0.08:  # a cloud
                    t += step * rng.randint(2, 6)
                    continue
                text, read_back = date_field(t + exposure_shift, form)
                heliocentric = read_back - exposure_shift
                flag = " "
                if obj["lighttime"]:
                    flag = "T"
                    heliocentric -= light_time_correction(read_back - exposure_shift, ra, dec)
                phi = (heliocentric - epoch) * 2 * math.pi / obj["period"]
                magnitude = obj["mean"] + offset + model(coefficients, phi) + rng.gauss(0, sigma)
                if rng.random() < 0.02:  # a star in the aperture: excluded by hand
                    flag = "X"
                    magnitude -= 0.3
                magnitude += reduction
                lines.append("%2d%2d %s%s %6.3f %5.3f %6.3f" % (
                    symbol, packet, text, flag, magnitude, sigma, reduction))
                t += step
    return lines


def object_block(rng, obj):
    coefficients = shape(rng, obj["amplitude"])
    lines = ["NOM " + obj["name"], "FIS " + obj["stem"]]
    if "asc" in obj:
        lines += ["ASC %.4f" % obj["asc"], "DEC %+.4f" % obj["dec"]]
    for keyword in obj["keywords"]:
        if keyword == "BIS +":  # a level a little fainter than the mean magnitude
            keyword = "BIS %.3f" % (obj["mean"] + 0.3 * obj["amplitude"])
        if not keyword.startswith("POS"):
            lines.append(keyword)
    lines += observation_lines(rng, obj, coefficients)
    return lines, peak_to_peak(coefficients)


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(SEED)
    lines = ["; Example observation file of palvenor, written by make_observations.py"]
    lines += ["PUB %d %s" % publication for publication in PUBLICATIONS]
    truth = ["# object\tstem\ttrue period (days)\tfull amplitude (mag)"]
    for number, obj in enumerate(OBJECTS, start=1):
        block, amplitude = object_block(rng, obj)
        lines += block
        truth.append("%d\t%s\t%.7f\t%.3f" % (number, obj["stem"], obj["period"], amplitude))
    with open(os.path.join(directory, "palvenor.obs"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp437"))
    with open(os.path.join(directory, "true_periods.txt"), "w") as f:
        f.write("\n".join(truth) + "\n")


if __name__ == "__main__":
    main()
