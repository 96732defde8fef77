#!/usr/bin/python3
"""The desktop icons at every hicolor size, from the game's own window icon.

usage: make_icons.py [--web] SOURCE.png OUT_FOLDER NAME [LARGE.png ...]
writes OUT_FOLDER/<N>x<N>/apps/NAME.png for each size; with --web, the
browser's icons instead, OUT_FOLDER/NAME-<N>.png for the sizes a web
manifest asks for (192 filtered down from the 256 drawing, 512 that
drawing's pixels doubled). Sizes below the
source's are filtered down from it. A size that has its own drawing among
the LARGE pictures (packaging/icons/icon-128.png and icon-256.png, drawn at
their size by tools/gen_assets.py) is that drawing; an enlargement would
only show the 64-pixel icon's pixels four times over."""
import os
import sys

from PIL import Image

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
WEB_SIZES = (192, 512)


def main():
    web = sys.argv[1:2] == ["--web"]
    args = sys.argv[2:] if web else sys.argv[1:]
    source, out, name = args[:3]
    icon = Image.open(source).convert("RGBA")
    drawn = {}
    for path in args[3:]:
        large = Image.open(path).convert("RGBA")
        if large.width != large.height:
            sys.exit("%s is not square" % path)
        drawn[large.width] = large
    if web:
        make_web_icons(drawn, out, name)
        return
    for size in SIZES:
        if size in drawn:
            picture = drawn[size]
        elif size > icon.width:
            sys.exit("no drawing for the %d-pixel icon" % size)
        else:
            picture = icon.resize((size, size), Image.LANCZOS)
        folder = os.path.join(out, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        picture.save(os.path.join(folder, name + ".png"), optimize=True)


def make_web_icons(drawn, out, name):
    if not drawn:
        sys.exit("the browser's icons need the large drawings")
    largest = drawn[max(drawn)]
    os.makedirs(out, exist_ok=True)
    for size in WEB_SIZES:
        if size <= largest.width:
            picture = largest.resize((size, size), Image.LANCZOS)
        elif size % largest.width == 0:
            # Whole pixels: an enlargement filtered smooth would blur the drawing.
            picture = largest.resize((size, size), Image.NEAREST)
        else:
            sys.exit("no drawing the %d-pixel icon can be made from" % size)
        path = os.path.join(out, "%s-%d.png" % (name, size))
        picture.save(path + ".tmp", "PNG", optimize=True)
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
