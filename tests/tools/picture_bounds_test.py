#!/usr/bin/python3
"""Every full-screen picture keeps what it frames inside the screen, whole.

The generator reports each panel (with the colour of its border), button
plate and text it draws (tools/assetgen/bounds.py). For every picture in
game/data/ this checks that
- the shipped file is what the generator makes now;
- panels, plates and texts lie inside 640x480;
- each bordered panel's and plate's border runs whole along all four sides,
  in the shipped pixels;
- a text sits wholly inside any panel it touches, clear of its border, and
  touches no plate but its own; a plate's label stays inside its rim;
- panels nest or stand apart, never cut across each other.

Both languages' pictures are checked: game/data/ and the Japanese ones in
game/data/ja/.

Usage: picture_bounds_test.py SOURCE_DIR"""

import os
import sys
import tempfile

from PIL import Image

W, H = 640, 480
FAILURES = []


def fail(picture, message):
    FAILURES.append("%s: %s" % (picture, message))


def inside(inner, outer, margin=0):
    return (inner[0] >= outer[0] + margin and inner[1] >= outer[1] + margin and
            inner[2] <= outer[2] - margin and inner[3] <= outer[3] - margin)


def overlaps(a, b):
    return a[0] <= b[2] and b[0] <= a[2] and a[1] <= b[3] and b[1] <= a[3]


def near(pixel, colour, tolerance=56):
    return sum((p - c) ** 2 for p, c in zip(pixel[:3], colour)) <= tolerance ** 2


def border_whole(pixels, item):
    """Which sides of a bordered item lose their border (none: an empty list).
    The outermost ring is read along each straight side, corners left out;
    palette dithering may stray a few pixels, a cut or covered border cannot."""
    l, t, r, b = item.rect
    skip = item.radius + 2
    sides = {
        "top": [(x, t) for x in range(l + skip, r - skip + 1)],
        "bottom": [(x, b) for x in range(l + skip, r - skip + 1)],
        "left": [(l, y) for y in range(t + skip, b - skip + 1)],
        "right": [(r, y) for y in range(t + skip, b - skip + 1)],
    }
    broken = []
    for side, points in sides.items():
        if not points:
            continue
        good = sum(1 for (x, y) in points
                   if 0 <= x < W and 0 <= y < H and near(pixels[x, y], item.border))
        if good < 0.9 * len(points):
            broken.append("%s (%d of %d pixels)" % (side, good, len(points)))
    return broken


def check_picture(name, items, pixels):
    screen = (0, 0, W - 1, H - 1)
    panels = [i for i in items if i.kind == "panel"]
    plates = [i for i in items if i.kind == "plate"]
    texts = [i for i in items if i.kind == "text"]
    for item in items:
        if not inside(item.rect, screen, 1 if item.kind == "text" else 0):
            fail(name, "%r reaches past the screen's edge" % item)
    for item in panels + plates:
        if item.border is not None and inside(item.rect, screen):
            broken = border_whole(pixels, item)
            if broken:
                fail(name, "%r: border not whole on the %s" % (item, ", ".join(broken)))
    for k, a in enumerate(panels):
        for c in panels[k + 1:] + plates:
            if overlaps(a.rect, c.rect) and not inside(c.rect, a.rect) and not inside(a.rect, c.rect):
                fail(name, "%r and %r cut across each other" % (a, c))
    for text in texts:
        if text.owner is not None:
            if not inside(text.rect, text.owner.rect, 1):
                fail(name, "label %r runs over its plate %r" % (text, text.owner))
            continue
        for p in panels:
            if overlaps(text.rect, p.rect) and not inside(text.rect, p.rect, p.width + 1):
                fail(name, "text %r runs over the edge of %r" % (text, p))
        for p in plates:
            if overlaps(text.rect, p.rect):
                fail(name, "text %r runs onto the plate %r" % (text, p))


def check_language(source, lang):
    import gen_assets  # noqa: E402
    from assetgen import bounds, pieces, screens  # noqa: E402
    from assetgen.core import save_png, set_language  # noqa: E402

    data = os.path.join(source, "game", "data", *([lang] if lang != "en" else []))
    set_language(lang)
    assets = pieces.build()
    pictures = gen_assets.full_screen_pictures(assets)
    bounds.start()
    rules = screens.rules(assets)
    rule_items = bounds.stop()[-5:]
    checked = 0
    for name, builder, palette in pictures:
        label = "%s/%s" % (lang, name)
        if builder is None:
            k = int(name[4]) - 1
            picture, items = rules[k], rule_items[k]
        else:
            bounds.start()
            picture = builder()
            items = [i for group in bounds.stop() for i in group]
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, name)
            save_png(picture, path, palette=palette)
            with open(path, "rb") as f:
                made = f.read()
        shipped_path = os.path.join(data, name)
        if not os.path.exists(shipped_path):
            fail(label, "missing: the generator makes it (cmake --build build --target assets)")
            continue
        with open(shipped_path, "rb") as f:
            shipped = f.read()
        if made != shipped:
            fail(label, "the shipped file is not what the generator makes (cmake --build build --target assets)")
        pixels = Image.open(shipped_path).convert("RGBA").load()
        check_picture(label, items, pixels)
        print("%-17s %3d panels and plates, %3d texts" % (
            label, sum(1 for i in items if i.kind != "text"), sum(1 for i in items if i.kind == "text")))
        checked += 1
    set_language("en")
    return checked


def main():
    source = sys.argv[1]
    sys.path.insert(0, os.path.join(source, "tools"))
    checked = sum(check_language(source, lang) for lang in ("en", "ja"))
    for line in FAILURES:
        print("FAIL", line)
    if checked < 34:
        print("FAIL only %d pictures were checked" % checked)
        return 1
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
