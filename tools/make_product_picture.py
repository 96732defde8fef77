#!/usr/bin/python3
"""The product page's picture of the game, from the game's own pictures: the
title screen beside a game under way (the play screen's frame over a dealt
board, the scores in the game's bitmap font).

usage: make_product_picture.py GAME_DATA OUT.png OUT.h

OUT.h holds the PNG as bytes for the ranking server, with the name it is
served under (its content's hash in it, so a browser may keep it for good).
The deal is fixed, so the same pictures always give the same bytes."""
import hashlib
import io
import os
import random
import sys

from PIL import Image

SCREEN = (640, 480)
BOARD = 18
CELL = 24
# Where the play screen puts things (front/play_view.h, front/play_view.cpp).
HINT_AT = (472, 50)
HINT_W = 68
BEST_AT = (480, 140)
SCORE_AT = (480, 192)
TIME_BAR = (480, 248, 624, 268)


def rgba(data, name):
    return Image.open(os.path.join(data, name)).convert("RGBA")


def over(base, picture, at=(0, 0)):
    sheet = Image.new("RGBA", base.size, (0, 0, 0, 0))
    sheet.paste(picture, at)
    return Image.alpha_composite(base, sheet)


def text(base, font, words, x, y):
    for ch in words.encode("ascii"):
        i = ch - 32
        glyph = font.crop((24 * (i % 16), 24 * (i // 16), 24 * (i % 16) + 24, 24 * (i // 16) + 24))
        base = over(base, glyph, (x, y))
        x += 18
    return base


def title_screen(data):
    black = Image.new("RGBA", SCREEN, (0, 0, 0, 255))
    return over(over(black, rgba(data, "title.png")), rgba(data, "logo.png"))


def play_screen(data):
    deal = random.Random(20261214)
    pieces, shadows = rgba(data, "obj.png"), rgba(data, "shadow.png")
    board = over(Image.new("RGBA", SCREEN, (0, 0, 0, 255)), rgba(data, "back.png"), (CELL, CELL))
    for column in range(BOARD):
        for row in range(BOARD):
            # A game a few seconds in: mostly the plain kinds, a few cleared
            # cells, the odd hazard (7) and wild piece (9).
            kind = deal.choice([1, 2, 3, 4, 5, 6, 8] * 6 + [0] * 5 + [7, 9])
            if kind == 0:
                continue
            at = (CELL + CELL * column, CELL + CELL * row)
            board = over(board, shadows.crop((CELL * kind, 0, CELL * kind + CELL, CELL)), at)
            board = over(board, pieces.crop((CELL * kind, 0, CELL * kind + CELL, CELL)), at)
    screen = over(board, rgba(data, "frame1.png"))
    screen = over(screen, rgba(data, "hint.png").crop((0, 0, HINT_W, 64)), HINT_AT)
    font = rgba(data, "ascii.png")
    screen = text(screen, font, "012480", *BEST_AT)
    screen = text(screen, font, "003260", *SCORE_AT)
    bar = Image.new("RGBA", (TIME_BAR[2] - TIME_BAR[0] - 40, TIME_BAR[3] - TIME_BAR[1]), (32, 32, 32, 255))
    return over(screen, bar, TIME_BAR[:2])


def main():
    data, png_path, header_path = sys.argv[1:4]
    picture = Image.new("RGBA", (SCREEN[0] * 2, SCREEN[1]), (0, 0, 0, 255))
    picture.paste(title_screen(data), (0, 0))
    picture.paste(play_screen(data), (SCREEN[0], 0))
    # The game's pictures use few colours; a palette keeps the page light.
    packed = io.BytesIO()
    picture.convert("RGB").quantize(256, method=Image.MEDIANCUT, dither=Image.NONE).save(packed, "PNG", optimize=True)
    png = packed.getvalue()
    name = "korvamoss.%s.png" % hashlib.sha256(png).hexdigest()[:12]
    for path, body in ((png_path, png), (header_path, header(png, name))):
        with open(path + ".tmp", "wb") as f:
            f.write(body)
        os.replace(path + ".tmp", path)


def header(png, name):
    lines = ["// Made by tools/make_product_picture.py; not edited by hand.",
             "#pragma once",
             "inline constexpr char kProductPictureName[] = \"%s\";" % name,
             "inline constexpr unsigned char kProductPicture[] = {"]
    for start in range(0, len(png), 20):
        lines.append("    " + ", ".join(str(b) for b in png[start:start + 20]) + ",")
    lines.append("};")
    return ("\n".join(lines) + "\n").encode()


if __name__ == "__main__":
    main()
