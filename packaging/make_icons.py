#!/usr/bin/python3
"""The desktop icons at every hicolor size, from the game's own window icon.

usage: make_icons.py SOURCE.png OUT_FOLDER NAME [LARGE.png ...]
writes OUT_FOLDER/<N>x<N>/apps/NAME.png for each size. Sizes below the
source's are filtered down from it. A size that has its own drawing among
the LARGE pictures (packaging/icons/icon-128.png and icon-256.png, drawn at
their size by tools/gen_assets.py) is that drawing; an enlargement would
only show the 64-pixel icon's pixels four times over."""
import os
import sys

from PIL import Image

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def main():
    source, out, name = sys.argv[1:4]
    icon = Image.open(source).convert("RGBA")
    drawn = {}
    for path in sys.argv[4:]:
        large = Image.open(path).convert("RGBA")
        if large.width != large.height:
            sys.exit("%s is not square" % path)
        drawn[large.width] = large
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


if __name__ == "__main__":
    main()
