#!/usr/bin/python3
"""The real game under its own Xvfb with a config.txt whose Name is too long,
once under LANG=ja_JP.UTF-8 and once under LANG=C.UTF-8:

- our own message box appears, a window titled with the caption: "エラー"
  under the Japanese locale, "Error" under the other;
- its WM_NAME reads the caption as well as its _NET_WM_NAME;
- its pixels, read from the X server, begin with the refusal as the same
  font draws it: the game's own Japanese (not the Latin-1 garbage of SDL's
  own box), or its English; more lines follow (the rule and the file);
- Return (pressed through the X server, as a player would) dismisses it,
  and the game ends with exit code -1."""

import ctypes
import os
import subprocess
import sys
import time

from PIL import Image, ImageChops, ImageDraw, ImageFont, ImageStat

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Session, check, log, run  # noqa: E402

TEXT = "設定ファイルに登録されているNameが長すぎます。"
ENGLISH = "The Name in the settings file is too long."
LANGUAGES = (("ja_JP.UTF-8", "エラー", TEXT, ENGLISH), ("C.UTF-8", "Error", ENGLISH, TEXT))
GARBAGE = "XRE1032:%U%!%$%k'config.txt'$,3+$1^$;$s!#"
FONT_PX = 16


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


def grab_window(display_name, window):
    """The window's pixels as an RGB picture, read with XGetImage (libX11)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    check(display, "cannot open %s" % display_name)
    try:
        attrs = XWindowAttributes()
        check(x11.XGetWindowAttributes(display, int(window), ctypes.byref(attrs)), "no attributes for the box")
        image = x11.XGetImage(display, int(window), 0, 0, attrs.width, attrs.height, 0xFFFFFFFF, 2)  # ZPixmap
        check(bool(image), "XGetImage failed")
        img = image.contents
        check(img.bits_per_pixel == 32, "unexpected %d bits per pixel" % img.bits_per_pixel)
        raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        picture = Image.frombuffer("RGB", (img.width, img.height), raw, "raw", "BGRX", img.bytes_per_line, 1).copy()
        return picture
    finally:
        x11.XCloseDisplay(display)


def viewable(display_name, window):
    out = subprocess.run(["xwininfo", "-display", display_name, "-id", str(window)], capture_output=True,
                         text=True, timeout=20).stdout
    return "IsViewable" in out


def wait_drawn(display_name, window, timeout=30):
    """The box's picture once it is drawn: mapped, more than one colour, and
    the same on two grabs running. It is mapped before it is painted, and a
    loaded machine may take a while between the two."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        # Reading an unmapped window's pixels is an X error, which ends us.
        picture = grab_window(display_name, window) if viewable(display_name, window) else None
        painted = picture is not None and picture.getcolors(1) is None
        if painted and last is not None and not ImageChops.difference(picture, last).getbbox():
            return picture
        check(time.monotonic() < deadline, "the box was not drawn within %d s" % timeout)
        last = picture if painted else None
        time.sleep(0.2)


def japanese_font():
    out = subprocess.run(["fc-match", "-f", "%{file}|%{index}", "sans-serif:lang=ja"], capture_output=True,
                         text=True, timeout=20).stdout
    path, index = out.split("|")
    # PIL's two layouts place glyphs a little differently (kerning of Latin
    # text, spacing of mixed text); SDL_ttf agrees with one or the other
    # within a line, so a text is compared with both.
    return [ImageFont.truetype(path, FONT_PX, index=int(index), layout_engine=layout)
            for layout in (ImageFont.Layout.BASIC, ImageFont.Layout.RAQM)]


def ink_crop(gray, threshold=160):
    """The part of a grey picture that holds dark ink."""
    mask = gray.point(lambda v: 255 if v < threshold else 0)
    box = mask.getbbox()
    check(box is not None, "no text drawn at all")
    return gray.crop(box)


def first_line(gray, threshold=160):
    """The first run of rows holding ink, and how many runs there are."""
    rows = [any(v < threshold for v in gray.crop((0, y, gray.size[0], y + 1)).getdata()) for y in range(gray.size[1])]
    runs, start = [], None
    for y, inked in enumerate(rows + [False]):
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            runs.append((start, y))
            start = None
    check(runs, "no text drawn at all")
    top, bottom = runs[0]
    return ink_crop(gray.crop((0, top, gray.size[0], bottom))), len(runs)


def rendered(font, text):
    left, top, right, bottom = font.getbbox(text)
    picture = Image.new("L", (right + 8, bottom + 8), 242)
    ImageDraw.Draw(picture).text((4, 4), text, font=font, fill=32)
    return ink_crop(picture)


def closest(line, fonts, text):
    """The smaller difference of `line` from `text` drawn in either layout."""
    return min((difference(line, rendered(font, text)) for font in fonts), key=lambda d: d[0] + d[1])


def difference(a, b):
    """Mean grey difference after bringing b to a's size, and the size gap."""
    gap = abs(a.size[0] - b.size[0]) + abs(a.size[1] - b.size[1])
    b = b.resize(a.size)
    return ImageStat.Stat(ImageChops.difference(a, b)).mean[0], gap


def main(args):
    for lang, caption, text, other in LANGUAGES:
        show_box(args, lang, caption, text, other)


def show_box(args, lang, caption, text, other):
    with Session(args, "msgbox") as s:
        s.start_xvfb()
        s.wait_display_answers()
        s.make_workdir(ranking=False, name="toolongname1")
        binary = os.path.join(s.build, "korvamoss")
        env = s.env(SDL_AUDIODRIVER="dummy", LANG=lang)
        for name in ("SDL_VIDEODRIVER", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)  # the real choices: X11, found by itself; the language from LANG
        log_path = os.path.join(s.scratch, "game.log")
        game = subprocess.Popen([binary], cwd=s.workdir, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=open(log_path, "w"), start_new_session=True)
        s.procs.append(game)
        s.game = game

        box = None
        deadline = time.monotonic() + 60
        while box is None:
            check(game.poll() is None, "the game ended (%s) before showing the box" % game.returncode)
            check(time.monotonic() < deadline, "no message box titled %s appeared under %s" % (caption, lang))
            # xdotool's name search does not match non-ASCII titles; xwininfo lists them.
            out = subprocess.run(["xwininfo", "-root", "-children", "-display", s.display], capture_output=True,
                                 text=True, timeout=20).stdout
            for line in out.splitlines():
                fields = line.split()
                if len(fields) > 1 and fields[0].startswith("0x") and fields[1] == '"%s":' % caption:
                    box = str(int(fields[0], 16))
            time.sleep(0.1)
        log("%s: message box window %s titled %s" % (lang, box, caption))
        shot = wait_drawn(s.display, box)
        # Taskbars and pagers read WM_NAME: it must say the caption too, not
        # the caption's bytes taken for Latin-1.
        wm_name = subprocess.run(["xprop", "-display", s.display, "-id", box, "WM_NAME"], capture_output=True,
                                 text=True, timeout=20, env=dict(os.environ, LC_ALL="C.UTF-8")).stdout.strip()
        log(wm_name)
        check(wm_name.endswith('= "%s"' % caption), "the box's WM_NAME does not read %s: %s" % (caption, wm_name))

        s.keep(shot, "message-box-" + lang.split(".")[0])
        log("box is %dx%d" % shot.size)
        # The text sits above the OK button, which takes the bottom 68 pixels.
        text_area = ink_crop(shot.convert("L").crop((0, 0, shot.size[0], shot.size[1] - 68)))
        line, lines = first_line(text_area)
        check(lines >= 3, "the box has %d lines of text: the rule and the file to edit are missing" % lines)
        fonts = japanese_font()
        same, same_gap = closest(line, fonts, text)
        wrong, wrong_gap = closest(line, fonts, GARBAGE)
        foreign, foreign_gap = closest(line, fonts, other)
        log("difference from the text %.1f (size gap %d px), from the garbage %.1f (gap %d px), "
            "from the other language %.1f (gap %d px)" % (same, same_gap, wrong, wrong_gap, foreign, foreign_gap))
        check(same_gap <= 6, "the first line is %d px off the size of the message" % same_gap)
        check(same < 20, "the first line does not look like the message (%.1f)" % same)
        check(wrong > same + 10 or wrong_gap > 20, "the box looks as much like garbage as like the message")
        check(foreign > same + 10 or foreign_gap > 20, "the box looks as much like the other language")

        check(game.poll() is None, "the game did not wait for the box")
        started = time.monotonic()
        s.xdotool("keydown", "Return")
        time.sleep(0.1)
        s.xdotool("keyup", "Return")
        try:
            code = game.wait(timeout=30)
        except subprocess.TimeoutExpired:
            check(False, "Return did not dismiss the box")
        log("game ended with %d, %.2f s after Return" % (code, time.monotonic() - started))
        check(code == 255, "exit code %d, not -1" % code)


if __name__ == "__main__":
    run(main)
