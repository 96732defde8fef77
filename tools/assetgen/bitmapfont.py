"""The 24x24 bitmap font: ASCII 32..127 in a 16 x 6 grid.

Glyphs are cream with a dark outline so they read on light paper as well as
on the dark moss of the frame. The game advances 18 pixels per character, so
every glyph's ink (outline included) stays inside columns 2..21 of its cell
and the wide letters are narrowed to fit.
"""
from PIL import Image, ImageChops, ImageDraw, ImageFilter

from .core import font, mix, new, over, with_mask

CELL = 24
S = 8
FILL_TOP = (255, 252, 236)
FILL_BOTTOM = (250, 222, 150)
OUTLINE = (30, 20, 14)
INK_LEFT, INK_RIGHT = 2, 21  # inclusive
BASELINE = 18.5
SIZE = 19.5


def glyph(code, face="DejaVuSans-Bold.ttf", max_w=None):
    if code == 32 or code == 127:
        return new(CELL, CELL)
    ch = chr(code)
    f = font(face, int(SIZE * S), latin=True)
    big = Image.new("L", (CELL * S * 2, CELL * S), 0)
    d = ImageDraw.Draw(big)
    asc, _ = f.getmetrics()
    d.text((CELL * S // 2, int(BASELINE * S) - asc), ch, font=f, fill=255)
    bb = big.getbbox()
    if bb is None:
        return new(CELL, CELL)
    ink = big.crop((bb[0], 0, bb[2], CELL * S))
    # room for the glyph body: the ink box minus 1.5 px of outline on each side
    max_w = (max_w or (INK_RIGHT - INK_LEFT + 1)) * S - 3.2 * S
    w = ink.size[0]
    if w > max_w:
        ink = ink.resize((int(max_w), ink.size[1]), Image.LANCZOS)
        w = ink.size[0]
    body = Image.new("L", (CELL * S, CELL * S), 0)
    x0 = int(round((CELL * S - w) / 2))
    body.paste(ink, (x0, 0))
    # a round dilation by about 1.5 px: blur, then push the fringe to full strength
    outline = body.filter(ImageFilter.GaussianBlur(0.8 * S)).point(lambda v: min(255, v * 8))
    img = Image.new("RGBA", (CELL * S, CELL * S), (0, 0, 0, 0))
    over(img, with_mask(OUTLINE, outline))
    grad = Image.new("RGBA", (CELL * S, CELL * S))
    gd = ImageDraw.Draw(grad)
    for y in range(CELL * S):
        t = min(1.0, max(0.0, (y - 5 * S) / (13.0 * S)))
        gd.line([(0, y), (CELL * S, y)], fill=mix(FILL_TOP, FILL_BOTTOM, t) + (255,))
    grad.putalpha(body)
    over(img, grad)
    small = img.resize((CELL, CELL), Image.LANCZOS)
    # keep the ink strictly inside its columns
    a = small.getchannel("A")
    keep = Image.new("L", (CELL, CELL), 0)
    if face == "DejaVuSans-Bold.ttf":
        ImageDraw.Draw(keep).rectangle([INK_LEFT, 0, INK_RIGHT, CELL - 1], fill=255)
    else:
        ImageDraw.Draw(keep).rectangle([0, 0, CELL - 1, CELL - 1], fill=255)
    small.putalpha(ImageChops.multiply(a, keep))
    return small


def build():
    sheet = new(CELL * 16, CELL * 6)
    for i in range(96):
        code = 32 + i
        over(sheet, glyph(code), ((i % 16) * CELL, (i // 16) * CELL))
    return sheet


# The wide glyphs: Japanese drawn in the same cream and outline, one whole
# 24-pixel cell each (the game advances 24 pixels past them).
WIDE_FACE = "NotoSansCJK-Bold.ttc"


def wide_characters(texts):
    """Every kana, the marks Japanese text uses, and each other wide character
    of texts (the game's own Japanese), sorted by code point."""
    chars = set(chr(c) for c in range(0x3041, 0x3097))      # hiragana
    chars |= set(chr(c) for c in range(0x30A1, 0x30FB))     # katakana
    chars |= set("ー、。「」『』（）！？：・…＋－×＝％")
    for text in texts:
        chars |= set(ch for ch in text if ord(ch) >= 0x2E80)
    return sorted(chars)


def build_wide(chars):
    """The wide glyphs, 16 to a row, in the order of chars."""
    rows = (len(chars) + 15) // 16
    sheet = new(CELL * 16, CELL * rows)
    for i, ch in enumerate(chars):
        over(sheet, glyph(ord(ch), WIDE_FACE, CELL), ((i % 16) * CELL, (i // 16) * CELL))
    return sheet


def draw_string(base, text, x, y):
    """Lays text out the way the game does (18-pixel advance), for mock-ups."""
    sheet = build_cached()
    for ch in text:
        c = ord(ch)
        if 32 <= c <= 127:
            i = c - 32
            g = sheet.crop(((i % 16) * CELL, (i // 16) * CELL, (i % 16 + 1) * CELL,
                            (i // 16 + 1) * CELL))
            over(base, g, (int(x), int(y)))
        x += 18


_cache = []


def build_cached():
    if not _cache:
        _cache.append(build())
    return _cache[0]
