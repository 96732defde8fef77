#!/usr/bin/python3
"""Checks that the eight kinds a player must tell apart on the board (the
seven plain kinds and the hazard) stay distinguishable for colour-blind
players, and that each has its own silhouette.

The tiles of game/data/obj.png are simulated for protanopia, deuteranopia and
tritanopia (Machado, Oliveira and Fernandes 2009, full severity, applied in
linear RGB). For every vision and every pair of kinds the mean body colours
must lie at least MIN_DELTA_E apart in CIELAB (CIE76), and every pair of
silhouettes must differ in at least MIN_SHAPE_DIFF of their joint area.

Usage: check_pieces.py [path/to/obj.png]   exit code 0 when every check passes.
"""
import itertools
import os
import sys

from PIL import Image

KINDS = [1, 2, 3, 4, 5, 6, 8, 7]
NAMES = {1: "kind 1", 2: "kind 2", 3: "kind 3", 4: "kind 4", 5: "kind 5", 6: "kind 6",
         7: "hazard", 8: "kind 8"}

MIN_DELTA_E_NORMAL = 25.0
MIN_DELTA_E = 12.0
MIN_SHAPE_DIFF = 0.15

VISIONS = {
    "normal": None,
    "protanopia": ((0.152286, 1.052583, -0.204868),
                   (0.114503, 0.786281, 0.099216),
                   (-0.003882, -0.048116, 1.051998)),
    "deuteranopia": ((0.367322, 0.860646, -0.227968),
                     (0.280085, 0.672501, 0.047413),
                     (-0.011820, 0.042940, 0.968881)),
    "tritanopia": ((1.255528, -0.076749, -0.178779),
                   (-0.078411, 0.930809, 0.147602),
                   (0.004733, 0.691367, 0.303900)),
}


def to_linear(c):
    c = c / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def simulate(lin, m):
    if m is None:
        return lin
    return tuple(max(0.0, min(1.0, sum(m[i][j] * lin[j] for j in range(3)))) for i in range(3))


def lab(lin):
    r, g, b = lin
    x = 0.4124 * r + 0.3576 * g + 0.1805 * b
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = 0.0193 * r + 0.1192 * g + 0.9505 * b
    xn, yn, zn = 0.95047, 1.0, 1.08883

    def f(t):
        return t ** (1 / 3) if t > 0.008856 else 7.787 * t + 16 / 116

    fx, fy, fz = f(x / xn), f(y / yn), f(z / zn)
    return (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))


def tile_stats(img, k):
    tile = img.crop((24 * k, 0, 24 * k + 24, 24)).convert("RGBA")
    px = list(tile.getdata())
    mask = [a >= 128 for (_, _, _, a) in px]
    return px, mask


def mean_lab(px, m):
    acc = [0.0, 0.0, 0.0]
    n = 0
    for r, g, b, a in px:
        if a < 200:
            continue
        lin = simulate((to_linear(r), to_linear(g), to_linear(b)), m)
        for i in range(3):
            acc[i] += lin[i]
        n += 1
    if n == 0:
        return None
    return lab(tuple(v / n for v in acc))


def delta(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = argv[1] if len(argv) > 1 else os.path.join(root, "game", "data", "obj.png")
    img = Image.open(path)
    if img.size != (240, 24):
        print("obj.png must be 240x24, is %dx%d" % img.size)
        return 1
    stats = {k: tile_stats(img, k) for k in KINDS}
    failures = 0
    for vision, m in VISIONS.items():
        labs = {k: mean_lab(stats[k][0], m) for k in KINDS}
        limit = MIN_DELTA_E_NORMAL if m is None else MIN_DELTA_E
        worst = None
        for a, b in itertools.combinations(KINDS, 2):
            if labs[a] is None or labs[b] is None:
                print("%s: %s or %s has no opaque body" % (vision, NAMES[a], NAMES[b]))
                failures += 1
                continue
            d = delta(labs[a], labs[b])
            if worst is None or d < worst[0]:
                worst = (d, a, b)
            if d < limit:
                print("FAIL %-12s %s vs %s: delta E %.1f < %.1f" % (vision, NAMES[a], NAMES[b],
                                                                   d, limit))
                failures += 1
        if worst:
            print("%-12s closest pair %s / %s: delta E %.1f" % (vision, NAMES[worst[1]],
                                                                 NAMES[worst[2]], worst[0]))
    worst = None
    for a, b in itertools.combinations(KINDS, 2):
        ma, mb = stats[a][1], stats[b][1]
        union = sum(1 for x, y in zip(ma, mb) if x or y)
        xor = sum(1 for x, y in zip(ma, mb) if x != y)
        diff = xor / union if union else 0.0
        if worst is None or diff < worst[0]:
            worst = (diff, a, b)
        if diff < MIN_SHAPE_DIFF:
            print("FAIL silhouettes %s vs %s differ in only %.0f%%" % (NAMES[a], NAMES[b],
                                                                      100 * diff))
            failures += 1
    print("silhouettes  closest pair %s / %s: %.0f%% of the joint area differs"
          % (NAMES[worst[1]], NAMES[worst[2]], 100 * worst[0]))
    print("OK" if failures == 0 else "%d check(s) failed" % failures)
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
