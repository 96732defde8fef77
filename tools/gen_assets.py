#!/usr/bin/python3
"""Makes every picture, the bitmap font, the sound effects and the two music
loops of KORVAMOSS and writes them into game/.

Run it with Debian's own interpreter (python3-pil), the DejaVu and Noto CJK
fonts and lame installed:  /usr/bin/python3 tools/gen_assets.py
Nothing is downloaded. Two runs give identical files: all randomness is seeded,
PNGs carry no time stamps or text chunks and lame runs with fixed options.

Options:
  --out DIR       write into DIR instead of game/ (data/ and bgm_main.mp3 go there)
  --only WHAT     images or sounds
  --mock DIR      also write play-screen mock-ups into DIR, to judge the look
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from assetgen import bitmapfont, frame, mock, pieces, scenery, screens  # noqa: E402
from assetgen.core import save_png, set_language  # noqa: E402


def full_screen_pictures(assets):
    """Every 640x480 picture with panels, buttons or words on it, as
    (file under data/, builder, saved with a palette)."""
    pictures = [("frame%d.png" % (k + 1), (lambda k=k: frame.build(k)), True) for k in range(2)]
    pictures += [
        ("title.png", lambda: screens.title(assets), True),
        ("logo.png", screens.logo, True),
        ("arasuji.png", lambda: screens.story(assets), True),
        ("start.png", lambda: screens.start_page(assets), True),
    ]
    # The five rule pages come from one run (screens.rules); each starts a
    # picture of its own in the bounds' log.
    pictures += [("rule%d.png" % (k + 1), None, True) for k in range(5)]
    pictures += [("rank%d.png" % (k + 1), (lambda k=k: screens.ranking(k)), True) for k in range(2)]
    pictures += [("ranklocal%d.png" % (k + 1), (lambda k=k: screens.ranking(k, local=True)), True)
                 for k in range(2)]
    pictures += [
        ("gameover.png", lambda: screens.gameover(assets), True),
        ("loadback.png", screens.loadback, True),
    ]
    return pictures


def game_texts():
    """The game's own texts, as the message catalogue template holds them."""
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    texts = []
    with open(os.path.join(repo, "po", "korvamoss.pot"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("msgid ") or line.startswith('"'):
                texts.append(line)
    return texts


def small_word_pictures():
    """The pictures with words that are not full-screen: (file, builder)."""
    return [("hint.png", frame.hint), ("ready.png", screens.ready), ("nl.png", screens.now_loading),
            ("daily.png", screens.daily_button)]


def build_japanese(folder, assets):
    """Every picture that holds words, drawn again in Japanese into data/ja/;
    the game takes these under a Japanese locale (core/assets.cpp)."""
    set_language("ja")
    try:
        rules = screens.rules(assets)
        for name, builder, palette in full_screen_pictures(assets):
            picture = rules[int(name[4]) - 1] if builder is None else builder()
            save_png(picture, os.path.join(folder, name), palette=palette)
        for name, builder in small_word_pictures():
            save_png(builder(), os.path.join(folder, name))
    finally:
        set_language("en")


def build_images(out, mock_dir=None):
    data = os.path.join(out, "data")
    obj, shadow, wild = pieces.build()
    assets = (obj, shadow, wild)
    save_png(obj, os.path.join(data, "obj.png"))
    save_png(shadow, os.path.join(data, "shadow.png"))
    save_png(wild, os.path.join(data, "obj_p.png"))
    save_png(bitmapfont.build(), os.path.join(data, "ascii.png"))
    # The wide glyphs the game's Japanese texts need, and their list (UTF-8,
    # one line, in the sheet's order): the game reads both at start-up.
    wide = bitmapfont.wide_characters(game_texts())
    save_png(bitmapfont.build_wide(wide), os.path.join(data, "wide.png"))
    with open(os.path.join(data, "wide.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(wide) + "\n")
    back = scenery.board_back()
    save_png(back, os.path.join(data, "back.png"), palette=True)
    save_png(frame.hint(), os.path.join(data, "hint.png"))
    rules = screens.rules(assets)
    for name, builder, palette in full_screen_pictures(assets):
        if builder is None:
            picture = rules[int(name[4]) - 1]
        else:
            picture = builder()
        save_png(picture, os.path.join(data, name), palette=palette)
    build_japanese(os.path.join(data, "ja"), assets)
    save_png(screens.spinner(), os.path.join(data, "loading.png"))
    save_png(screens.ready(), os.path.join(data, "ready.png"))
    save_png(screens.now_loading(), os.path.join(data, "nl.png"))
    save_png(screens.daily_button(), os.path.join(data, "daily.png"))
    save_png(screens.icon(assets), os.path.join(data, "icon.png"))
    # The desktop's large icons, drawn at their size (packaging/make_icons.py).
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    shipped = os.path.abspath(out) == os.path.join(repo, "game")
    icons = os.path.join(repo, "packaging", "icons") if shipped else os.path.join(out, "icons")
    for size in (128, 256):
        save_png(screens.icon(assets, size), os.path.join(icons, "icon-%d.png" % size))
    if mock_dir:
        os.makedirs(mock_dir, exist_ok=True)
        for k in range(2):
            m = mock.play_screen(back, obj, shadow, wild, frame.build(k), mode=k)
            save_png(m, os.path.join(mock_dir, "play%d.png" % k))


def build_sounds(out):
    from assetgen import sound
    sound.build(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), "game"))
    ap.add_argument("--only", choices=["images", "sounds"])
    ap.add_argument("--mock")
    a = ap.parse_args()
    t0 = time.time()
    if a.only in (None, "images"):
        build_images(a.out, a.mock)
        print("images done in %.1f s" % (time.time() - t0))
    if a.only in (None, "sounds"):
        t1 = time.time()
        build_sounds(a.out)
        print("sounds done in %.1f s" % (time.time() - t1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
