#!/usr/bin/python3
"""The desktop icons at every hicolor size, from the game's own window icon.

usage: make_icons.py SOURCE.png OUT_FOLDER NAME
writes OUT_FOLDER/<N>x<N>/apps/NAME.png for each size. Smaller sizes are
filtered down; larger ones are whole-pixel enlargements, so the pixel art
stays crisp."""
import os
import sys

from PIL import Image

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def main():
    source, out, name = sys.argv[1:4]
    icon = Image.open(source).convert("RGBA")
    for size in SIZES:
        if size >= icon.width and size % icon.width == 0:
            picture = icon.resize((size, size), Image.NEAREST)
        else:
            picture = icon.resize((size, size), Image.LANCZOS)
        folder = os.path.join(out, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        picture.save(os.path.join(folder, name + ".png"), optimize=True)


if __name__ == "__main__":
    main()
