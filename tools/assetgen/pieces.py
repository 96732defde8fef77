"""The board pieces: ten 24x24 tiles, their soft shadows and the four frames
of the wild firefly lantern.

Each plain kind has its own silhouette as well as its own colour, so the
board stays readable for players who tell some colours apart poorly
(tools/check_pieces.py measures that).
"""
import math

from PIL import Image, ImageChops, ImageDraw, ImageFilter

from .core import mix, new, over, rgba, shade, star_points, with_mask

T = 24
S = 8  # supersampling of the tiles
W = T * S

# kind -> (name, base colour)
KINDS = {
    1: ("ember", (232, 72, 24)),
    2: ("sun", (252, 224, 52)),
    3: ("pebble", (96, 196, 248)),
    4: ("leaf", (0, 166, 126)),
    5: ("heart", (190, 66, 166)),
    6: ("clover", (22, 78, 192)),
    8: ("moon", (252, 246, 216)),
}
HAZARD_BODY = (36, 28, 34)
HAZARD_RED = (236, 36, 36)


def _p(pts):
    return [(x * S, y * S) for x, y in pts]


def _round(mask, r):
    """Rounds the corners of a mask by blurring and thresholding it."""
    return mask.filter(ImageFilter.GaussianBlur(r * S)).point(lambda v: 255 if v >= 128 else 0)


def _mask(kind):
    m = Image.new("L", (W, W), 0)
    d = ImageDraw.Draw(m)
    if kind == 1:  # circle
        d.ellipse(_p([(2.6, 2.4), (21.4, 21.2)]), fill=255)
    elif kind == 2:  # triangle, point up
        d.polygon(_p([(12, 1.4), (22.8, 20.6), (1.2, 20.6)]), fill=255)
        m = _round(m, 1.0)
    elif kind == 3:  # square
        d.rounded_rectangle(_p([(3.0, 2.8), (21.0, 20.8)]), 2.0 * S, fill=255)
    elif kind == 4:  # diamond
        d.polygon(_p([(12, 0.8), (23.0, 11.8), (12, 22.8), (1.0, 11.8)]), fill=255)
        m = _round(m, 0.8)
    elif kind == 5:  # heart
        d.ellipse(_p([(1.6, 3.2), (12.8, 14.0)]), fill=255)
        d.ellipse(_p([(11.2, 3.2), (22.4, 14.0)]), fill=255)
        d.polygon(_p([(2.4, 11.0), (21.6, 11.0), (12, 21.6)]), fill=255)
        m = _round(m, 0.7)
    elif kind == 6:  # plus / clover cross
        d.rounded_rectangle(_p([(8.2, 1.4), (15.8, 22.4)]), int(3.0 * S), fill=255)
        d.rounded_rectangle(_p([(1.6, 8.0), (22.4, 15.8)]), int(3.0 * S), fill=255)
        m = _round(m, 0.8)
    elif kind == 8:  # crescent moon
        d.ellipse(_p([(2.0, 2.0), (22.0, 22.0)]), fill=255)
        d.ellipse(_p([(7.6, -0.6), (25.4, 17.4)]), fill=0)
        m = _round(m, 0.5)
    elif kind == 7:  # hazard: spiked thorn-bomb
        d.polygon(_p(star_points(12, 12, 11.6, 7.2, 10, rot=-math.pi / 2)), fill=255)
        d.ellipse(_p([(3.6, 3.6), (20.4, 20.4)]), fill=255)
    return m


def _shrink(m, px):
    k = int(round(px * S))
    k = k + 1 if k % 2 == 0 else k
    return m.filter(ImageFilter.MinFilter(k))


def _gem(mask, base, kind):
    """Outline, body with a vertical light gradient, a soft top sheen and a glint."""
    img = Image.new("RGBA", (W, W), (0, 0, 0, 0))
    outline = shade(base, 0.45) if kind != 8 else (150, 146, 172)
    over(img, with_mask(outline, mask))
    body = _shrink(mask, 1.8)
    top = shade(base, 1.3) if kind not in (2, 8) else shade(base, 1.12)
    bottom = shade(base, 0.8) if kind not in (2, 8) else shade(base, 0.9)
    grad = Image.new("RGBA", (W, W))
    gd = ImageDraw.Draw(grad)
    bb = mask.getbbox()
    for y in range(W):
        t = min(1.0, max(0.0, (y - bb[1]) / max(1, bb[3] - bb[1])))
        t = t * t * (3 - 2 * t)
        gd.line([(0, y), (W, y)], fill=rgba(mix(top, bottom, t)))
    g = grad.copy()
    g.putalpha(body)
    over(img, g)
    # sheen: the upper part of the body, lightened
    sheen = Image.new("L", (W, W), 0)
    sd = ImageDraw.Draw(sheen)
    sd.ellipse([bb[0] + 2 * S, bb[1] - 6 * S, bb[2] - 2 * S, bb[1] + (bb[3] - bb[1]) * 0.55], fill=110)
    sheen = ImageChops.multiply(sheen, _shrink(body, 1.2)).filter(ImageFilter.GaussianBlur(S))
    over(img, with_mask((255, 255, 255), sheen))
    # a rim of darker colour at the bottom inside the body
    return img


def _glint(img, x, y, r=1.6):
    g = Image.new("L", (W, W), 0)
    ImageDraw.Draw(g).ellipse([(x - r) * S, (y - r) * S, (x + r) * S, (y + r) * S], fill=235)
    g = g.filter(ImageFilter.GaussianBlur(0.5 * S))
    over(img, with_mask((255, 255, 255), g))


def _detail(img, kind, base):
    d = ImageDraw.Draw(img)
    dark = rgba(shade(base, 0.55), 150)
    if kind == 1:  # berry: a small leaf stem on top
        _glint(img, 8.0, 7.6, 2.0)
        d.ellipse(_p([(11.0, 2.8), (13.0, 4.6)]), fill=rgba((60, 110, 40)))
    elif kind == 2:
        _glint(img, 10.4, 8.2, 1.5)
    elif kind == 3:
        _glint(img, 7.4, 7.2, 1.7)
    elif kind == 4:  # leaf vein
        d.line(_p([(12, 4.5), (12, 19.5)]), fill=rgba(shade(base, 0.6), 170), width=int(1.0 * S))
        _glint(img, 9.0, 8.6, 1.5)
    elif kind == 5:
        _glint(img, 7.2, 7.6, 1.8)
    elif kind == 6:  # a small engraved dot
        d.ellipse(_p([(9.6, 9.6), (14.4, 14.4)]), fill=dark)
        _glint(img, 8.6, 6.6, 1.5)
    elif kind == 8:
        _glint(img, 6.6, 9.0, 1.4)


def _hazard(mask):
    img = Image.new("RGBA", (W, W), (0, 0, 0, 0))
    # spikes and ring in warning red, dark body, white skull
    over(img, with_mask((70, 0, 0), mask))
    over(img, with_mask(HAZARD_RED, _shrink(mask, 1.2)))
    body = Image.new("L", (W, W), 0)
    ImageDraw.Draw(body).ellipse(_p([(4.8, 4.8), (19.2, 19.2)]), fill=255)
    over(img, with_mask((12, 8, 10), body))
    inner = Image.new("L", (W, W), 0)
    ImageDraw.Draw(inner).ellipse(_p([(6.0, 6.0), (18.0, 18.0)]), fill=255)
    over(img, with_mask(HAZARD_BODY, inner))
    d = ImageDraw.Draw(img)
    # skull
    skull = (250, 246, 236, 255)
    d.ellipse(_p([(8.0, 7.2), (16.0, 14.6)]), fill=skull)
    d.rounded_rectangle(_p([(9.4, 12.6), (14.6, 16.4)]), int(0.8 * S), fill=skull)
    d.ellipse(_p([(9.2, 9.6), (11.6, 12.0)]), fill=(20, 10, 10, 255))
    d.ellipse(_p([(12.4, 9.6), (14.8, 12.0)]), fill=(20, 10, 10, 255))
    d.polygon(_p([(12, 12.4), (11.3, 13.6), (12.7, 13.6)]), fill=(20, 10, 10, 255))
    for x in (10.8, 12.0, 13.2):
        d.line(_p([(x, 14.6), (x, 16.4)]), fill=(20, 10, 10, 255), width=int(0.5 * S))
    return img


def _finish(big, size=T):
    """The supersampled drawing brought down to its size: 24 on the board,
    larger for the desktop icons, which are drawn, never enlarged."""
    return big.resize((size, size), Image.LANCZOS)


def piece(kind, size=T):
    if kind == 0:
        return empty_cell()
    if kind == 9:
        return wild_frame(0, baked_glow=True)
    m = _mask(kind)
    if kind == 7:
        return _finish(_hazard(m), size)
    name, base = KINDS[kind]
    img = _gem(m, base, kind)
    _detail(img, kind, base)
    return _finish(img, size)


def empty_cell():
    """A quiet empty cell: a faint hollow in the moss."""
    img = Image.new("RGBA", (W, W), (0, 0, 0, 0))
    m = Image.new("L", (W, W), 0)
    ImageDraw.Draw(m).ellipse(_p([(8.5, 8.5), (15.5, 15.5)]), fill=40)
    m = m.filter(ImageFilter.GaussianBlur(1.5 * S))
    over(img, with_mask((0, 0, 0), m))
    l = Image.new("L", (W, W), 0)
    ImageDraw.Draw(l).arc(_p([(8.5, 8.5), (15.5, 15.5)]), 20, 160, fill=36, width=S)
    over(img, with_mask((200, 255, 190), l.filter(ImageFilter.GaussianBlur(0.4 * S))))
    return _finish(img)


def shadow(kind, size=T):
    if kind == 0:
        return Image.new("RGBA", (size, size), (0, 0, 0, 0))
    if kind == 9:
        m = _lantern_mask()
    else:
        m = _mask(kind)
    sh = Image.new("L", (W, W), 0)
    sh.paste(m, (int(0.8 * S), int(1.6 * S)))
    sh = sh.point(lambda v: v * 150 // 255).filter(ImageFilter.GaussianBlur(1.1 * S))
    img = with_mask((4, 12, 6), sh)
    return _finish(img, size)


# ---- wild firefly lantern ---------------------------------------------------

RAINBOW = [(255, 90, 80), (255, 190, 60), (250, 240, 90), (90, 220, 120), (80, 170, 255),
           (190, 110, 255)]


def _lantern_mask():
    m = Image.new("L", (W, W), 0)
    d = ImageDraw.Draw(m)
    d.rounded_rectangle(_p([(3.0, 6.6), (21.0, 22.4)]), int(3.2 * S), fill=255)
    d.rounded_rectangle(_p([(6.0, 3.4), (18.0, 7.6)]), int(1.4 * S), fill=255)
    d.arc(_p([(8.0, 0.4), (16.0, 6.8)]), 180, 360, fill=255, width=int(1.4 * S))
    return m


def wild_frame(i, baked_glow=False):
    """Frame i of the firefly lantern. The glass is see-through so the game's
    pulsing glow box (x 4..19, y 8..20 of the cell) shines from inside; the
    rainbow rim covers the box's corners."""
    img = Image.new("RGBA", (W, W), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # handle and cap
    d.arc(_p([(8.0, 0.4), (16.0, 6.8)]), 180, 360, fill=(70, 50, 30, 255), width=int(1.4 * S))
    d.rounded_rectangle(_p([(6.0, 3.4), (18.0, 7.6)]), int(1.4 * S), fill=(92, 62, 34, 255))
    d.rounded_rectangle(_p([(6.8, 4.0), (17.2, 5.4)]), int(0.6 * S), fill=(150, 108, 60, 255))
    # rainbow rim: colours rotate with the frame
    rim = Image.new("L", (W, W), 0)
    rd = ImageDraw.Draw(rim)
    rd.rounded_rectangle(_p([(3.0, 6.6), (21.0, 22.4)]), int(3.2 * S), fill=255)
    hole = Image.new("L", (W, W), 0)
    ImageDraw.Draw(hole).rounded_rectangle(_p([(5.4, 9.0), (18.6, 20.0)]), int(2.2 * S), fill=255)
    rim = ImageChops.subtract(rim, hole)
    col = Image.new("RGBA", (W, W))
    cd = ImageDraw.Draw(col)
    cx, cy = 12 * S, 14.5 * S
    n = 36
    for k in range(n):
        a0 = 360 * k / n + 90 * i
        c = RAINBOW[int((k / n) * len(RAINBOW)) % len(RAINBOW)]
        c2 = RAINBOW[(int((k / n) * len(RAINBOW)) + 1) % len(RAINBOW)]
        t = (k / n) * len(RAINBOW) % 1
        cd.pieslice([cx - 20 * S, cy - 20 * S, cx + 20 * S, cy + 20 * S], a0, a0 + 360 / n + 1,
                    fill=rgba(mix(c, c2, t)))
    col.putalpha(rim)
    over(img, col)
    # rim outline
    ol = ImageChops.subtract(rim.filter(ImageFilter.MaxFilter(5)), rim)
    ol = ImageChops.add(ol, ImageChops.subtract(hole, hole.filter(ImageFilter.MinFilter(5))))
    over(img, with_mask((40, 26, 30), ol))
    # glass: faintly tinted, mostly clear so the glow shows through
    glass = hole.point(lambda v: v * 200 // 255 if baked_glow else v * 70 // 255)
    over(img, with_mask((255, 236, 140) if baked_glow else (255, 250, 220), glass))
    # the firefly: a bright dot circling inside the glass
    ang = math.radians(90 * i + 30)
    fx, fy = 12 + 3.2 * math.cos(ang), 14.5 + 2.4 * math.sin(ang)
    g = Image.new("L", (W, W), 0)
    ImageDraw.Draw(g).ellipse([(fx - 2.6) * S, (fy - 2.6) * S, (fx + 2.6) * S, (fy + 2.6) * S],
                              fill=255)
    g = g.filter(ImageFilter.GaussianBlur(1.2 * S))
    over(img, with_mask((255, 255, 200), g))
    core = Image.new("L", (W, W), 0)
    ImageDraw.Draw(core).ellipse([(fx - 1.1) * S, (fy - 1.1) * S, (fx + 1.1) * S,
                                  (fy + 1.1) * S], fill=255)
    over(img, with_mask((255, 255, 255), core))
    # sparkles around the rim, one per frame position
    for k in range(2):
        a = math.radians(90 * i + 180 * k + 45)
        sx, sy = 12 + 10.2 * math.cos(a), 14 + 8.6 * math.sin(a)
        sp = Image.new("L", (W, W), 0)
        ImageDraw.Draw(sp).polygon([(p[0] * S, p[1] * S) for p in
                                    star_points(sx, sy, 2.6, 0.7, 4, rot=0)], fill=255)
        over(img, with_mask((255, 255, 255), sp))
    return _finish(img)


def strip(tiles):
    out = new(T * len(tiles), T)
    for k, t in enumerate(tiles):
        over(out, t, (k * T, 0))
    return out


def build():
    tiles = [piece(k) for k in range(10)]
    shadows = [shadow(k) for k in range(10)]
    wild = [wild_frame(i) for i in range(4)]
    return strip(tiles), strip(shadows), strip(wild)
