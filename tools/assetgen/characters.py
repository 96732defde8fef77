"""Ivo and Pellar, drawn from simple shapes.

Both are designed on a 200 x 300 unit sheet (head and hats in the top 180
units) and rendered at any height. Ivo is a firework gnome in a rust-red
hood with goggles and a sparkler; Pellar is a painter in a violet beret with
a rainbow brush.
"""
import math

from PIL import Image, ImageDraw, ImageFilter

from .core import SS, new, over, rgba, shade, star_points, with_mask

OUT = (44, 28, 24)
SKIN = (252, 216, 184)
BLUSH = (244, 140, 140)


class Pen:
    DX, DY = 10, 14  # margin so the hood tip and the sparkler's glow fit

    def __init__(self, height, width_units=220, height_units=314):
        self.k = height * SS / height_units
        self.w = int(width_units * self.k) + 1
        self.h = int(height_units * self.k) + 1
        self.img = Image.new("RGBA", (self.w, self.h), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)
        self.lw = max(1, int(round(3.2 * self.k)))

    def p(self, pts):
        return [((x + self.DX) * self.k, (y + self.DY) * self.k) for x, y in pts]

    def box(self, b):
        return [(b[0] + self.DX) * self.k, (b[1] + self.DY) * self.k,
                (b[2] + self.DX) * self.k, (b[3] + self.DY) * self.k]

    def poly(self, pts, fill, outline=True):
        self.d.polygon(self.p(pts), fill=rgba(fill),
                       outline=rgba(OUT) if outline else None, width=self.lw if outline else 0)

    def ellipse(self, b, fill, outline=True, width=None):
        self.d.ellipse(self.box(b), fill=rgba(fill) if fill else None,
                       outline=rgba(OUT) if outline else None,
                       width=(width or self.lw) if outline else 0)

    def line(self, pts, color, w):
        self.d.line(self.p(pts), fill=rgba(color), width=max(1, int(w * self.k)), joint="curve")

    def arc(self, b, a0, a1, color, w):
        self.d.arc(self.box(b), a0, a1, fill=rgba(color), width=max(1, int(w * self.k)))

    def rrect(self, b, r, fill, outline=True):
        self.d.rounded_rectangle(self.box(b), int(r * self.k), fill=rgba(fill),
                                 outline=rgba(OUT) if outline else None,
                                 width=self.lw if outline else 0)

    def soft(self, b, color, alpha, radius):
        m = Image.new("L", self.img.size, 0)
        ImageDraw.Draw(m).ellipse(self.box(b), fill=alpha)
        m = m.filter(ImageFilter.GaussianBlur(radius * self.k))
        over(self.img, with_mask(color, m))
        self.d = ImageDraw.Draw(self.img)

    def glow(self, cx, cy, r, color, alpha=200):
        self.soft((cx - r, cy - r, cx + r, cy + r), color, alpha, r * 0.45)

    def star(self, cx, cy, r1, r2, n, color, outline=False):
        self.d.polygon(self.p(star_points(cx, cy, r1, r2, n)), fill=rgba(color),
                       outline=rgba(OUT) if outline else None, width=self.lw if outline else 0)

    def result(self, height):
        out = self.img
        # a dark silhouette outline around everything keeps the figure crisp on any ground
        a = out.getchannel("A").point(lambda v: 255 if v > 40 else 0)
        ring = a.filter(ImageFilter.MaxFilter(2 * max(1, self.lw // 2) + 1))
        base = with_mask(OUT, ring)
        over(base, out)
        w = int(round(self.w / SS))
        return base.resize((w, height), Image.LANCZOS)


def _face(pen, cx, cy, girl, mood="happy"):
    # head
    pen.ellipse((cx - 46, cy - 44, cx + 46, cy + 46), SKIN)
    pen.soft((cx - 40, cy + 6, cx - 20, cy + 20), BLUSH, 150, 3)
    pen.soft((cx + 20, cy + 6, cx + 40, cy + 20), BLUSH, 150, 3)
    # eyes
    for ex in (cx - 18, cx + 18):
        if mood == "wink" and ex > cx:
            pen.arc((ex - 8, cy - 10, ex + 8, cy + 4), 200, 340, OUT, 3.4)
            continue
        pen.ellipse((ex - 7.5, cy - 14, ex + 7.5, cy + 6), (40, 30, 44), outline=False)
        pen.ellipse((ex - 6, cy - 4, ex + 6, cy + 5), (90, 70, 130) if girl else (70, 100, 60),
                    outline=False)
        pen.ellipse((ex - 4.5, cy - 11, ex + 0.5, cy - 5), (255, 255, 255), outline=False)
        pen.ellipse((ex + 2, cy - 1, ex + 4.5, cy + 1.5), (255, 255, 255), outline=False)
        if girl:
            pen.line([(ex - 9, cy - 10), (ex - 12, cy - 14)], OUT, 2.4)
            pen.line([(ex + 9, cy - 10), (ex + 12, cy - 14)], OUT, 2.4)
    # brows
    pen.arc((cx - 28, cy - 30, cx - 8, cy - 16), 200, 330, shade(OUT, 1.3), 2.6)
    pen.arc((cx + 8, cy - 30, cx + 28, cy - 16), 210, 340, shade(OUT, 1.3), 2.6)
    # nose and mouth
    pen.arc((cx - 3, cy + 4, cx + 3, cy + 10), 20, 160, (200, 140, 120), 2.2)
    if mood == "oh":
        pen.ellipse((cx - 5, cy + 16, cx + 5, cy + 28), (150, 50, 60))
    else:
        pen.d.chord(pen.box((cx - 11, cy + 8, cx + 11, cy + 28)), 0, 180,
                    fill=rgba((150, 50, 60)), outline=rgba(OUT), width=pen.lw)
        pen.d.chord(pen.box((cx - 6, cy + 18, cx + 6, cy + 27)), 0, 180,
                    fill=rgba((240, 120, 120)))


def ivo(height, mood="happy"):
    pen = Pen(height)
    cx, cy = 100, 128
    hat = (196, 66, 40)
    # legs and boots
    pen.rrect((72, 246, 94, 284), 6, (70, 52, 40))
    pen.rrect((106, 246, 128, 284), 6, (70, 52, 40))
    pen.rrect((62, 276, 98, 296), 9, (96, 58, 32))
    pen.rrect((102, 276, 138, 296), 9, (96, 58, 32))
    # back arm with the sparkler
    pen.line([(140, 196), (166, 170)], (70, 116, 60), 15)
    pen.line([(168, 168), (184, 112)], (120, 84, 50), 4.2)
    pen.ellipse((158, 158, 178, 178), SKIN)
    # tunic
    pen.poly([(66, 172), (134, 172), (154, 254), (46, 254)], (74, 124, 62))
    pen.poly([(86, 172), (114, 172), (100, 196)], (220, 200, 150))
    pen.rrect((50, 216, 150, 230), 3, (100, 62, 34))
    pen.rrect((92, 214, 108, 232), 3, (240, 200, 90))
    for bx, by in ((70, 240), (128, 236)):
        pen.ellipse((bx - 3, by - 3, bx + 3, by + 3), (52, 90, 46), outline=False)
    # front arm
    pen.line([(64, 188), (50, 224)], (74, 124, 62), 15)
    pen.ellipse((40, 218, 60, 238), SKIN)
    # hair behind the ears
    pen.ellipse((cx - 52, cy - 18, cx - 26, cy + 20), (132, 84, 44))
    pen.ellipse((cx + 26, cy - 18, cx + 52, cy + 20), (132, 84, 44))
    _face(pen, cx, cy, False, mood)
    # the hood: a tall point that flops to the right
    pen.poly([(cx - 58, cy - 20), (cx - 46, cy - 58), (cx - 20, cy - 92), (cx + 20, cy - 114),
              (cx + 66, cy - 122), (cx + 40, cy - 96), (cx + 34, cy - 70),
              (cx + 58, cy - 20), (cx + 20, cy - 34), (cx - 20, cy - 34)], hat)
    pen.poly([(cx - 20, cy - 92), (cx + 20, cy - 114), (cx + 10, cy - 96), (cx - 16, cy - 80)],
             shade(hat, 1.2), outline=False)
    # hood brim and fringe of hair
    pen.rrect((cx - 60, cy - 38, cx + 60, cy - 20), 9, shade(hat, 0.8))
    pen.poly([(cx - 36, cy - 22), (cx - 26, cy - 6), (cx - 16, cy - 22), (cx - 6, cy - 8),
              (cx + 4, cy - 22), (cx + 14, cy - 8), (cx + 24, cy - 22)], (132, 84, 44))
    # goggles on the brim
    for gx in (cx - 22, cx + 22):
        pen.ellipse((gx - 15, cy - 47, gx + 15, cy - 17), (200, 160, 70))
        pen.ellipse((gx - 10, cy - 42, gx + 10, cy - 22), (120, 210, 220))
        pen.ellipse((gx - 7, cy - 39, gx - 1, cy - 33), (255, 255, 255), outline=False)
    pen.line([(cx - 7, cy - 32), (cx + 7, cy - 32)], (200, 160, 70), 4)
    # ember at the hood's tip and the sparkler's spark
    pen.glow(cx + 66, cy - 122, 14, (255, 200, 80), 220)
    pen.star(cx + 66, cy - 122, 9, 3.5, 5, (255, 236, 120))
    pen.glow(184, 110, 20, (255, 210, 90), 230)
    pen.star(184, 110, 14, 4, 8, (255, 250, 200))
    for a in range(0, 360, 45):
        r = math.radians(a)
        pen.line([(184 + 12 * math.cos(r), 110 + 12 * math.sin(r)),
                  (184 + 19 * math.cos(r), 110 + 19 * math.sin(r))], (255, 220, 110), 1.8)
    return pen.result(height)


def pellar(height, mood="happy"):
    pen = Pen(height)
    cx, cy = 100, 128
    hair = (156, 72, 44)
    beret = (122, 70, 176)
    # long hair behind
    pen.poly([(cx - 50, cy - 30), (cx + 50, cy - 30), (cx + 62, cy + 40), (cx + 52, cy + 78),
              (cx - 52, cy + 78), (cx - 62, cy + 40)], hair)
    # legs and shoes
    pen.rrect((76, 246, 94, 284), 6, (60, 50, 80))
    pen.rrect((106, 246, 124, 284), 6, (60, 50, 80))
    pen.rrect((66, 276, 98, 294), 9, (150, 50, 60))
    pen.rrect((102, 276, 134, 294), 9, (150, 50, 60))
    # the brush, held up
    pen.line([(150, 232), (186, 120)], (150, 104, 60), 6)
    pen.rrect((180, 112, 194, 128), 3, (190, 190, 200))
    pen.poly([(180, 114), (194, 114), (196, 94), (187, 76), (178, 94)], (250, 240, 220))
    for i, c in enumerate([(232, 72, 24), (252, 224, 52), (0, 166, 126), (22, 78, 192)]):
        pen.poly([(179 + i * 0.5, 98 - i * 6), (195 - i * 0.5, 98 - i * 6), (192 - i, 92 - i * 6),
                  (182 + i, 92 - i * 6)], c, outline=False)
    # smock
    pen.poly([(64, 170), (136, 170), (160, 258), (40, 258)], (244, 236, 216))
    for (sx, sy, c) in ((70, 230, (232, 72, 24)), (124, 212, (0, 166, 126)),
                        (96, 246, (64, 160, 240)), (136, 244, (252, 224, 52)),
                        (60, 200, (190, 66, 166))):
        pen.ellipse((sx - 6, sy - 5, sx + 6, sy + 5), c, outline=False)
    pen.poly([(80, 170), (120, 170), (112, 186), (100, 180), (88, 186)], (190, 66, 166))
    # arms
    pen.line([(136, 186), (150, 226)], (244, 236, 216), 15)
    pen.ellipse((140, 218, 160, 238), SKIN)
    pen.line([(64, 186), (48, 222)], (244, 236, 216), 15)
    pen.ellipse((38, 216, 58, 236), SKIN)
    _face(pen, cx, cy, True, mood)
    # bangs
    pen.poly([(cx - 48, cy - 4), (cx - 46, cy - 34), (cx - 20, cy - 46), (cx + 20, cy - 46),
              (cx + 46, cy - 34), (cx + 48, cy - 4), (cx + 34, cy - 22), (cx + 22, cy - 12),
              (cx + 10, cy - 26), (cx - 6, cy - 14), (cx - 18, cy - 28), (cx - 34, cy - 12)], hair)
    # beret, tilted, with a little stem
    pen.line([(cx + 4, cy - 70), (cx + 10, cy - 84)], OUT, 5)
    pen.ellipse((cx - 66, cy - 76, cx + 62, cy - 30), beret)
    pen.ellipse((cx - 50, cy - 70, cx + 20, cy - 52), shade(beret, 1.25), outline=False)
    # braids
    for bx in (cx - 56, cx + 56):
        for k in range(3):
            pen.ellipse((bx - 9, cy + 44 + k * 14, bx + 9, cy + 60 + k * 14), shade(hair, 1.05))
        pen.ellipse((bx - 6, cy + 86, bx + 6, cy + 94), (252, 224, 52))
    return pen.result(height)


def portrait(which, size, mood="happy", width=None):
    """Head and shoulders, width x size (square by default), the face's centre
    at 60 % of the height. A wider one keeps what the hands hold."""
    width = width or size
    full = (ivo if which == 0 else pellar)(int(size * 314 / 150), mood)
    w, h = full.size
    face_y = int(h * (128 + Pen.DY) / 314)
    top = face_y - int(size * 0.6)
    crop = full.crop((0, max(0, top), w, max(0, top) + size))
    out = new(width, size)
    over(out, crop, ((width - w) // 2, 0 if top >= 0 else -top))
    return out
