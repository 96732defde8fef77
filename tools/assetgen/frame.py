"""The score frames frame1.png (Ivo) and frame2.png (Pellar).

Drawn over the board, so the board area 24..455 stays fully clear. The game
prints BEST at (480, 140), SCORE at (480, 192), the time bar in 480..624 x
248..268 and the per-kind gauges from y 288 (pieces at x 480, boxes 512..612),
all in dark grey, so the bar and the gauges sit on light paper.
"""
from PIL import Image, ImageDraw, ImageFilter

from . import bounds, characters
from .core import (COND_B, SANS_B, SERIF_B, blur, draw_text, gradient, new, over, rounded_mask,
                   tr, with_mask)
from .scenery import moss_texture, paper_texture, wood_texture

HOLE = (24, 24, 455, 455)  # inclusive

NAMES = [("IVO", "イヴォ"), ("PELLAR", "ペラー")]
SPECIALS = [("BLAST", "ブラスト"), ("RECOLOUR", "リカラー")]


def _inset(img, box, r, fill, edge_dark=(8, 14, 10), edge_light=(120, 150, 110)):
    x0, y0, x1, y1 = box
    w, h = x1 - x0 + 1, y1 - y0 + 1
    m = rounded_mask((w, h), (0, 0, w - 1, h - 1), r)
    over(img, with_mask(edge_light, m), (x0, y0 + 1))
    over(img, with_mask(edge_dark, m), (x0, y0 - 1))
    inner = rounded_mask((w, h), (0, 0, w - 1, h - 1), r)
    if isinstance(fill, Image.Image):
        f = fill.copy()
        f.putalpha(inner)
    else:
        f = with_mask(fill, inner)
    over(img, f, (x0, y0))


def _label(img, x, y, text):
    draw_text(img, (x, y), text, SANS_B, 13, (240, 214, 140), outline=(16, 24, 18), stroke=2,
              spacing=1)


def build(which):
    W, H = 640, 480
    img = wood_texture(W, H, 31 + which, (84, 54, 32), 18)
    # moss creeping over the top of the wood
    moss = moss_texture(W, H, 41, (52, 96, 50), 26, 6)
    mm = Image.new("L", (W, H), 0)
    md = ImageDraw.Draw(mm)
    import random
    rng = random.Random(7 + which)
    for x in range(0, W, 6):
        hgt = rng.uniform(3, 10)
        md.ellipse([x - 7, -6, x + 7, hgt + 3], fill=255)
    for _ in range(14):
        x = rng.uniform(0, W)
        md.ellipse([x - 12, -6, x + 12, rng.uniform(12, 20)], fill=255)
    mm = mm.filter(ImageFilter.GaussianBlur(1.2))
    moss.putalpha(mm)
    over(img, moss)
    # the right-hand panel: dark felt with a gold line
    px0, py0, px1, py1 = 462, 8, 633, 471
    pw, ph = px1 - px0 + 1, py1 - py0 + 1
    panel_mask = rounded_mask((pw, ph), (0, 0, pw - 1, ph - 1), 10)
    over(img, with_mask((0, 0, 0, 110), panel_mask.filter(ImageFilter.GaussianBlur(3))),
         (px0 + 2, py0 + 3))
    felt = moss_texture(pw, ph, 51, (24, 46, 34), 10, 8)
    over(felt, gradient((pw, ph), (255, 255, 255, 18), (0, 0, 0, 40)))
    felt.putalpha(panel_mask)
    over(img, felt, (px0, py0))
    ring = rounded_mask((pw, ph), (0, 0, pw - 1, ph - 1), 10)
    ring2 = rounded_mask((pw, ph), (2, 2, pw - 3, ph - 3), 8)
    from PIL import ImageChops
    over(img, with_mask((200, 160, 80), ImageChops.subtract(ring, ring2)), (px0, py0))
    bounds.panel((px0, py0, px1, py1), (200, 160, 80), 2, 10)

    # portrait medallion and name
    cx, cy, r = 586, 62, 42
    med = new(W, H)
    md = ImageDraw.Draw(med)
    md.ellipse([cx - r - 3, cy - r - 3, cx + r + 3, cy + r + 3], fill=(200, 160, 80, 255))
    md.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(48, 80, 100, 255) if which == 0
               else (96, 64, 110, 255))
    over(img, med)
    inner = Image.new("L", (W, H), 0)
    ImageDraw.Draw(inner).ellipse([cx - r, cy - r, cx + r, cy + r], fill=255)
    glow = new(W, H)
    ImageDraw.Draw(glow).ellipse([cx - 30, cy - 30, cx + 30, cy + 30],
                                 fill=(255, 230, 150, 90))
    glow = blur(glow, 10)
    por = characters.portrait(which, 96)
    layer = new(W, H)
    over(layer, glow)
    over(layer, por, (cx - 48, cy - 52))
    la = ImageChops.multiply(layer.getchannel("A"), inner)
    layer.putalpha(la)
    over(img, layer)
    draw_text(img, (507, 24), tr(*NAMES[which]), SERIF_B, 19 if which == 0 else 15,
              (255, 244, 210), anchor="ct", outline=(20, 14, 10), stroke=2)
    # the special move's hint is a picture of its own (hint()): the game shows
    # it only where the move applies and dims it once used

    # read-outs
    _label(img, 480, 121, tr("BEST", "ベスト"))
    _inset(img, (474, 136, 618, 167), 6, (12, 24, 18))
    _label(img, 480, 173, tr("SCORE", "スコア"))
    _inset(img, (474, 188, 618, 219), 6, (12, 24, 18))
    _label(img, 480, 227, tr("TIME", "タイム"))
    _inset(img, (476, 244, 627, 271), 6, (150, 112, 62), edge_dark=(40, 26, 14),
           edge_light=(230, 190, 120))
    bar = new(144, 20)
    bar = paper_texture(144, 20, 61, (246, 236, 204), 6)
    over(bar, gradient((144, 20), (255, 255, 255, 70), (120, 90, 40, 40)))
    over(img, bar, (480, 248))

    # the tally card: paper where the gauges are drawn (empty in Respect)
    cx0, cy0, cx1, cy1 = 472, 282, 624, 460
    cw, ch = cx1 - cx0 + 1, cy1 - cy0 + 1
    card = paper_texture(cw, ch, 71, (240, 228, 194), 8)
    cm = rounded_mask((cw, ch), (0, 0, cw - 1, ch - 1), 7)
    over(img, with_mask((0, 0, 0, 120), cm.filter(ImageFilter.GaussianBlur(2))), (cx0 + 1, cy0 + 2))
    # a faint fern watermark in the middle of the card
    wm = new(cw, ch)
    wd = ImageDraw.Draw(wm)
    mx = cw // 2
    wd.line([(mx, 20), (mx, ch - 16)], fill=(150, 170, 110, 60), width=2)
    for k in range(11):
        y = 30 + k * 13
        ln = 40 - abs(k - 5) * 5
        wd.ellipse([mx - ln, y - 4, mx - 2, y + 4], fill=(150, 170, 110, 45))
        wd.ellipse([mx + 2, y - 4, mx + ln, y + 4], fill=(150, 170, 110, 45))
    over(card, wm)
    card.putalpha(cm)
    over(img, card, (cx0, cy0))

    # the bezel round the board, then punch the hole
    bz = new(W, H)
    bd = ImageDraw.Draw(bz)
    bd.rectangle([18, 18, 461, 461], outline=(150, 110, 60, 255), width=2)
    bd.rectangle([20, 20, 459, 459], outline=(40, 24, 14, 255), width=2)
    bd.rectangle([22, 22, 457, 457], outline=(20, 12, 8, 255), width=2)
    over(img, bz)
    out = img.copy()
    a = Image.new("L", (W, H), 255)
    ImageDraw.Draw(a).rectangle(HOLE, fill=0)
    out.putalpha(a)
    return out


HINT_BOX = (472, 50, 540, 114)  # where the game draws a hint tile: x, y, right, bottom


def hint():
    """hint.png: the R-CLICK hint of each character's special move, two tiles
    of 68 x 64 on a see-through ground, drawn by the game at (472, 50)."""
    W, H = 640, 480
    x0, y0, x1, y1 = HINT_BOX
    out = new(2 * (x1 - x0), y1 - y0)
    for which in range(2):
        layer = new(W, H)
        draw_text(layer, (507, 56), tr("R-CLICK", "右クリック"), COND_B, 10, (200, 220, 180), anchor="ct")
        draw_text(layer, (507, 70), tr(*SPECIALS[which]), COND_B, 12, (255, 210, 120), anchor="ct",
                  outline=(20, 14, 10), stroke=1)
        _special_icon(layer, which, 507, 96)
        over(out, layer.crop(HINT_BOX), (which * (x1 - x0), 0))
    return out


def _special_icon(img, which, cx, cy):
    d = ImageDraw.Draw(img)
    # the 13-cell diamond of the special move, in little squares
    cells = [(0, 0), (1, 0), (0, 1), (-1, 0), (0, -1), (2, 0), (1, 1), (1, -1), (0, 2), (0, -2),
             (-1, 1), (-1, -1), (-2, 0)]
    s = 5
    for (dx, dy) in cells:
        x, y = cx + dx * s - 2, cy + dy * s - 2
        if which == 0:
            col = (255, 200, 90) if abs(dx) + abs(dy) < 2 else (230, 110, 50)
        else:
            col = (204, 120, 220) if abs(dx) + abs(dy) < 2 else (140, 90, 200)
        d.rectangle([x, y, x + 3, y + 3], fill=col + (255,))
