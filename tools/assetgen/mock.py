"""A play-screen mock-up made the way the game draws a frame, to judge the
pictures together without running the game."""
import random

from PIL import Image, ImageDraw

from . import bitmapfont


def tiles(strip, n):
    return [strip.crop((24 * k, 0, 24 * k + 24, 24)) for k in range(n)]


def play_screen(back, obj, shadow, wild, frame, mode=0, seed=3, score=12340, best=45670,
                time_left=3100, tally=None):
    rng = random.Random(seed)
    scr = Image.new("RGBA", (640, 480), (0, 0, 0, 255))
    scr.paste(back.convert("RGBA"), (24, 24))
    grid = Image.new("RGBA", (640, 480), (0, 0, 0, 0))
    g = ImageDraw.Draw(grid)
    for x in range(48, 433, 24):
        g.line([(x, 24), (x, 456)], fill=(0, 0, 0, 128))
    for y in range(48, 433, 24):
        g.line([(24, y), (456, y)], fill=(0, 0, 0, 128))
    scr.alpha_composite(grid)
    pt, st, wt = tiles(obj, 10), tiles(shadow, 10), tiles(wild, 4)
    kinds = [1, 2, 3, 4, 5, 6, 8] * 24 + ([7] * 10 + [9] * 3 if mode == 0 else [1, 2] * 6)
    cells = kinds + [0] * (324 - len(kinds))
    rng.shuffle(cells)
    for c in range(18):
        for r in range(18):
            t = cells[c * 18 + r]
            px, py = 24 + 24 * c, 24 + 24 * r
            if t == 9:
                h = 200
                ImageDraw.Draw(scr).rectangle([px + 4, py + 8, px + 19, py + 20],
                                              fill=(h, h, 0, 255))
                scr.alpha_composite(wt[(c + r) % 4], (px, py))
            else:
                scr.alpha_composite(st[t], (px, py))
                scr.alpha_composite(pt[t], (px, py))
    # cursor highlight on an empty cell
    for c in range(18):
        if cells[c * 18 + 9] == 0:
            ov = Image.new("RGBA", (24, 24), (255, 0, 0, 128))
            scr.alpha_composite(ov, (24 + 24 * c, 24 + 24 * 9))
            break
    scr.alpha_composite(frame)
    bitmapfont.draw_string(scr, "%06d" % best, 480, 140)
    bitmapfont.draw_string(scr, "%06d" % score, 480, 192)
    d = ImageDraw.Draw(scr)
    grey = (32, 32, 32, 255)
    d.rectangle([480, 248, 623, 267], outline=grey)
    d.rectangle([480, 248, 480 + time_left // 32 - 1, 267], fill=grey)
    if mode == 0:
        tally = tally or [0, 5, 13, 19, 2, 9, 16, 0, 11, 0]
        for i, k in enumerate([1, 2, 3, 4, 5, 6, 8]):
            y = 288 + 24 * i
            scr.alpha_composite(st[k], (480, y))
            scr.alpha_composite(pt[k], (480, y))
            d.rectangle([512, y, 611, y + 19], outline=grey)
            wdt = 5 * (tally[k] % 20)
            if wdt:
                d.rectangle([512, y, 512 + wdt - 1, y + 19], fill=grey)
    return scr
