"""Backgrounds: the dusk forest behind the menus, moss, wood and paper."""
import math
import random

from PIL import Image, ImageDraw

from .core import (SS, blur, glow_dot, gradient, mix, new, noise_layer, over, rgba, tint_noise,
                   with_mask)


def sky(w, h, stops):
    """Vertical gradient through (position 0..1, colour) stops."""
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                c = mix(c0, c1, (t - p0) / max(1e-6, p1 - p0))
                break
        else:
            c = stops[-1][1]
        d.line([(0, y), (w, y)], fill=rgba(c))
    return img


def conifer(d, x, base, height, width, color):
    tiers = 4
    for i in range(tiers):
        top = base - height + height * i * 0.19
        bot = top + height * 0.38
        half = width * (0.45 + 0.55 * (i + 1) / tiers) / 2
        d.polygon([(x, top), (x + half, bot), (x + half * 0.5, bot - height * 0.03),
                   (x - half * 0.5, bot - height * 0.03), (x - half, bot)], fill=color)
    d.rectangle([x - width * 0.06, base - height * 0.1, x + width * 0.06, base + 4 * SS],
                fill=color)


def tree_layer(w, h, seed, color, base_y, hmin, hmax, count, fog=0):
    rng = random.Random(seed)
    layer = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    col = rgba(color)
    for i in range(count):
        x = (i + rng.random() * 0.8) * w / count * SS
        ht = rng.uniform(hmin, hmax) * SS
        wd = ht * rng.uniform(0.42, 0.55)
        b = (base_y + rng.uniform(-6, 10)) * SS
        conifer(d, x, b, ht, wd, col)
    d.rectangle([0, (base_y + 6) * SS, w * SS, h * SS], fill=col)
    out = layer.resize((w, h), Image.LANCZOS)
    if fog:
        out = blur(out, fog)
    return out


def hills(w, h, seed, color, y0, amp, waves=3):
    rng = random.Random(seed)
    ph = [rng.uniform(0, 6.28) for _ in range(waves)]
    fr = [rng.uniform(0.6, 1.4) * (k + 1) for k in range(waves)]
    pts = []
    for x in range(0, w * SS + 1, 8):
        xx = x / (w * SS)
        y = y0 + sum(amp / (k + 1) * math.sin(xx * math.pi * 2 * fr[k] + ph[k])
                     for k in range(waves))
        pts.append((x, y * SS))
    pts += [(w * SS, h * SS), (0, h * SS)]
    m = Image.new("L", (w * SS, h * SS), 0)
    ImageDraw.Draw(m).polygon(pts, fill=255)
    m = m.resize((w, h), Image.LANCZOS)
    return m


def fireflies(img, seed, count, area, rmin=2.5, rmax=5.0, color=(255, 232, 130)):
    rng = random.Random(seed)
    x0, y0, x1, y1 = area
    for _ in range(count):
        r = rng.uniform(rmin, rmax)
        g = glow_dot(r, color)
        over(img, g, (int(rng.uniform(x0, x1) - r), int(rng.uniform(y0, y1) - r)))
    return img


def mushroom(scale, cap=(214, 60, 48)):
    W = int(28 * scale * SS)
    H = int(30 * scale * SS)
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    k = scale * SS
    out = (50, 30, 26, 255)
    d.rounded_rectangle([10 * k, 12 * k, 18 * k, 29 * k], int(3 * k), fill=(240, 228, 206, 255),
                        outline=out, width=int(1.2 * k))
    d.chord([1 * k, 1 * k, 27 * k, 24 * k], 180, 360, fill=rgba(cap), outline=out,
            width=int(1.2 * k))
    d.line([(2 * k, 12.5 * k), (26 * k, 12.5 * k)], fill=out, width=int(1.2 * k))
    for (x, y, r) in ((8, 7, 2.2), (15, 4.5, 1.8), (20, 8, 2.0)):
        d.ellipse([(x - r) * k, (y - r) * k, (x + r) * k, (y + r) * k], fill=(255, 246, 230, 255))
    return img.resize((int(28 * scale), int(30 * scale)), Image.LANCZOS)


def forest(seed=1, w=640, h=480, moon=(128, 92), ground=392, flies=26, dim=0.0):
    """The dusk forest: a moonlit sky, three layers of pines, a mossy floor."""
    img = sky(w, h, [(0.0, (14, 26, 44)), (0.45, (38, 70, 84)), (0.78, (104, 132, 104)),
                     (1.0, (120, 140, 100))])
    if moon:
        mx, my = moon
        halo = new(w, h)
        hd = ImageDraw.Draw(halo)
        for r, a in ((110, 18), (80, 26), (58, 40)):
            hd.ellipse([mx - r, my - r, mx + r, my + r], fill=(240, 240, 200, a))
        over(img, blur(halo, 24))
        mm = new(w, h)
        ImageDraw.Draw(mm).ellipse([mx - 34, my - 34, mx + 34, my + 34], fill=(250, 246, 222, 255))
        ImageDraw.Draw(mm).ellipse([mx - 14, my - 22, mx + 2, my - 6], fill=(232, 228, 204, 255))
        ImageDraw.Draw(mm).ellipse([mx + 8, my + 4, mx + 20, my + 16], fill=(236, 232, 208, 255))
        over(img, blur(mm, 0.8))
    rng = random.Random(seed)
    stars = new(w, h)
    sd = ImageDraw.Draw(stars)
    for _ in range(70):
        x, y = rng.uniform(0, w), rng.uniform(0, h * 0.42)
        a = rng.randrange(60, 200)
        sd.point((x, y), fill=(255, 255, 230, a))
    over(img, stars)
    over(img, tree_layer(w, h, seed + 1, (52, 86, 88), ground - 110, 90, 160, 18, fog=1.2))
    over(img, tree_layer(w, h, seed + 2, (32, 60, 58), ground - 62, 120, 200, 13, fog=0.5))
    over(img, tree_layer(w, h, seed + 3, (18, 36, 34), ground - 20, 160, 260, 9))
    # mossy floor with a soft texture
    m = hills(w, h, seed + 4, None, ground, 10)
    nz = noise_layer(w, h, 24, seed + 5, 3)
    floor = tint_noise((44, 84, 48), nz, 26)
    grad = gradient((w, h), (60, 108, 58, 0), (10, 24, 16, 255))
    over(floor, grad)
    floor.putalpha(m)
    over(img, floor)
    m2 = hills(w, h, seed + 6, None, ground + 26, 6)
    floor2 = tint_noise((30, 62, 36), noise_layer(w, h, 16, seed + 7, 2), 20)
    floor2.putalpha(m2)
    over(img, floor2)
    fireflies(img, seed + 8, flies, (0, h * 0.35, w, h * 0.95), 3.5, 7.5)
    if dim:
        over(img, Image.new("RGBA", (w, h), (6, 12, 10, int(255 * dim))))
    return img


def moss_texture(w, h, seed, base=(34, 66, 42), strength=18, cell=12):
    nz = noise_layer(w, h, cell, seed, 3)
    return tint_noise(base, nz, strength)


def wood_texture(w, h, seed, base=(92, 58, 34), strength=20):
    """Grain: noise stretched along x."""
    nz = noise_layer(max(4, w // 8), h, 3, seed, 2).resize((w, h), Image.BICUBIC)
    return tint_noise(base, nz, strength)


def paper_texture(w, h, seed, base=(243, 232, 200), strength=10):
    return tint_noise(base, noise_layer(w, h, 10, seed, 3), strength)


def board_back():
    """432 x 432 floor of the board: calm moss with a faint checker that
    follows the 24-pixel cells, darker towards the rim."""
    w = 432
    img = moss_texture(w, w, 11, (36, 68, 44), 14, 18)
    chk = Image.new("RGBA", (w, w), (0, 0, 0, 0))
    d = ImageDraw.Draw(chk)
    for c in range(18):
        for r in range(18):
            if (c + r) % 2 == 0:
                d.rectangle([c * 24, r * 24, c * 24 + 23, r * 24 + 23], fill=(200, 255, 190, 12))
    over(img, chk)
    vig = Image.new("L", (w, w), 0)
    vd = ImageDraw.Draw(vig)
    for i in range(40):
        vd.rectangle([i, i, w - 1 - i, w - 1 - i], outline=int(110 * (1 - i / 40) ** 2))
    over(img, with_mask((0, 0, 0), vig))
    return img.convert("RGB")
