"""Drawing helpers shared by every picture of the generator.

Everything is drawn at SS times the final size and scaled down, which gives
smooth edges without relying on Pillow's own anti-aliasing of primitives.
All randomness comes from random.Random with fixed seeds.
"""
import math
import os
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

from . import bounds

SS = 4

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/noto"]

_font_cache = {}

# The language the pictures' words are drawn in: "en", or "ja" for the
# pictures a Japanese locale gets (game/data/ja/). set_language() switches it.
LANG = "en"

# Under Japanese the Latin faces give way to Noto CJK of the same weight and
# style (Noto CJK has no italic: the upright face stands in).
_JAPANESE_FACES = {
    "DejaVuSans-Bold.ttf": "NotoSansCJK-Bold.ttc",
    "DejaVuSans.ttf": "NotoSansCJK-Regular.ttc",
    "DejaVuSansCondensed-Bold.ttf": "NotoSansCJK-Bold.ttc",
    "DejaVuSansCondensed.ttf": "NotoSansCJK-Regular.ttc",
    "DejaVuSerif-Bold.ttf": "NotoSerifCJK-Bold.ttc",
    "DejaVuSerif-BoldItalic.ttf": "NotoSerifCJK-Bold.ttc",
    "DejaVuSerif-Italic.ttf": "NotoSerifCJK-Regular.ttc",
    "DejaVuSerif.ttf": "NotoSerifCJK-Regular.ttc",
}


def set_language(lang):
    global LANG
    LANG = lang


def tr(english, japanese):
    """A picture's words in the language being drawn."""
    return japanese if LANG == "ja" else english


def font(name, size, latin=False):
    """A TrueType font by file name from the Debian font packages. Under
    Japanese the Latin faces are swapped for CJK ones unless latin is set
    (the bitmap font's glyphs)."""
    if LANG == "ja" and not latin:
        name = _JAPANESE_FACES.get(name, name)
    key = (name, size)
    if key not in _font_cache:
        for d in FONT_DIRS:
            p = os.path.join(d, name)
            if os.path.exists(p):
                _font_cache[key] = ImageFont.truetype(p, size)
                break
        else:
            raise SystemExit("font not found: " + name)
    return _font_cache[key]


SANS_B = "DejaVuSans-Bold.ttf"
SANS = "DejaVuSans.ttf"
COND_B = "DejaVuSansCondensed-Bold.ttf"
COND = "DejaVuSansCondensed.ttf"
SERIF_B = "DejaVuSerif-Bold.ttf"
SERIF_BI = "DejaVuSerif-BoldItalic.ttf"
SERIF_I = "DejaVuSerif-Italic.ttf"
SERIF = "DejaVuSerif.ttf"
ROUND_B = "NotoSansCJK-Bold.ttc"

# The palette of the whole game: a mossy forest at dusk.
INK = (42, 30, 20)
PAPER = (243, 232, 200)
PAPER_DARK = (222, 204, 160)
MOSS_DEEP = (20, 40, 30)
MOSS = (46, 92, 56)
MOSS_LIGHT = (120, 168, 84)
WOOD_DARK = (58, 36, 22)
WOOD = (110, 72, 42)
WOOD_LIGHT = (160, 112, 66)
GOLD = (240, 200, 90)
FIREFLY = (255, 232, 130)
CREAM = (255, 248, 226)


def rgba(c, a=255):
    return (c[0], c[1], c[2], a)


def mix(c1, c2, t):
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c1, c2))


def shade(c, f):
    """f < 1 darkens, f > 1 lightens towards white."""
    if f <= 1:
        return tuple(int(round(v * f)) for v in c[:3])
    return mix(c[:3], (255, 255, 255), min(1.0, f - 1))


def new(w, h, color=(0, 0, 0, 0)):
    return Image.new("RGBA", (w, h), color)


def hi(w, h, color=(0, 0, 0, 0)):
    """A supersampled canvas for a picture of w x h final pixels."""
    return Image.new("RGBA", (w * SS, h * SS), color)


def down(img, w=None, h=None):
    if w is None:
        w, h = img.size[0] // SS, img.size[1] // SS
    return premul_resize(img, (w, h))


def premul_resize(img, size, resample=Image.LANCZOS):
    """Pillow premultiplies RGBA while resizing, so edges get no dark fringes."""
    return img.resize(size, resample)


def over(base, top, xy=(0, 0)):
    """Alpha-composites top onto base at xy (in place) and returns base."""
    base.alpha_composite(top, dest=(int(xy[0]), int(xy[1])))
    return base


def paste_center(base, top, cx, cy):
    over(base, top, (int(round(cx - top.size[0] / 2)), int(round(cy - top.size[1] / 2))))


def solid(size, color):
    return Image.new("RGBA", size, rgba(color) if len(color) == 3 else color)


def with_mask(color, mask):
    """A picture of one colour whose alpha is mask."""
    img = Image.new("RGBA", mask.size, rgba(color))
    if len(color) == 4 and color[3] != 255:
        mask = mask.point(lambda v: v * color[3] // 255)
    img.putalpha(mask)
    return img


def gradient(size, top, bottom, horizontal=False):
    w, h = size
    g = Image.new("RGBA", size)
    d = ImageDraw.Draw(g)
    n = w if horizontal else h
    for i in range(n):
        t = i / max(1, n - 1)
        c = mix(top, bottom, t)
        if len(c) == 3:
            c = c + (255,)
        if horizontal:
            d.line([(i, 0), (i, h)], fill=c)
        else:
            d.line([(0, i), (w, i)], fill=c)
    return g


def fill_mask(mask, fill):
    """fill is a colour or an RGBA picture of the mask's size."""
    if isinstance(fill, Image.Image):
        img = fill.copy()
        a = ImageChops.multiply(img.getchannel("A"), mask)
        img.putalpha(a)
        return img
    return with_mask(fill, mask)


def shape_mask(size, draw_fn):
    m = Image.new("L", size, 0)
    draw_fn(ImageDraw.Draw(m))
    return m


def grow(mask, px):
    """Dilates a mask by px pixels (odd filter sizes)."""
    if px <= 0:
        return mask
    return mask.filter(ImageFilter.MaxFilter(2 * px + 1))


def shrink(mask, px):
    if px <= 0:
        return mask
    return mask.filter(ImageFilter.MinFilter(2 * px + 1))


def blur(img, r):
    return img.filter(ImageFilter.GaussianBlur(r))


def drop_shadow(mask, offset=(0, 3), radius=4, alpha=140, color=(0, 0, 0)):
    sh = with_mask(color, mask.point(lambda v: v * alpha // 255))
    sh = blur(sh, radius)
    out = new(*mask.size)
    over(out, sh, offset)
    return out


def noise_layer(w, h, cell, seed, octaves=3):
    """Smooth value noise 0..255 as an L picture (deterministic)."""
    rng = random.Random(seed)
    acc = None
    total = 0.0
    amp = 1.0
    c = cell
    for _ in range(octaves):
        gw, gh = max(2, w // c + 2), max(2, h // c + 2)
        small = Image.new("L", (gw, gh))
        small.putdata([rng.randrange(256) for _ in range(gw * gh)])
        big = small.resize((gw * c, gh * c), Image.BICUBIC).crop((0, 0, w, h))
        total += amp
        # running weighted mean of the octaves
        acc = big if acc is None else Image.blend(acc, big, amp / total)
        amp *= 0.5
        c = max(2, c // 2)
    return acc


def tint_noise(base_rgb, noise, strength):
    """An RGB picture that varies base_rgb by +-strength with the noise."""
    w, h = noise.size
    img = Image.new("RGB", (w, h), base_rgb)
    # light = noise above 128, dark below
    lighten = noise.point(lambda v: max(0, v - 128) * 2 * strength // 255)
    darken = noise.point(lambda v: max(0, 128 - v) * 2 * strength // 255)
    img = ImageChops.add(img, Image.merge("RGB", (lighten, lighten, lighten)))
    img = ImageChops.subtract(img, Image.merge("RGB", (darken, darken, darken)))
    return img.convert("RGBA")


def text_size(text, fnt, stroke=0):
    d = ImageDraw.Draw(Image.new("L", (1, 1)))
    b = d.textbbox((0, 0), text, font=fnt, stroke_width=stroke)
    return b


def text_img(text, fname, size, fill, outline=None, stroke=0, shadow=None, spacing=0,
             gloss=None):
    """Text rendered supersampled into a tightly cropped RGBA picture.

    fill: colour or (top, bottom) gradient. outline: stroke colour.
    shadow: (dx, dy, blur, alpha). Returns (img, (ox, oy)) where (ox, oy) is
    the offset of the text origin within the image.
    """
    f = font(fname, size * SS)
    st = stroke * SS
    pad = (stroke + 8) * SS
    if spacing:
        widths = [text_size(ch, f)[2] for ch in text]
        total = sum(widths) + spacing * SS * (len(text) - 1)
    else:
        total = text_size(text, f)[2]
    asc, desc = f.getmetrics()
    W, H = total + 2 * pad, asc + desc + 2 * pad
    mask = Image.new("L", (W, H), 0)
    smask = Image.new("L", (W, H), 0)
    dm, ds = ImageDraw.Draw(mask), ImageDraw.Draw(smask)

    def put(d, sw):
        if spacing:
            x = pad
            for ch, wch in zip(text, widths):
                d.text((x, pad), ch, font=f, fill=255, stroke_width=sw, stroke_fill=255)
                x += wch + spacing * SS
        else:
            d.text((pad, pad), text, font=f, fill=255, stroke_width=sw, stroke_fill=255)

    put(dm, 0)
    if stroke:
        put(ds, st)
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    if shadow:
        dx, dy, br, al = shadow
        src = smask if stroke else mask
        sh = with_mask((0, 0, 0), src.point(lambda v: v * al // 255))
        sh = blur(sh, br * SS)
        over(img, sh, (dx * SS, dy * SS))
    if stroke and outline is not None:
        over(img, with_mask(outline, smask))
    if isinstance(fill, tuple) and len(fill) == 2 and isinstance(fill[0], tuple):
        bb = mask.getbbox() or (0, 0, W, H)
        g = new(W, H)
        g.paste(gradient((W, bb[3] - bb[1]), fill[0], fill[1]), (0, bb[1]))
        g.paste(gradient((W, bb[1] + 1), fill[0], fill[0]), (0, 0))
        g.paste(gradient((W, H - bb[3]), fill[1], fill[1]), (0, bb[3]))
        over(img, fill_mask(mask, g))
    else:
        over(img, with_mask(fill, mask))
    bb = img.getbbox()
    img = img.crop(bb)
    ox, oy = pad - bb[0], pad - bb[1]
    small = premul_resize(img, (max(1, img.size[0] // SS), max(1, img.size[1] // SS)))
    return small, (ox / SS, oy / SS)


def draw_text(base, xy, text, fname, size, fill, anchor="lt", **kw):
    """Draws text on base. anchor: l/c/r + t/m/b relative to the ink box."""
    img, _ = text_img(text, fname, size, fill, **kw)
    x, y = xy
    w, h = img.size
    if anchor[0] == "c":
        x -= w / 2
    elif anchor[0] == "r":
        x -= w
    if anchor[1] == "m":
        y -= h / 2
    elif anchor[1] == "b":
        y -= h
    over(base, img, (int(round(x)), int(round(y))))
    box = (int(round(x)), int(round(y)), int(round(x)) + w, int(round(y)) + h)
    if base.size == (640, 480):
        bounds.text(box)
    return box


# Japanese lines may break between any two characters, but never before
# closing marks and small kana, nor after opening brackets.
_NO_LINE_START = set("、。，．・：；？！ー」』）】〉》ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ々")
_NO_LINE_END = set("「『（【〈《")


def _tokens(para):
    """Words and spaces for Latin text; single characters for Japanese, with
    runs of Latin letters or digits kept whole."""
    out = []
    for ch in para:
        latin = ord(ch) < 0x2E80
        if latin and out and ch != " " and out[-1][-1] != " " and ord(out[-1][-1]) < 0x2E80:
            out[-1] += ch
        else:
            out.append(ch)
    return out


def wrap(text, fname, size, width):
    f = font(fname, size)
    lines = []
    for para in text.split("\n"):
        if all(ord(ch) < 0x2E80 for ch in para):
            words = para.split(" ")
            cur = ""
            for w_ in words:
                t = (cur + " " + w_).strip()
                if text_size(t, f)[2] <= width or not cur:
                    cur = t
                else:
                    lines.append(cur)
                    cur = w_
            lines.append(cur)
            continue
        cur = ""
        for tok in _tokens(para):
            t = cur + tok
            if text_size(t.strip(), f)[2] <= width or not cur.strip() or tok in _NO_LINE_START:
                cur = t
            elif cur and cur[-1] in _NO_LINE_END:
                lines.append(cur[:-1].rstrip())
                cur = cur[-1] + tok
            else:
                lines.append(cur.rstrip())
                cur = tok.lstrip()
        lines.append(cur.strip())
    return lines


def paragraph(base, x, y, text, fname, size, fill, width, leading=None, para_gap=0, **kw):
    """Plain wrapped text drawn with Pillow's own anti-aliasing (crisp at small sizes)."""
    f = font(fname, size)
    leading = leading or int(size * 1.35)
    d = ImageDraw.Draw(base)
    for k, para in enumerate(text.split("\n")):
        if k:
            y += para_gap
        for line in wrap(para, fname, size, width):
            if line:
                d.text((x, y), line, font=f, fill=rgba(fill) if len(fill) == 3 else fill, **kw)
                if base.size == (640, 480):
                    bounds.text(d.textbbox((x, y), line, font=f))
            y += leading
    return y


def rounded_mask(size, box, r):
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).rounded_rectangle(box, r, fill=255)
    return m


def panel(w, h, r, fill, border=None, border_w=0, inner=None, shadow=True, seed=0,
          texture=0):
    """A rounded plate of exactly w x h pixels (border on its outermost pixels)."""
    c = hi(w, h)
    W, H = w * SS, h * SS
    if border is not None and border_w:
        c = over(c, with_mask(border, rounded_mask((W, H), (0, 0, W - 1, H - 1), r * SS)))
        inset = border_w * SS
    else:
        inset = 0
    body_mask = rounded_mask((W, H), (inset, inset, W - 1 - inset, H - 1 - inset),
                             max(0, r - border_w) * SS)
    if isinstance(fill, tuple) and len(fill) == 2 and isinstance(fill[0], tuple):
        body = gradient((W, H), fill[0], fill[1])
    else:
        body = solid((W, H), fill)
    if texture:
        nz = noise_layer(w, h, 8, seed, 2).resize((W, H), Image.BICUBIC)
        body = Image.composite(tint_noise(body.getpixel((W // 2, H // 2))[:3], nz, texture),
                               body, Image.new("L", (W, H), 160))
    c = over(c, fill_mask(body_mask, body))
    if inner is not None:
        # a thin light line just inside the body for a bevelled look
        ring = ImageChops.subtract(body_mask, shrink(body_mask, SS))
        ring = ring.point(lambda v: v * inner[3] // 255 if len(inner) == 4 else v)
        c = over(c, with_mask(inner[:3], ring))
    return down(c)


def arrow_poly(cx, cy, w, h, direction):
    """Points of a chunky arrow pointing left (-1) or right (+1)."""
    s = direction
    hw, hh = w / 2, h / 2
    shaft = hh * 0.45
    head = w * 0.45
    pts = [(-hw, -shaft), (hw - head, -shaft), (hw - head, -hh), (hw, 0), (hw - head, hh),
           (hw - head, shaft), (-hw, shaft)]
    return [(cx + s * px, cy + py) for px, py in pts]


def glow_dot(r, color, core=0.35):
    """A soft round glow, radius r, used for fireflies and sparkles."""
    size = int(r * 2 + 2)
    img = new(size, size)
    px = img.load()
    c = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c) / r
            if d < 1:
                a = (1 - d) ** 2
                if d < core:
                    a = 1.0
                    col = mix(color, (255, 255, 255), 0.6)
                else:
                    col = color
                px[x, y] = (col[0], col[1], col[2], int(255 * min(1, a)))
    return img


def star_points(cx, cy, r1, r2, n, rot=-math.pi / 2):
    pts = []
    for i in range(2 * n):
        r = r1 if i % 2 == 0 else r2
        a = rot + i * math.pi / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def save_png(img, path, palette=False, colors=256):
    """Writes a PNG without time stamps or text chunks. With palette the
    picture is reduced to at most colors entries (dithered)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if palette:
        if img.mode == "RGBA" and img.getextrema()[3][0] < 255:
            q = quantize_rgba(img, colors)
        else:
            q = img.convert("RGB").quantize(colors=colors, method=Image.Quantize.FASTOCTREE,
                                             dither=Image.Dither.FLOYDSTEINBERG)
        q.save(path, format="PNG", optimize=True)
    else:
        img.save(path, format="PNG", optimize=True)


def quantize_rgba(img, colors):
    """Palette for pictures with transparency: fully transparent pixels keep
    alpha 0 exactly (the game relies on holes being clear)."""
    q = img.quantize(colors=colors - 1, method=Image.Quantize.FASTOCTREE,
                     dither=Image.Dither.FLOYDSTEINBERG)
    pal = q.getpalette()[: 3 * (colors - 1)]
    # Rebuild the alpha table from the source so it stays exact where it is 0 or 255.
    a_src = img.getchannel("A")
    idx = list(q.getdata())
    asrc = list(a_src.getdata())
    n = len(pal) // 3
    sums = [0] * n
    cnt = [0] * n
    for i, a in zip(idx, asrc):
        sums[i] += a
        cnt[i] += 1
    alphas = [(sums[i] // cnt[i]) if cnt[i] else 255 for i in range(n)]
    # Index n is reserved for "fully clear".
    clear = n
    newidx = [clear if a == 0 else i for i, a in zip(idx, asrc)]
    out = Image.new("P", img.size)
    out.putpalette(pal + [0, 0, 0])
    out.putdata(newidx)
    alphas = [255 if a > 250 else max(1, a) for a in alphas]
    out.info["transparency"] = bytes(alphas + [0])
    return out
