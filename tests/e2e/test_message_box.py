#!/usr/bin/python3
"""The real game under its own Xvfb with a config.txt whose Name is too long:

- our own message box appears, a window titled with the caption "エラー";
- its WM_NAME reads エラー as well as its _NET_WM_NAME;
- its pixels, read from the X server, hold the Japanese text as the same
  font draws it (not the Latin-1 garbage of SDL's own box);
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


def japanese_font():
    out = subprocess.run(["fc-match", "-f", "%{file}|%{index}", "sans-serif:lang=ja"], capture_output=True,
                         text=True, timeout=20).stdout
    path, index = out.split("|")
    return ImageFont.truetype(path, FONT_PX, index=int(index))


def ink_crop(gray, threshold=160):
    """The part of a grey picture that holds dark ink."""
    mask = gray.point(lambda v: 255 if v < threshold else 0)
    box = mask.getbbox()
    check(box is not None, "no text drawn at all")
    return gray.crop(box)


def rendered(font, text):
    left, top, right, bottom = font.getbbox(text)
    picture = Image.new("L", (right + 8, bottom + 8), 242)
    ImageDraw.Draw(picture).text((4, 4), text, font=font, fill=32)
    return ink_crop(picture)


def difference(a, b):
    """Mean grey difference after bringing b to a's size, and the size gap."""
    gap = abs(a.size[0] - b.size[0]) + abs(a.size[1] - b.size[1])
    b = b.resize(a.size)
    return ImageStat.Stat(ImageChops.difference(a, b)).mean[0], gap


def main(args):
    with Session(args, "msgbox") as s:
        s.start_xvfb()
        s.wait_display_answers()
        s.make_workdir(ranking=False, name="toolongname1")
        binary = os.path.join(s.build, "korvamoss")
        env = s.env(SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)  # the real choice: X11, found by itself
        log_path = os.path.join(s.scratch, "game.log")
        game = subprocess.Popen([binary], cwd=s.workdir, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=open(log_path, "w"), start_new_session=True)
        s.procs.append(game)
        s.game = game

        box = None
        deadline = time.monotonic() + 30
        while box is None:
            check(game.poll() is None, "the game ended (%s) before showing the box" % game.returncode)
            check(time.monotonic() < deadline, "no message box titled エラー appeared")
            # xdotool's name search does not match non-ASCII titles; xwininfo lists them.
            out = subprocess.run(["xwininfo", "-root", "-children", "-display", s.display], capture_output=True,
                                 text=True, timeout=20).stdout
            for line in out.splitlines():
                fields = line.split()
                if len(fields) > 1 and fields[0].startswith("0x") and fields[1] == '"エラー":':
                    box = str(int(fields[0], 16))
            time.sleep(0.1)
        log("message box window %s" % box)
        time.sleep(0.5)  # drawn once it is mapped
        # Taskbars and pagers read WM_NAME: it must say the caption too, not
        # the caption's bytes taken for Latin-1.
        wm_name = subprocess.run(["xprop", "-display", s.display, "-id", box, "WM_NAME"], capture_output=True,
                                 text=True, timeout=20, env=dict(os.environ, LC_ALL="C.UTF-8")).stdout.strip()
        log(wm_name)
        check(wm_name.endswith('= "エラー"'), "the box's WM_NAME does not read エラー: %s" % wm_name)

        shot = grab_window(s.display, box)
        shot.save(os.path.join(s.scratch, "box.png"))
        log("box is %dx%d" % shot.size)
        # The text sits above the OK button, which takes the bottom 68 pixels.
        text_area = ink_crop(shot.convert("L").crop((0, 0, shot.size[0], shot.size[1] - 68)))
        font = japanese_font()
        same, same_gap = difference(text_area, rendered(font, TEXT))
        wrong, wrong_gap = difference(text_area, rendered(font, GARBAGE))
        log("difference from the text %.1f (size gap %d px), from the garbage %.1f (gap %d px)"
            % (same, same_gap, wrong, wrong_gap))
        check(same_gap <= 6, "the drawn text is %d px off the size of the message" % same_gap)
        check(same < 20, "the drawn text does not look like the message (%.1f)" % same)
        check(wrong > same + 10 or wrong_gap > 20, "the box looks as much like garbage as like the message")

        check(game.poll() is None, "the game did not wait for the box")
        started = time.monotonic()
        s.xdotool("keydown", "Return")
        time.sleep(0.1)
        s.xdotool("keyup", "Return")
        try:
            code = game.wait(timeout=10)
        except subprocess.TimeoutExpired:
            check(False, "Return did not dismiss the box")
        log("game ended with %d, %.2f s after Return" % (code, time.monotonic() - started))
        check(code == 255, "exit code %d, not -1" % code)


if __name__ == "__main__":
    run(main)
