"""The full-screen pictures: title, logo, story, start page, rules, ranking,
game over, loading, the start banner, the now-loading card and the icon."""
import math
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter

from . import bounds, characters, layout, pieces
from .core import (COND_B, INK, ROUND_B, SANS_B, SERIF, SERIF_B, SERIF_BI, SERIF_I, SS, blur,
                   down, draw_text, font, glow_dot, gradient, hi, mix, new, over, paragraph, rgba,
                   rounded_mask, tr, with_mask)
from .scenery import (board_back, fireflies, forest, moss_texture, mushroom, paper_texture,
                      wood_texture)

W, H = 640, 480
PAPER = (244, 233, 202)
PAPER_EDGE = (196, 164, 112)
LEAF = (70, 120, 60)


# ---- buttons ----------------------------------------------------------------

def plate(rect, label, style="paper", size=None, icon=None, fname=SERIF_B):
    """A button plate covering exactly the inclusive rectangle."""
    l, t, r, b = rect
    w, h = r - l + 1, b - t + 1
    if style == "paper":
        outer, body_top, body_bottom, line, ink = (92, 58, 30), (252, 244, 220), (230, 212, 168), \
            (196, 150, 80), INK
    elif style == "option":
        # light rim so the game's dark selection outline shows clearly
        outer, body_top, body_bottom, line, ink = (255, 252, 240), (250, 242, 214), \
            (232, 216, 172), (190, 150, 90), INK
    elif style == "gold":
        outer, body_top, body_bottom, line, ink = (70, 42, 20), (255, 226, 140), (226, 170, 70), \
            (255, 244, 200), (60, 36, 16)
    else:
        raise ValueError(style)
    c = hi(w, h)
    Wh, Hh = w * SS, h * SS
    rad = min(8, h // 5) * SS
    c = over(c, with_mask(outer, rounded_mask((Wh, Hh), (0, 0, Wh - 1, Hh - 1), rad)))
    inset = 2 * SS if style != "option" else int(1.5 * SS)
    bm = rounded_mask((Wh, Hh), (inset, inset, Wh - 1 - inset, Hh - 1 - inset), rad - inset)
    g = gradient((Wh, Hh), body_top, body_bottom)
    g.putalpha(bm)
    over(c, g)
    ring = ImageChops.subtract(bm, rounded_mask((Wh, Hh), (inset + SS, inset + SS,
                                                           Wh - 1 - inset - SS,
                                                           Hh - 1 - inset - SS), rad - inset - SS))
    over(c, with_mask(line, ring.point(lambda v: v * 160 // 255)))
    img = down(c)
    img.info["rim"] = (outer, rad // SS)
    if label:
        size = size or max(10, min(20, int(h * 0.55)))
        cx = w / 2 + (10 if icon is not None else 0)
        img.info["label"] = draw_text(img, (cx, h / 2 + 0.5), label, fname, size, ink, anchor="cm")
    if icon is not None:
        if icon.size[1] > h - 6:
            # a low plate takes a smaller icon, clear of its rim
            side = h - 6
            icon = icon.resize((side, side), Image.LANCZOS)
        over(img, icon, (8, (h - icon.size[1]) // 2))
        ink = icon.getbbox() or (0, 0, 0, 0)
        top = (h - icon.size[1]) // 2
        img.info["icon"] = (8 + ink[0], top + ink[1], 8 + ink[2], top + ink[3])
    return img


def _record_plate(rect, p):
    l, t = rect[0], rect[1]
    rim, radius = p.info["rim"]
    owner = bounds.plate(rect, rim, radius)
    for key in ("label", "icon"):
        if key in p.info:
            a, b, c, d = p.info[key]
            bounds.text((l + a, t + b, l + c, t + d), owner)


def put_plate(img, rect, *a, **kw):
    p = plate(rect, *a, **kw)
    # soft shadow below the plate, kept under the plate's own pixels
    sh = Image.new("L", (W, H), 0)
    l, t, r, b = rect
    ImageDraw.Draw(sh).rounded_rectangle([l + 1, t + 2, r + 1, b + 2], 6, fill=120)
    sh = sh.filter(ImageFilter.GaussianBlur(1.2))
    over(img, with_mask((0, 0, 0), sh))
    over(img, p, (l, t))
    _record_plate(rect, p)


def arrow_plate(img, rect, direction):
    l, t, r, b = rect
    p = plate(rect, None, "gold")
    w, h = p.size
    c = hi(w, h)
    d = ImageDraw.Draw(c)
    cx, cy = w / 2 * SS, h / 2 * SS
    aw, ah = 30 * SS, 18 * SS
    pts = []
    s = direction
    for (x, y) in [(-0.5, -0.22), (0.08, -0.22), (0.08, -0.5), (0.5, 0), (0.08, 0.5), (0.08, 0.22),
                   (-0.5, 0.22)]:
        pts.append((cx + s * x * aw, cy + y * ah))
    d.polygon(pts, fill=(70, 42, 20, 255))
    over(p, down(c))
    sh = Image.new("L", (W, H), 0)
    ImageDraw.Draw(sh).rounded_rectangle([l + 1, t + 2, r + 1, b + 2], 6, fill=120)
    over(img, with_mask((0, 0, 0), sh.filter(ImageFilter.GaussianBlur(1.2))))
    over(img, p, (l, t))
    _record_plate(rect, p)


# ---- shared page furniture -------------------------------------------------------

def wood_page(seed):
    img = wood_texture(W, H, seed, (70, 46, 28), 16)
    over(img, gradient((W, H), (0, 0, 0, 0), (0, 0, 0, 90)))
    return img


def paper_sheet(img, box, seed, radius=10):
    x0, y0, x1, y1 = box
    w, h = x1 - x0 + 1, y1 - y0 + 1
    m = rounded_mask((w, h), (0, 0, w - 1, h - 1), radius)
    over(img, with_mask((0, 0, 0, 140), m.filter(ImageFilter.GaussianBlur(4))), (x0 + 3, y0 + 5))
    sheet = paper_texture(w, h, seed, PAPER, 9)
    # darker, burnt rim
    rim = Image.new("L", (w, h), 0)
    rd = ImageDraw.Draw(rim)
    for i in range(14):
        rd.rounded_rectangle([i, i, w - 1 - i, h - 1 - i], radius, outline=int(70 * (1 - i / 14) ** 2))
    over(sheet, with_mask((120, 80, 30), rim))
    sheet.putalpha(m)
    over(img, sheet, (x0, y0))
    bounds.panel(box, None, radius=radius)
    return img


def heading(img, x, y, text, size=30, anchor="lt", color=(92, 52, 22)):
    return draw_text(img, (x, y), text, SERIF_B, size, color, anchor=anchor,
                     outline=(255, 248, 228), stroke=2, shadow=(1, 2, 2, 90))


def sprig(img, x, y, flip=False):
    """A small sprig of moss leaves for page corners."""
    c = hi(60, 30)
    d = ImageDraw.Draw(c)
    k = SS
    d.line([(4 * k, 24 * k), (56 * k, 8 * k)], fill=rgba(LEAF), width=2 * k)
    for i in range(5):
        px = (10 + i * 10) * k
        py = (22 - i * 3.2) * k
        d.ellipse([px - 5 * k, py - 9 * k, px + 3 * k, py - 1 * k], fill=rgba(mix(LEAF, (150, 190, 90), i / 5)))
        d.ellipse([px - 1 * k, py + 0 * k, px + 7 * k, py + 6 * k], fill=rgba(mix(LEAF, (120, 170, 80), i / 5)))
    s = down(c)
    if flip:
        s = s.transpose(Image.FLIP_LEFT_RIGHT)
    over(img, s, (x, y))


def hint(img, x, y, text, color=(236, 222, 188), anchor="ct", size=12):
    draw_text(img, (x, y), text, SANS_B, size, color, anchor=anchor, outline=(20, 14, 10), stroke=1)


def page_dots(img, n, cur, cx, cy):
    d = ImageDraw.Draw(img)
    for i in range(n):
        x = cx + (i - (n - 1) / 2) * 16
        r = 5 if i == cur else 3.5
        d.ellipse([x - r, cy - r, x + r, cy + r],
                  fill=(255, 220, 120, 255) if i == cur else (180, 150, 110, 255))


# ---- board diagrams -------------------------------------------------------------

class Diagram:
    """A little piece of board for the rule pages, drawn as the game draws it."""

    def __init__(self, assets, cols, rows, cells):
        self.obj, self.shadow, self.wild = assets
        self.cols, self.rows = cols, rows
        back = board_back().convert("RGBA")
        self.img = back.crop((48, 48, 48 + cols * 24, 48 + rows * 24))
        grid = new(cols * 24, rows * 24)
        g = ImageDraw.Draw(grid)
        for x in range(24, cols * 24, 24):
            g.line([(x, 0), (x, rows * 24)], fill=(0, 0, 0, 128))
        for y in range(24, rows * 24, 24):
            g.line([(0, y), (cols * 24, y)], fill=(0, 0, 0, 128))
        over(self.img, grid)
        self.cells = cells
        self.overlay = new(cols * 24, rows * 24)

    def tile(self, strip, k):
        return strip.crop((24 * k, 0, 24 * k + 24, 24))

    def draw_cells(self, faded=()):
        for (c, r), k in sorted(self.cells.items()):
            x, y = c * 24, r * 24
            if k == 9:
                ImageDraw.Draw(self.img).rectangle([x + 4, y + 8, x + 19, y + 20],
                                                   fill=(230, 230, 0, 255))
                t = self.tile(self.wild, 0)
            else:
                over(self.img, self.tile(self.shadow, k), (x, y))
                t = self.tile(self.obj, k)
            if (c, r) in faded:
                t = t.copy()
                t.putalpha(t.getchannel("A").point(lambda v: v * 90 // 255))
            over(self.img, t, (x, y))

    def cursor(self, c, r, grey=False):
        col = (32, 32, 32, 128) if grey else (255, 0, 0, 128)
        self.shade_cells([(c, r)], col)

    def ring(self, c, r, color=(255, 236, 120)):
        d = ImageDraw.Draw(self.overlay)
        d.ellipse([c * 24 - 2, r * 24 - 2, c * 24 + 25, r * 24 + 25], outline=rgba(color), width=2)

    def cross(self, c, r):
        d = ImageDraw.Draw(self.overlay)
        d.line([(c * 24 + 4, r * 24 + 4), (c * 24 + 19, r * 24 + 19)], fill=(255, 255, 255, 230), width=3)
        d.line([(c * 24 + 19, r * 24 + 4), (c * 24 + 4, r * 24 + 19)], fill=(255, 255, 255, 230), width=3)

    def ray(self, c0, r0, c1, r1, color=(255, 240, 150)):
        x0, y0 = c0 * 24 + 12, r0 * 24 + 12
        x1, y1 = c1 * 24 + 12, r1 * 24 + 12
        dx, dy = (x1 > x0) - (x1 < x0), (y1 > y0) - (y1 < y0)
        x0 += dx * 8
        y0 += dy * 8
        x1 -= dx * 11
        y1 -= dy * 11
        layer = hi(self.cols * 24, self.rows * 24)
        d = ImageDraw.Draw(layer)
        k = SS
        d.line([(x0 * k, y0 * k), (x1 * k, y1 * k)], fill=(40, 20, 10, 200), width=5 * k)
        d.line([(x0 * k, y0 * k), (x1 * k, y1 * k)], fill=rgba(color), width=3 * k)
        px, py = -dy, dx
        tip = (x1 + dx * 4, y1 + dy * 4)
        pts = [(tip[0] * k, tip[1] * k), ((x1 - dx * 3 + px * 5) * k, (y1 - dy * 3 + py * 5) * k),
               ((x1 - dx * 3 - px * 5) * k, (y1 - dy * 3 - py * 5) * k)]
        d.polygon(pts, fill=rgba(color), outline=(40, 20, 10, 200))
        over(self.overlay, down(layer))

    def shade_cells(self, cells, color=(255, 200, 80, 90)):
        layer = new(*self.img.size)
        d = ImageDraw.Draw(layer)
        for (c, r) in cells:
            d.rectangle([c * 24, r * 24, c * 24 + 23, r * 24 + 23], fill=color)
        over(self.img, layer)

    def result(self):
        out = self.img.copy()
        over(out, self.overlay)
        frame = new(out.size[0] + 6, out.size[1] + 6, (52, 32, 18, 255))
        ImageDraw.Draw(frame).rectangle([1, 1, out.size[0] + 4, out.size[1] + 4],
                                        outline=(170, 126, 70, 255))
        over(frame, out, (3, 3))
        frame.info["rim"] = ((52, 32, 18), 0)
        return frame


def place(img, pic, x, y, shadow=True):
    if "rim" in pic.info:
        bounds.panel((x, y, x + pic.size[0] - 1, y + pic.size[1] - 1), pic.info["rim"][0])
    if shadow:
        m = Image.new("L", (W, H), 0)
        m.paste(255, (x + 3, y + 4, x + 3 + pic.size[0], y + 4 + pic.size[1]))
        over(img, with_mask((0, 0, 0), m.point(lambda v: v * 90 // 255).filter(
            ImageFilter.GaussianBlur(3))))
    over(img, pic, (x, y))


def tile_of(strip, k):
    return strip.crop((24 * k, 0, 24 * k + 24, 24))


def caption(img, x, y, text, size=12, color=(70, 48, 28), anchor="ct"):
    draw_text(img, (x, y), text, SANS_B, size, color, anchor=anchor)


def note(img, x, y, text, width=180, size=11, color=(96, 62, 30)):
    """A small wrapped caption under a diagram."""
    return paragraph(img, x, y, text, SANS_B, size, color, width, leading=size + 3)


def body_text(img, x, y, text, width, size=14, color=INK, leading=None, fname=SERIF, gap=6):
    return paragraph(img, x, y, text, fname, size, color, width, leading=leading, para_gap=gap)


# ---- the pictures ---------------------------------------------------------------

def logo():
    """KORVAMOSS in mossy letters, with moss dripping over their tops."""
    img = new(W, H)
    text = "KORVAMOSS"
    f = font(ROUND_B, 60 * SS)
    layer = Image.new("L", (W * SS, 200 * SS), 0)
    d = ImageDraw.Draw(layer)
    x = 0
    xs = []
    for ch in text:
        bb = d.textbbox((0, 0), ch, font=f)
        xs.append((x, ch))
        x += bb[2] - bb[0] + 4 * SS
    total = x - 4 * SS
    ox = 236 * SS - total // 2
    oy = 10 * SS
    for x, ch in xs:
        bb = d.textbbox((0, 0), ch, font=f)
        d.text((ox + x - bb[0], oy), ch, font=f, fill=255)
    letters = layer
    bb = letters.getbbox()
    # moss caps: blobs along each letter's top edge
    rng = random.Random(5)
    moss = Image.new("L", letters.size, 0)
    md = ImageDraw.Draw(moss)
    lp = letters.load()
    for xx in range(bb[0], bb[2], 3 * SS):
        for yy in range(bb[1], bb[3], SS):
            if lp[xx, yy] > 128:
                r = rng.uniform(3, 6) * SS
                md.ellipse([xx - r, yy - r * 0.9, xx + r, yy + r * 1.1], fill=255)
                if rng.random() < 0.12:
                    dl = rng.uniform(8, 16) * SS
                    md.rounded_rectangle([xx - 2 * SS, yy, xx + 2 * SS, yy + dl], 2 * SS, fill=255)
                    md.ellipse([xx - 3 * SS, yy + dl - 3 * SS, xx + 3 * SS, yy + dl + 3 * SS], fill=255)
                break
    moss = ImageChops.multiply(moss, letters.filter(ImageFilter.MaxFilter(2 * SS + 1)))
    outline = letters.filter(ImageFilter.GaussianBlur(2.2 * SS)).point(lambda v: min(255, v * 6))
    outline2 = outline.filter(ImageFilter.GaussianBlur(1.8 * SS)).point(lambda v: min(255, v * 6))
    big = Image.new("RGBA", letters.size, (0, 0, 0, 0))
    sh = with_mask((0, 0, 0), outline2.point(lambda v: v * 150 // 255))
    over(big, blur(sh, 4 * SS), (3 * SS, 6 * SS))
    over(big, with_mask((255, 240, 196), outline2))
    over(big, with_mask((26, 40, 22), outline))
    fill = gradient(letters.size, (246, 214, 120), (196, 110, 40))
    fill.putalpha(letters)
    over(big, fill)
    # a shine over the upper half of the letters
    shine = Image.new("L", letters.size, 0)
    ImageDraw.Draw(shine).rectangle([0, 0, letters.size[0], bb[1] + (bb[3] - bb[1]) * 0.45], fill=70)
    over(big, with_mask((255, 255, 255), ImageChops.multiply(shine, letters)))
    mossfill = gradient(letters.size, (170, 214, 96), (60, 124, 52))
    mtex = moss_texture(letters.size[0] // SS, letters.size[1] // SS, 9, (110, 170, 70), 40, 3)
    mtex = mtex.resize(letters.size)
    mossfill = Image.blend(mossfill, mtex, 0.45)
    mossfill.putalpha(moss)
    mo = with_mask((26, 40, 22), moss.filter(ImageFilter.GaussianBlur(1.2 * SS)).point(
        lambda v: min(255, v * 4)))
    over(big, mo)
    over(big, mossfill)
    small = down(big)
    over(img, small, (0, 22))
    # subtitle and a few fireflies round the letters
    draw_text(img, (233, 136), tr("a tidy-up in the mossy woods", "苔の森のおかたづけ"), SERIF_BI, 17, (255, 244, 214),
              anchor="ct", outline=(20, 30, 22), stroke=2)
    fireflies(img, 77, 9, (20, 20, 450, 160), 3, 6)
    return img


def title(assets):
    img = forest(seed=21, moon=(560, 76), ground=400)
    # Ivo and Pellar on the forest floor
    over(img, mushroom(1.6), (18, 408))
    over(img, mushroom(1.0, (230, 160, 40)), (372, 436))
    iv = characters.ivo(250)
    pe = characters.pellar(244)
    over(img, pe, (176, 224))
    over(img, iv, (20, 212))
    # fireflies and pieces floating above the pair
    obj = assets[0]
    for (k, x, y) in ((1, 300, 214), (3, 338, 252), (5, 226, 192), (8, 380, 206), (4, 160, 222)):
        g = glow_dot(10, (255, 240, 190))
        over(img, g, (x + 2, y + 2))
        over(img, tile_of(assets[1], k), (x, y))
        over(img, tile_of(obj, k), (x, y))
    # a wooden post behind the menu plates
    post = new(W, H)
    pd = ImageDraw.Draw(post)
    pd.rectangle([498, 206, 516, 479], fill=(66, 42, 24, 255), outline=(30, 18, 10, 255))
    over(img, post)
    for k, rect in enumerate(layout.MENU):
        icon = tile_of(obj, [1, 2, 3, 5, 7][k])
        put_plate(img, rect, tr(layout.MENU_LABELS[k], layout.MENU_LABELS_JA[k]), "paper", size=19, icon=icon)
    return img.convert("RGB")


STORY = (
    "Deep in the Korva woods the moss keeps everything it finds: pebbles, berries, "
    "lost buttons, even a slice of moon. Once a year it grows so full that the "
    "forest can hardly breathe, and somebody has to tidy it up.\n"
    "This year the job falls to Ivo, a gnome who mends fireworks and rarely mends "
    "anything else, and to Pellar, a painter who believes any colour can be talked "
    "into becoming another.\n"
    "They have seventy-seven seconds before the moss falls asleep again. Keep clear "
    "of the thorn-bombs, follow the firefly lanterns, and clear the KORVAMOSS!"
)

STORY_JA = (
    "コルヴァの森の苔は、見つけたものを何でもしまいこみます。小石、木の実、なくしたボタン、"
    "月のかけらまで。年に一度、苔がいっぱいになりすぎて森が息苦しくなると、だれかが片づけ"
    "なければなりません。\n"
    "今年その役目を任されたのは、花火の修理ばかりしているノームのイヴォと、どんな色も説得"
    "すれば別の色になると信じている絵描きのペラー。\n"
    "苔がまた眠りにつくまで、残りは77秒。トゲ爆弾に気をつけて、ホタルのランタンを追いかけ、"
    "KORVAMOSSを片づけよう！")


def story(assets):
    img = wood_page(81)
    paper_sheet(img, (20, 16, 619, 463), 82)
    heading(img, 48, 34, tr("STORY", "ストーリー"))
    sprig(img, 168, 40)
    y = 90
    y = body_text(img, 48, y, tr(STORY, STORY_JA), 352, size=15, leading=22, gap=12)
    # the two heroes with a little scene
    scene = forest(seed=88, w=190, h=300, moon=(150, 50), ground=236, flies=10)
    frame = new(198, 308, (70, 44, 24, 255))
    ImageDraw.Draw(frame).rectangle([1, 1, 196, 306], outline=(200, 160, 90, 255))
    over(frame, scene, (4, 4))
    over(frame, characters.ivo(150, "wink"), (0, 148))
    over(frame, characters.pellar(146), (84, 152))
    place(img, frame, 414, 52)
    caption(img, 513, 366, tr("Ivo and Pellar", "イヴォとペラー"), size=13)
    caption(img, 320, 430, tr("Right click: back to the title", "右クリック：タイトルへ戻る"), color=(120, 84, 48))
    return img.convert("RGB")


def start_page(assets):
    img = wood_page(91)
    paper_sheet(img, (20, 16, 619, 463), 92)
    heading(img, 320, 30, tr("NEW GAME", "ニューゲーム"), anchor="ct")
    sprig(img, 150, 36)
    sprig(img, 430, 36, flip=True)
    # portraits above the character options
    for k in range(2):
        l, t, r, b = layout.CHARACTER[k]
        cx = (l + r) // 2
        med = new(W, H)
        md = ImageDraw.Draw(med)
        md.ellipse([cx - 40, 108, cx + 40, 188], fill=(200, 160, 80, 255))
        md.ellipse([cx - 37, 111, cx + 37, 185], fill=(48, 80, 100, 255) if k == 0 else (96, 64, 110, 255))
        over(img, med)
        por = characters.portrait(k, 84)
        mask = Image.new("L", (W, H), 0)
        ImageDraw.Draw(mask).ellipse([cx - 37, 111, cx + 37, 185], fill=255)
        layer = new(W, H)
        over(layer, por, (cx - 42, 104))
        layer.putalpha(ImageChops.multiply(layer.getchannel("A"), mask))
        over(img, layer)
    # dark bands that carry the options
    for (y0, y1, label) in ((194, 234, tr("CHARACTER", "キャラクター")), (248, 288, tr("MODE", "モード"))):
        band = new(W, H)
        ImageDraw.Draw(band).rounded_rectangle([60, y0, 580, y1], 10, fill=(52, 78, 52, 255),
                                               outline=(30, 46, 30, 255), width=2)
        over(img, band)
        bounds.panel((60, y0, 580, y1), (30, 46, 30), 2, 10)
        draw_text(img, (222, (y0 + y1) / 2), label, SANS_B, 14, (255, 240, 200), anchor="rm",
                  outline=(20, 30, 20), stroke=1)
    for k, name in enumerate([tr("Ivo", "イヴォ"), tr("Pellar", "ペラー")]):
        put_plate(img, layout.CHARACTER[k], name, "option", size=14)
    for k, name in enumerate([tr("Standard", "スタンダード"), tr("Respect", "リスペクト")]):
        put_plate(img, layout.MODE[k], name, "option", size=12, fname=SANS_B)
    paragraph(img, 420, 199, tr("Ivo: BLAST", "イヴォ：ブラスト"), SANS_B, 11, (255, 236, 190), 150)
    paragraph(img, 420, 214, tr("Pellar: RECOLOUR", "ペラー：リカラー"), SANS_B, 11, (255, 236, 190), 150)
    paragraph(img, 420, 253, tr("Standard: runs, refills", "スタンダード：連なりと補充"), SANS_B, 11, (255, 236, 190), 156)
    paragraph(img, 420, 268, tr("Respect: clear the board", "リスペクト：盤面を空に"), SANS_B, 11, (255, 236, 190), 156)
    # start button on its own dark pad
    pad = new(W, H)
    ImageDraw.Draw(pad).rounded_rectangle([268, 296, 372, 334], 10, fill=(52, 78, 52, 255),
                                          outline=(30, 46, 30, 255), width=2)
    over(img, pad)
    bounds.panel((268, 296, 372, 334), (30, 46, 30), 2, 10)
    put_plate(img, layout.START_BUTTON, tr("START", "スタート"), "gold", size=15)
    text = ("Ivo's BLAST and Pellar's RECOLOUR are special moves: one right click on the "
            "board, once per game, in Standard mode. Standard has runs, refills, thorn-bombs "
            "and firefly lanterns; Respect has only the seven plain kinds, never refills, "
            "and pays the time left when the board is cleared.")
    text = tr(text, "イヴォのブラストとペラーのリカラーは必殺技：スタンダードモードで1ゲームに1回、"
              "盤面を右クリック。スタンダードには連なり、補充、トゲ爆弾とホタルのランタンがあり、"
              "リスペクトは7種類の普通の駒だけで補充がなく、盤面を空にすると残り時間がボーナスに"
              "なります。")
    # clear of the line under DAILY, which the game draws from y 332
    body_text(img, 70, 358, text, 500, size=13, leading=18)
    caption(img, 320, 436, tr("Left click to choose  -  right click: back to the title", "左クリックで選択 ／ 右クリック：タイトルへ戻る"),
            color=(120, 84, 48))
    return img.convert("RGB")


# How a Respect game ends; the hold of the cleared board is CLEARED_HOLD_FRAMES
# in play/player.h, and the page must say what the game does.
RESPECT_END_TEXT = (
    "Clear the whole board and the clock stops: every second left on it adds 60 "
    "points to your score. The cleared board stays on show for two seconds, then "
    "the game ends.\n"
    "Plan ahead: it takes two of a kind, so the last piece of a kind can never go. "
    "When no pair is left, the game ends there with your score.")

RESPECT_END_TEXT_JA = (
    "盤面をすべて消すと時計が止まり、残り1秒につき60点がスコアに加わります。空になった盤面は"
    "2秒間表示されてから、ゲームが終わります。\n"
    "先を考えて：2個そろわないと消えないので、ある種類の最後の1個は消せません。ペアが残って"
    "いなければ、その時点のスコアでゲーム終了です。")


def _rule_page(n, title_text):
    bounds.next_picture()
    img = wood_page(100 + n)
    paper_sheet(img, (20, 14, 619, 368), 110 + n)
    draw_text(img, (44, 26), tr("RULES %d/5", "ルール %d/5") % n, SANS_B, 13, (150, 100, 50))
    heading(img, 44, 44, title_text, size=24)
    page_dots(img, 5, n - 1, 320, 393)
    hint(img, 320, 440, tr("Right click: back to the title", "右クリック：タイトルへ戻る"), size=12)
    if n > 1:
        arrow_plate(img, layout.BACK_ARROW, -1)
    if n < 5:
        arrow_plate(img, layout.FORWARD_ARROW, +1)
    return img


def rules(assets):
    pages = []
    obj = assets[0]

    # 1: the click, the rays and matching
    img = _rule_page(1, tr("One click, four rays", "1クリック、4本の光線"))
    d = Diagram(assets, 7, 7, {(5, 3): 1, (1, 3): 1, (3, 0): 2, (3, 6): 3, (6, 3): 4, (0, 1): 5,
                               (5, 5): 6, (1, 6): 8, (6, 0): 2, (0, 4): 3})
    d.draw_cells()
    d.cursor(3, 3)
    for (c, r) in ((5, 3), (1, 3), (3, 0), (3, 6)):
        d.ray(3, 3, c, r)
    d.ring(5, 3)
    d.ring(1, 3)
    place(img, d.result(), 40, 90)
    note(img, 40, 270, tr("Two rays found berries: both go. The triangle and the square stay.", "2本の光線が木の実を見つけたので、両方消えます。三角と四角は残ります。"))
    body_text(img, 236, 88,
              tr("Click an EMPTY cell. Four rays look right, down, left and up, and each "
              "stops at the first piece it meets.\n"
              "When two or more rays find the same kind, every piece of that kind they "
              "found is removed, 10 points each. Several kinds can go in one click.\n"
              "A click that removes nothing locks your clicks for 5 seconds.",
              "空いているマスをクリック。右・下・左・上の4本の光線が伸び、それぞれ最初に当たった駒で止まります。\n2本以上の光線が同じ種類を見つけると、その種類の駒がすべて消え、1個10点。1回のクリックで何種類も消せます。\n何も消えないクリックをすると、5秒間クリックできなくなります。"),
              356, size=14, leading=20)
    x = 236
    for k in (1, 2, 3, 4, 5, 6, 8):
        over(img, tile_of(assets[1], k), (x, 300))
        over(img, tile_of(obj, k), (x, 300))
        x += 30
    caption(img, 236, 328, tr("seven kinds: tell them by shape and colour", "7種類：形と色で見分けよう"), anchor="lt")
    caption(img, 40, 336, tr("You have 77 seconds.", "持ち時間は77秒。"), anchor="lt", size=13)
    pages.append(img)

    # 2: hazards and the wild lantern
    img = _rule_page(2, tr("Thorn-bombs and firefly lanterns", "トゲ爆弾とホタルのランタン"))
    d = Diagram(assets, 5, 4, {(4, 2): 7, (0, 2): 3, (2, 0): 4, (1, 3): 5})
    d.draw_cells()
    d.cursor(2, 2, grey=True)
    d.ray(2, 2, 4, 2, (255, 120, 100))
    d.ring(4, 2, (255, 90, 80))
    place(img, d.result(), 44, 88)
    note(img, 44, 196, tr("The bomb goes; clicks lock for 5 s.", "爆弾は消えるが、5秒間クリック不可。"), 165)
    body_text(img, 214, 92,
              tr("A thorn-bomb is always removed when a ray finds it, but it locks your "
              "clicks for 5 seconds. Keep your rays away from them. (A click that removes "
              "nothing locks you out just the same.)",
              "トゲ爆弾は光線が見つけると必ず消えますが、5秒間クリックできなくなります。光線を近づけないように。（何も消えないクリックも同じです。）"),
              380, size=14, leading=20)
    d = Diagram(assets, 5, 4, {(4, 2): 9, (0, 2): 3, (2, 0): 4, (2, 3): 1})
    d.draw_cells()
    d.cursor(2, 2)
    for (c, r) in ((4, 2), (0, 2), (2, 0), (2, 3)):
        d.ray(2, 2, c, r)
        d.ring(c, r)
    place(img, d.result(), 44, 236)
    note(img, 44, 344, tr("The lantern takes all four.", "ランタンが4つとも消します。"), 165)
    body_text(img, 214, 238,
              tr("A firefly lantern found by any ray removes every piece that click found, "
              "whatever their kinds, and the lantern too.\n"
              "Thorn-bombs and lanterns appear in Standard mode only.",
              "ホタルのランタンをどれかの光線が見つけると、そのクリックで見つかった駒を種類に関係なくすべて、ランタンごと消します。\nトゲ爆弾とランタンはスタンダードモードだけに出ます。"),
              380, size=14, leading=20)
    pages.append(img)

    # 3: Standard: runs, refill and tallies
    img = _rule_page(3, tr("Standard: runs, refills, tallies", "スタンダード：連なり・補充・集計"))
    d = Diagram(assets, 7, 3, {(3, 1): 3, (4, 1): 3, (5, 1): 3, (6, 1): 1, (0, 1): 3, (1, 0): 2})
    d.draw_cells()
    d.cursor(1, 1)
    d.ray(1, 1, 3, 1)
    d.ray(1, 1, 0, 1)
    for c in (0, 3, 4, 5):
        d.ring(c, 1)
    place(img, d.result(), 40, 86)
    note(img, 40, 172, tr("4 pieces, longest run 2:  10 x 4 x 3 = 120 points", "4個、最長の連なり2：10×4×3＝120点"))
    body_text(img, 236, 84,
              tr("A removed piece takes along the unbroken line of its kind right behind it: "
              "a run. Points: 10 x pieces x (longest run + 1).",
              "消えた駒は、すぐ後ろに続く同じ種類の列もいっしょに消えます（連なり）。得点：10×駒数×（最長の連なり＋1）。"),
              356, size=14, leading=20)
    d = Diagram(assets, 6, 4, {(0, 0): 1, (0, 2): 5, (1, 1): 2, (1, 3): 4, (3, 0): 8, (3, 2): 3,
                               (4, 1): 6, (2, 1): 7, (5, 3): 1})
    d.shade_cells([(2, r) for r in range(4)], (255, 220, 120, 80))
    d.draw_cells()
    place(img, d.result(), 40, 214)
    note(img, 40, 322, tr("Only empty cells and a thorn-bomb: this column drops out.", "空きマスとトゲ爆弾だけの列は抜け落ちます。"), 170)
    body_text(img, 236, 176,
              tr("A column or row left with nothing but empty cells and thorn-bombs drops out: "
              "the rest close up, and fresh pieces fill in from the right and from the "
              "bottom.\n"
              "Every 20 pieces of one kind pay a 200-point bonus; the gauges beside the "
              "board count towards it.",
              "空きマスとトゲ爆弾しか残っていない列や行は抜け落ち、残りが詰まって、右と下から新しい駒が補充されます。\n同じ種類を20個消すごとに200点のボーナス。盤面の横のゲージがその数を示します。"),
              356, size=14, leading=20)
    pages.append(img)

    # 4: Respect
    img = _rule_page(4, tr("Respect mode", "リスペクトモード"))
    d = Diagram(assets, 7, 3, {(3, 1): 3, (4, 1): 3, (5, 1): 3, (0, 1): 3, (1, 0): 2})
    d.draw_cells()
    d.cursor(1, 1)
    d.ray(1, 1, 3, 1)
    d.ray(1, 1, 0, 1)
    d.ring(0, 1)
    d.ring(3, 1)
    place(img, d.result(), 40, 86)
    note(img, 40, 172, tr("Only the two squares the rays found go.", "消えるのは光線が見つけた2つの四角だけ。"))
    body_text(img, 236, 84,
              tr("Respect deals 200 pieces of the seven plain kinds: no thorn-bombs, no "
              "lanterns. Only the pieces the rays find are removed, 10 points each: no "
              "runs, no refills, no tally bonus, no special move.",
              "リスペクトでは7種類の普通の駒が200個配られます。トゲ爆弾もランタンもありません。消えるのは光線が見つけた駒だけで1個10点。連なりも補充も集計ボーナスも必殺技もありません。"),
              356, size=14, leading=20)
    d = Diagram(assets, 5, 3, {(0, 0): 4, (4, 2): 4})
    d.draw_cells()
    d.cursor(0, 2)
    d.ray(0, 2, 0, 0)
    d.ray(0, 2, 4, 2)
    d.ring(0, 0)
    d.ring(4, 2)
    place(img, d.result(), 54, 210)
    note(img, 54, 298, tr("The last two pieces: the board is clear!", "最後の2個：盤面が空に！"), 150)
    body_text(img, 236, 206, tr(RESPECT_END_TEXT, RESPECT_END_TEXT_JA), 356, size=14, leading=20)
    pages.append(img)

    # 5: special moves
    img = _rule_page(5, tr("Special moves (Standard)", "必殺技（スタンダード）"))
    body_text(img, 44, 80,
              tr("Once per game, right click (or X) on the board. The move works on the 13 "
              "cells within two steps of where you point, outlined while it is ready, even "
              "during a lock-out, and scores nothing by itself.",
              "1ゲームに1回、盤面を右クリック（またはX）。指している場所から2歩以内の13マスに効き、使えるうちは枠で示されます。ロック中でも使え、それ自体に得点はありません。"),
              552, size=14, leading=20)
    diamond = [(0, 0), (1, 0), (0, 1), (-1, 0), (0, -1), (2, 0), (1, 1), (1, -1), (0, 2),
               (0, -2), (-1, 1), (-1, -1), (-2, 0)]
    rng = random.Random(12)
    base = {}
    for c in range(5):
        for r in range(5):
            if rng.random() < 0.8:
                base[(c, r)] = rng.choice([1, 2, 3, 4, 6, 8, 1, 3, 7])
    base.pop((2, 2), None)
    cells_d = [(2 + dx, 2 + dy) for dx, dy in diamond]
    # Ivo: the diamond is blown clear
    d = Diagram(assets, 5, 5, {k: v for k, v in base.items() if k not in cells_d})
    d.shade_cells(cells_d, (255, 170, 60, 80))
    d.draw_cells()
    d.cursor(2, 2)
    place(img, d.result(), 44, 150)
    over(img, characters.portrait(0, 64, width=120), (182, 146))
    draw_text(img, (182, 214), tr("Ivo: BLAST", "イヴォ：ブラスト"), SANS_B, 14, (170, 60, 30))
    note(img, 182, 234, tr("Clears all 13 cells, thorn-bombs too. No lock-out.",
                           "13マスをトゲ爆弾ごと消します。ロックなし。"), 124, size=12)
    # Pellar: the diamond turns into one kind
    rec = dict(base)
    for cc in cells_d:
        if cc != (2, 2):
            rec[cc] = 5
    d = Diagram(assets, 5, 5, rec)
    d.shade_cells(cells_d, (210, 130, 255, 70))
    d.draw_cells()
    d.cursor(2, 2)
    place(img, d.result(), 326, 150)
    over(img, characters.portrait(1, 64, width=120), (464, 146))
    draw_text(img, (464, 214), tr("Pellar: RECOLOUR", "ペラー：リカラー"), SANS_B, 13, (110, 60, 150))
    note(img, 464, 234, tr("Turns all 13 cells, thorn-bombs too, into one kind picked at random.",
                           "13マスの駒をトゲ爆弾も含め、ランダムな1種類に変えます。"), 142, size=12)
    pages.append(img)
    return [p.convert("RGB") for p in pages]


def ranking(n, local=False):
    """rank1 (Standard) and rank2 (Respect): ten calm lines at (92, 128 + 24k),
    "%2d %8s %06d %s", each head over its column (NAME over the right-aligned
    names). ranklocal1 and ranklocal2: the top ten kept on this computer when
    the server is not reached, "%2d %10s %06d %s" from x 64 with the day as
    YYYY-MM-DD under its own DATE head."""
    img = wood_page(120 + n)
    x0, y0, x1, y1 = 40, 16, 599, 372
    paper_sheet(img, (x0, y0, x1, y1), 130 + n)
    heading(img, 320, 26, tr("RANKING", "ランキング"), anchor="ct", size=28)
    draw_text(img, (320, 68), [tr("STANDARD", "スタンダード"), tr("RESPECT", "リスペクト")][n], SANS_B, 15, (120, 80, 40), anchor="ct",
              spacing=3)
    line_x = layout.RANK_LOCAL_LINES_AT[0] if local else layout.RANK_LINES_AT[0]
    # the board the lines are written on: dark felt with faint stripes per line
    bx0, by0, bx1, by1 = (44, 100, 595, 370) if local else (72, 100, 567, 370)
    felt = moss_texture(bx1 - bx0 + 1, by1 - by0 + 1, 140 + n, (30, 54, 40), 6, 10)
    stripes = new(*felt.size)
    fd = ImageDraw.Draw(stripes)
    for k in range(10):
        y = 128 + 24 * k - by0
        if k % 2 == 0:
            fd.rectangle([4, y, bx1 - bx0 - 4, y + 23], fill=(255, 255, 255, 14))
    over(felt, stripes)
    m = rounded_mask(felt.size, (0, 0, felt.size[0] - 1, felt.size[1] - 1), 8)
    felt.putalpha(m)
    over(img, felt, (bx0, by0))
    ImageDraw.Draw(img).rounded_rectangle([bx0, by0, bx1, by1], 8, outline=(170, 130, 70, 255),
                                          width=2)
    bounds.panel((bx0, by0, bx1, by1), (170, 130, 70), 2, 8)

    def column(col, width=1):
        """Left and right pixel of a run of text columns, as the game's glyphs
        (18-pixel advance, ink in columns 2..21 of the cell)."""
        return line_x + 18 * col + 2, line_x + 18 * (col + width - 1) + 21

    no, name, date = tr("NO", "順位"), tr("NAME", "名前"), tr("DATE", "日付")
    score, hero = tr("SCORE", "スコア"), tr("HERO", "キャラ")
    heads = (((no, 0, 2, "r"), (date, 3, 10, "l"), (score, 14, 6, "l"), (hero, 21, 6, "l"))
             if local else
             ((no, 0, 2, "r"), (name, 3, 8, "r"), (score, 12, 6, "l"), (hero, 19, 6, "l")))
    for text, col, width, side in heads:
        left, right = column(col, width)
        draw_text(img, (left if side == "l" else right, 108), text, SANS_B, 11, (220, 200, 150),
                  anchor=side + "t")
    # medals for the first three lines, in the margin left of the text
    for k, col in enumerate([(250, 210, 80), (210, 214, 224), (214, 150, 90)]):
        cy = 128 + 24 * k + 12
        mx = line_x - 10
        dd = ImageDraw.Draw(img)
        dd.ellipse([mx - 6, cy - 6, mx + 6, cy + 6], fill=rgba(col), outline=(60, 40, 20, 255))
    if local:
        # where these scores come from, in the heading's free corners, clear
        # of the title and of the sheet's burnt rim
        for x, anchor, words in ((62, "lt", (tr("ON THIS", "この"), tr("COMPUTER", "コンピューター"))),
                                 (578, "rt", (tr("SERVER", "サーバーに"), tr("NOT REACHED", "つながりません")))):
            for k, word in enumerate(words):
                draw_text(img, (x, 34 + 18 * k), word, SANS_B, 13, (150, 60, 40), anchor=anchor,
                          spacing=1)
    page_dots(img, 2, n, 320, 393)
    hint(img, 320, 440, tr("Right click: back to the title", "右クリック：タイトルへ戻る"), size=12)
    if n > 0:
        arrow_plate(img, layout.BACK_ARROW, -1)
    if n < 1:
        arrow_plate(img, layout.FORWARD_ARROW, +1)
    return img.convert("RGB")


def gameover(assets):
    img = forest(seed=150, moon=(300, 210), ground=410, flies=30, dim=0.25)
    draw_text(img, (190, 60), tr("TIME TO REST", "おつかれさま"), SERIF_B, 36, ((255, 246, 210), (240, 190, 90)),
              anchor="ct", outline=(30, 20, 10), stroke=3, shadow=(2, 3, 3, 150))
    draw_text(img, (190, 108), tr("the moss falls asleep again", "苔はまた眠りにつく"), SERIF_I, 15, (236, 232, 200),
              anchor="ct", outline=(10, 20, 14), stroke=2)
    over(img, characters.ivo(210, "oh"), (24, 250))
    over(img, characters.pellar(204, "wink"), (170, 256))
    # the score card on the right, whole: the notes the game writes in it
    # (13 glyphs from x 386) end at 626
    card = [372, 80, 633, 420]
    m = Image.new("L", (W, H), 0)
    ImageDraw.Draw(m).rounded_rectangle(card, 14, fill=255)
    over(img, with_mask((0, 0, 0), m.point(lambda v: v * 120 // 255).filter(
        ImageFilter.GaussianBlur(4))), (-3, 4))
    felt = moss_texture(W, H, 151, (28, 50, 38), 8, 10)
    felt.putalpha(m)
    over(img, felt)
    ImageDraw.Draw(img).rounded_rectangle(card, 14, outline=(200, 160, 80, 255), width=2)
    bounds.panel(card, (200, 160, 80), 2, 14)
    draw_text(img, (396, 96), tr("YOUR SCORE", "スコア"), SANS_B, 14, (240, 214, 140), outline=(16, 24, 18),
              stroke=2, spacing=1)
    # the slot where the game prints the score at (420, 128); below it the
    # game writes NEW BEST! when there is one
    slot = Image.new("L", (W, H), 0)
    ImageDraw.Draw(slot).rounded_rectangle([410, 122, 600, 158], 7, fill=255)
    over(img, with_mask((10, 18, 14), slot))
    ImageDraw.Draw(img).rounded_rectangle([410, 122, 600, 158], 7, outline=(110, 140, 100, 255))
    bounds.panel((410, 122, 600, 158), (110, 140, 100), 1, 7)
    put_plate(img, layout.GAMEOVER_BUTTONS[0], tr("REGISTER", "登録"), "paper", size=15,
              icon=tile_of(assets[0], 2))
    put_plate(img, layout.GAMEOVER_BUTTONS[1], tr("SHARE", "シェア"), "paper", size=15,
              icon=tile_of(assets[0], 5))
    # the well where the game says what REGISTER and SHARE did, two lines each
    well = Image.new("L", (W, H), 0)
    ImageDraw.Draw(well).rounded_rectangle([380, 258, 627, 380], 8, fill=255)
    over(img, with_mask((14, 26, 20), well.point(lambda v: v * 200 // 255)))
    bounds.panel((380, 258, 627, 380), None, radius=8)
    ImageDraw.Draw(img).line([(388, 318), (619, 318)], fill=(70, 96, 72, 255), width=1)
    draw_text(img, (396, 394), tr("Right click: back to the title", "右クリック：タイトルへ戻る"), SANS_B, 12, (255, 236, 190),
              outline=(10, 16, 12), stroke=1)
    return img.convert("RGB")


def loadback():
    img = forest(seed=160, moon=(320, 150), ground=380, flies=40, dim=0.2)
    draw_text(img, (320, 250), "KORVAMOSS", ROUND_B, 48, ((246, 214, 120), (196, 110, 40)),
              anchor="ct", outline=(26, 40, 22), stroke=4, shadow=(2, 4, 4, 160))
    draw_text(img, (320, 316), tr("the moss is waking up...", "苔が目を覚ましています…"), SERIF_I, 16, (236, 232, 200),
              anchor="ct", outline=(10, 20, 14), stroke=2)
    return img.convert("RGB")


def spinner():
    """Eight leaves in a ring, fading round; the game turns it 6 degrees a frame."""
    size = 48
    c = hi(size, size)
    k = SS
    cx = cy = size / 2 * k
    for i in range(8):
        a = -math.pi / 2 + i * math.pi / 4
        alpha = int(255 * (0.25 + 0.75 * ((8 - i) % 8 if i else 8) / 8))
        col = mix((120, 200, 90), (255, 236, 130), i / 8 if i else 1)
        r = 15 * k
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        leaf = Image.new("RGBA", c.size, (0, 0, 0, 0))
        ld = ImageDraw.Draw(leaf)
        ld.ellipse([x - 5.5 * k, y - 5.5 * k, x + 5.5 * k, y + 5.5 * k],
                   fill=(30, 40, 24, alpha))
        ld.ellipse([x - 4 * k, y - 4 * k, x + 4 * k, y + 4 * k], fill=col + (alpha,))
        over(c, leaf)
    return down(c)


def ready():
    """The start banner: a ribbon that reads from scale 1 up to about 4.2."""
    w, h = 300, 110
    c = hi(w, h)
    d = ImageDraw.Draw(c)
    k = SS
    # ribbon tails
    for s in (-1, 1):
        x0 = w / 2 + s * 118
        pts = [(x0, 40), (x0 + s * 34, 40), (x0 + s * 22, 64), (x0 + s * 34, 88), (x0, 88)]
        d.polygon([(x * k, y * k) for x, y in pts], fill=(40, 80, 40, 255), outline=(20, 30, 16, 255),
                  width=2 * k)
    d.rounded_rectangle([30 * k, 26 * k, 270 * k, 84 * k], 12 * k, fill=(66, 124, 58, 255),
                        outline=(20, 30, 16, 255), width=3 * k)
    d.rounded_rectangle([36 * k, 32 * k, 264 * k, 78 * k], 9 * k, outline=(240, 210, 120, 255),
                        width=2 * k)
    img = down(c)
    draw_text(img, (150, 54), tr("READY?", "よーい？"), SERIF_B, 34, ((255, 252, 230), (250, 214, 120)),
              anchor="cm", outline=(30, 20, 10), stroke=3, shadow=(1, 2, 2, 140))
    draw_text(img, (150, 96), tr("click empty cells", "空きマスをクリック"), SANS_B, 13, (255, 244, 210), anchor="cm",
              outline=(20, 24, 16), stroke=2)
    return img


def daily_button():
    """DAILY on the New Game page: a paper plate on a dark pad like START's,
    cut to the pad (the game draws it at DAILY_PAD's corner), with a small
    sun for the day."""
    pl, pt, pr, pb = layout.DAILY_PAD
    full = new(W, H)
    pad = new(W, H)
    ImageDraw.Draw(pad).rounded_rectangle([pl, pt, pr, pb], 10, fill=(52, 78, 52, 255),
                                          outline=(30, 46, 30, 255), width=2)
    over(full, pad)
    sun = hi(16, 16)
    d = ImageDraw.Draw(sun)
    c = 8 * SS
    for k in range(8):
        a = k * math.pi / 4
        d.line([(c + math.cos(a) * 4 * SS, c + math.sin(a) * 4 * SS),
                (c + math.cos(a) * 7.5 * SS, c + math.sin(a) * 7.5 * SS)], fill=(226, 150, 40, 255),
               width=int(1.5 * SS))
    d.ellipse([c - 3.5 * SS, c - 3.5 * SS, c + 3.5 * SS, c + 3.5 * SS], fill=(244, 190, 60, 255),
              outline=(160, 96, 30, 255), width=SS)
    put_plate(full, layout.DAILY_BUTTON, tr("DAILY", "デイリー"), "paper", size=14, icon=down(sun))
    return full.crop((pl, pt, pr + 1, pb + 1))


def now_loading():
    w, h = 260, 72
    img = new(w, h)
    m = rounded_mask((w, h), (0, 0, w - 1, h - 1), 14)
    felt = moss_texture(w, h, 170, (28, 52, 38), 8, 8)
    felt.putalpha(m)
    over(img, felt)
    ImageDraw.Draw(img).rounded_rectangle([0, 0, w - 1, h - 1], 14, outline=(200, 160, 80, 255),
                                          width=2)
    draw_text(img, (150, h / 2), tr("NOW LOADING...", "読み込み中…"), SANS_B, 18, (255, 240, 200), anchor="cm",
              outline=(10, 20, 14), stroke=2)
    g = glow_dot(14, (255, 232, 130))
    over(img, g, (24, h // 2 - 15))
    return img


def icon(assets, size=64):
    """The window and desktop icon: four pieces on a framed moss tile. At 64
    pixels the pieces are the board's own tiles; larger icons draw them at
    their size."""
    c = hi(size, size)
    d = ImageDraw.Draw(c)
    k = SS * size / 64
    d.rounded_rectangle([1 * k, 1 * k, 62 * k, 62 * k], 12 * k, fill=(36, 70, 44, 255),
                        outline=(200, 160, 80, 255), width=round(3 * k))
    img = down(c)
    obj = assets[0]
    cell = 24 * size // 64
    for (kind, x, y) in ((1, 8, 8), (3, 32, 8), (4, 8, 32), (8, 32, 32)):
        at = (x * size // 64, y * size // 64)
        if size == 64:
            over(img, tile_of(assets[1], kind), at)
            over(img, tile_of(obj, kind), at)
        else:
            over(img, pieces.shadow(kind, cell), at)
            over(img, pieces.piece(kind, cell), at)
    return img
