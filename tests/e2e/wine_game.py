#!/usr/bin/python3
"""The Windows build under Wine, each program with its own Xvfb, beside the
Linux build (scripts/windows --test runs this after the Windows suites):

- the zip ships its settings as config.ja.txt and config.en.txt, with no
  config.txt and nothing a developer's own play leaves in game/; the first
  start writes config.txt from the English one under an English locale and
  from the Japanese one under a Japanese locale;
- the unzipped game, in a folder with a Japanese name, reaches the title in a
  window titled KORVAMOSS, and P writes ss/001.png: the same picture as the
  Linux build's title screenshot at the same moment of the logo's bob, and
  the first start made the player's key, which signs ranked games;
- with a ranking server that deals ranked games, the Start page says RANKED
  once the ticket, asked for with the player's signature, is in hand;
- a game recorded by the Linux build (its replays/ file), played by the
  Windows build with --replay, ends on the game-over screen with the score
  the Linux game recorded;
- the Windows build is paced at 60 frames a second: its title shows 600 +- 6
  frames in 10 s, and the whole recorded game plays back at 60 frames a
  second to within 1 % (the game logs every sixtieth frame's time,
  KORVA_TEST_FRAME_LOG, so the figures are the game's own frames);
- with a config error the Windows message box appears, titled Error under
  an English locale and エラー under a Japanese one (the catalogues in the
  zip's locale/), and Return dismisses it with exit code -1.

Only Debian's python3, python3-pil, wine, Xvfb and xdotool are used."""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Failure, Session, check, log, matches  # noqa: E402
from test_message_box import grab_window  # noqa: E402

# Title menu, Start page and board, in screen pixels.
MENU_START = (507, 240)
START_BUTTON = (320, 315)
BOARD_LEFT, BOARD_TOP, CELL = 24, 24, 24
FOLDER = "ゲーム"  # the unzipped game's folder name: the wide calls must carry it
# Beside START, the line that says whether the next game is ranked, centred
# on this point (18-pixel advance, 24 high): RANKED or UNRANKED.
RANKED_LINE = (470, 304)


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True, help="the Linux build (korvamoss)")
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--windows-dir", required=True, help="the Windows build (the zip)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folders for a look")
    parser.add_argument("--shots", help="copy the Windows build's screenshots here")
    return parser.parse_args()


class WineSession(Session):
    """A Session whose game is korvamoss.exe from the zip, run by wine in a
    prefix of its own."""

    def __init__(self, args, name, prefix):
        super().__init__(args, name)
        self.prefix = prefix

    def unzip(self, windows_dir):
        zips = [n for n in os.listdir(windows_dir) if n.endswith("-windows-x64.zip")]
        check(len(zips) == 1, "expected one Windows zip in %s, found %s" % (windows_dir, zips))
        with zipfile.ZipFile(os.path.join(windows_dir, zips[0])) as z:
            z.extractall(self.scratch)
        top = os.path.join(self.scratch, zips[0][:-4])
        self.workdir = os.path.join(self.scratch, FOLDER)
        os.rename(top, self.workdir)
        for name in ("korvamoss.exe", "korva-settings.exe", "README.txt", "config.ja.txt", "config.en.txt", "data"):
            check(os.path.exists(os.path.join(self.workdir, name)), "the zip has no " + name)
        for name in ("config.txt", "save.dat", "scores.txt", "player.key", "remembered.txt", "ranking.db"):
            check(not os.path.exists(os.path.join(self.workdir, name)), "the zip holds " + name)

    def first_config(self, language, shipped):
        """Starts the game once in a folder without config.txt: the first
        start writes it, the same bytes as `shipped`. Ends the game."""
        config = os.path.join(self.workdir, "config.txt")
        if os.path.exists(config):
            os.remove(config)
        self.launch(language=language)
        self.window = self.find_window("KORVAMOSS")
        with open(config, "rb") as f:
            written = f.read()
        with open(os.path.join(self.workdir, shipped), "rb") as f:
            check(written == f.read(), "LANGUAGE=%s: the first start's config.txt is not %s" % (language, shipped))
        log("LANGUAGE=%s: the first start wrote config.txt from %s" % (language, shipped))
        self.game.terminate()
        subprocess.run(["wineserver", "-k"], env=self.wine_env(), capture_output=True, timeout=60)
        self.game.wait(timeout=30)

    def configure(self, name, ranking_server=None):
        config = os.path.join(self.workdir, "config.txt")
        with open(config, encoding="utf-8") as f:
            text = f.read()
        # Whatever name an earlier step left there is replaced.
        text, count = re.subn(r'^Name : "[^"\n]*";', 'Name : "%s";' % name, text, flags=re.M)
        check(count == 1, "config.txt has no single Name line to replace")
        if ranking_server:
            text += '\nRankingServer : "%s";\n' % ranking_server
        with open(config, "w", encoding="utf-8") as f:
            f.write(text)

    def wine_env(self):
        return self.env(WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        SDL_AUDIODRIVER="dummy")

    def launch(self, *extra, language=None, frame_log=None):
        """Starts the game from another folder: it must find its own. With
        frame_log, the game logs its frames there (see frame_rate)."""
        self.game_log = open(os.path.join(self.scratch, "game.log"), "w")
        exe = os.path.join(self.workdir, "korvamoss.exe")
        env = self.wine_env()
        if frame_log:
            env["KORVA_TEST_FRAME_LOG"] = "Z:" + frame_log.replace("/", "\\")
        if language is not None:
            # Wine reads the program's path in the host's locale, so it must
            # be one every machine has (C.UTF-8); the game's language is then
            # named by LANGUAGE, which a C.UTF-8 locale honours.
            for name in ("LC_ALL", "LC_MESSAGES"):
                env.pop(name, None)
            env["LANG"] = "C.UTF-8"
            env["LANGUAGE"] = language
        env.pop("SDL_VIDEODRIVER", None)  # the real choice: Windows' own
        self.game = subprocess.Popen(["wine", exe] + list(extra), cwd=self.scratch, stdin=subprocess.DEVNULL,
                                     stdout=self.game_log, stderr=subprocess.STDOUT, env=env,
                                     start_new_session=True)
        self.procs.append(self.game)

    def find_window(self, title, timeout=60):
        """A top-level window by its exact title (xwininfo lists non-ASCII ones)."""
        deadline = time.monotonic() + timeout
        while True:
            check(self.game.poll() is None, "the game ended (%s) before a window titled %s" % (self.game.returncode, title))
            check(time.monotonic() < deadline, "no window titled %s appeared" % title)
            out = subprocess.run(["xwininfo", "-root", "-children", "-display", self.display], capture_output=True,
                                 text=True, timeout=20).stdout
            for line in out.splitlines():
                fields = line.split(None, 1)
                if len(fields) == 2 and fields[0].startswith("0x") and fields[1].startswith('"%s":' % title):
                    return str(int(fields[0], 16))
            time.sleep(0.2)

    def close(self):
        # Wine's server and helpers outlive the game; end them by the prefix.
        subprocess.run(["wineserver", "-k"], env=self.wine_env(), capture_output=True, timeout=60)
        super().close()


def frame_times(path):
    """The (frame, nanoseconds) lines a game with KORVA_TEST_FRAME_LOG wrote."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        lines = [line.split() for line in f]
    return [(int(a), int(b)) for a, b in (l for l in lines if len(l) == 2)]


def frames_in(path, seconds, start, timeout):
    """Waits until the log spans `seconds` from its line number `start`
    (taken while the game sits still: a screenshot or the loading scene
    would count against it), then returns the frames shown per `seconds`."""
    deadline = time.monotonic() + timeout
    while True:
        times = frame_times(path)
        if len(times) > start:
            n0, t0 = times[start]
            later = [(n, t) for n, t in times[start:] if t - t0 >= seconds * 1e9]
            if later:
                n1, t1 = later[0]
                return (n1 - n0) * seconds * 1e9 / (t1 - t0)
        check(time.monotonic() < deadline, "the game logged no %d s of frames" % seconds)
        time.sleep(0.5)


def wait_display(s):
    deadline = time.monotonic() + 20
    while subprocess.run(["xdpyinfo", "-display", s.display], capture_output=True).returncode != 0:
        check(time.monotonic() < deadline, "Xvfb does not answer")
        time.sleep(0.05)


def same_picture(a, b):
    """Pixels that differ between two screenshots."""
    diff = ImageChops.difference(a, b).convert("L")
    return sum(1 for v in diff.getdata() if v)


def logo_offset(art, shot):
    for d in range(-8, 9):
        if matches(shot, art.over_black("title.png", ("logo.png", (0, d)))):
            return d
    return None


def client_area(picture):
    """The game's 640x480 picture inside a window grab, or None."""
    w, h = picture.size
    if (w, h) == (640, 480):
        return picture
    if w < 640 or h < 480:
        return None
    # A frame drawn around the client area: centred sideways, at the bottom.
    left = (w - 640) // 2
    return picture.crop((left, h - 480 - left, left + 640, h - left))


def make_prefix(args, scratch):
    prefix = os.path.join(scratch, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    started = time.monotonic()
    subprocess.run(["wineboot", "--init"], env=env, capture_output=True, timeout=600)
    subprocess.run(["wineserver", "--wait"], env=env, capture_output=True, timeout=600)
    check(os.path.isdir(os.path.join(prefix, "drive_c")), "wineboot made no prefix")
    log("Wine prefix ready in %.1f s" % (time.monotonic() - started))
    return prefix


def record_linux_game(linux):
    """Plays a game on the Linux build: clicks all over the board, then lets
    the clock run out. Returns the replay the game kept."""
    linux.focus()
    linux.park_pointer()
    linux.wait_for_screen(lambda shot: logo_offset(linux.art, shot) is not None, "Linux title", timeout=60)
    linux.click(*MENU_START)
    linux.click(*START_BUTTON)
    started = time.monotonic()
    time.sleep(linux.game_seconds(3.5))  # the start phase
    # Blind clicks, so many that no deal leaves them all without a clear
    # (40 once scored nothing); a game ended early by misses is still a game.
    # None after the clock's last seconds: a click on the game-over screen
    # could press a button there.
    for k in range(120):
        if time.monotonic() > started + linux.game_seconds(3 + 70):
            break
        column, row = (k * 7) % 18, (k * 11 + k // 18) % 18
        linux.click(BOARD_LEFT + CELL * column + CELL // 2, BOARD_TOP + CELL * row + CELL // 2)
    linux.park_pointer()


def main(args):
    scratch = tempfile.mkdtemp(prefix="korva-wine-")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    try:
        prefix = make_prefix(args, scratch)
        # The Linux game runs at twice real time: its recorded game takes 40 s
        # to play instead of 81; the Windows build plays it back at 60.
        with Session(args, "linux-title", speed=2) as linux, WineSession(args, "wine", prefix) as win:
            linux.start_xvfb()
            win.start_xvfb()
            wait_display(linux)
            wait_display(win)
            linux.make_workdir(ranking=False, name="Tester9")
            linux.start_game()

            # -- the title, both builds; the Windows game's ranking server
            # deals ranked games
            secret = os.path.join(win.scratch, "ticket.secret")
            with open(secret, "wb") as f:
                f.write(os.urandom(32))
            os.chmod(secret, 0o600)
            win.start_server("--ticket-secret", secret)
            win.unzip(args.windows_dir)
            win.first_config("ja", "config.ja.txt")
            win.first_config("", "config.en.txt")
            win.configure("Tester9", win.server_url(""))
            title_frames = os.path.join(win.scratch, "title-frames.txt")
            win.launch(frame_log=title_frames)
            win.window = win.find_window("KORVAMOSS")
            log("Windows game window %s" % win.window)
            win.focus()
            win.park_pointer()
            win.wait_for_screen(lambda s: logo_offset(win.art, s) is not None, "the Windows title",
                                timeout=90, pause=0.5)
            # The screenshots taken while waiting go; the next one is the first again.
            shutil.rmtree(os.path.join(win.workdir, "ss"))
            shot = win.screenshot("Windows title")
            check(win.shots() == ["001.png"], "P on the title wrote %s, not ss/001.png" % win.shots())
            d = logo_offset(win.art, shot)
            check(d is not None, "ss/001.png is not the title")
            # The Windows title now sits still while the Linux one is looked
            # at: its pace from here, over 10 s, by the game's own frames.
            title_start = len(frame_times(title_frames)) + 1
            linux.focus()
            linux.park_pointer()
            twin = None
            deadline = time.monotonic() + 60
            while twin is None and time.monotonic() < deadline:
                candidate = linux.screenshot()
                if logo_offset(linux.art, candidate) == d:
                    twin = candidate
            check(twin is not None, "the Linux title never showed the logo at offset %d" % d)
            per10 = frames_in(title_frames, 10, title_start, timeout=60)
            log("the Windows title showed %.1f frames in 10 s" % per10)
            check(abs(per10 - 600) <= 6, "the Windows title ran %.1f frames in 10 s, not 600 +- 6" % per10)
            differing = same_picture(shot, twin)
            log("Windows and Linux titles (logo at %d) differ in %d pixels" % (d, differing))
            check(differing == 0, "the Windows title differs from the Linux one in %d pixels" % differing)
            if args.shots:
                shutil.copy(os.path.join(win.workdir, "ss", "001.png"), os.path.join(args.shots, "title.png"))
            # The first start made the player's key (libsodium), which signs
            # ranked games: the magic, then the 32-byte seed.
            key_path = os.path.join(win.workdir, "player.key")
            check(os.path.isfile(key_path), "the Windows game made no player.key at its first start")
            with open(key_path, "rb") as f:
                key = f.read()
            check(len(key) == 40 and key[:8] == b"KVPKEY01", "player.key is no key file (%d bytes)" % len(key))
            # The Start page asks for a ticket, signed with that key; the
            # server deals it and the line beside START says RANKED.
            win.focus()
            win.click(*MENU_START)
            win.park_pointer()
            x, y = RANKED_LINE
            both = (x - 9 * len("UNRANKED"), y, x + 9 * len("UNRANKED"), y + 24)
            ranked = win.art.text(win.art.over_black("start.png"), "RANKED", x - 9 * len("RANKED"), y)
            win.wait_for_screen(lambda shot: matches(shot, ranked, box=both), "RANKED on the Windows Start page",
                                timeout=30, pause=0.5)
            # The server deals daily games too: DAILY beside START.
            daily = win.art.over_black("start.png", ("daily.png", (136, 296)))
            win.wait_for_screen(lambda shot: matches(shot, daily, box=(136, 296, 260, 334)),
                                "DAILY on the Windows Start page", timeout=30, pause=0.5)

            # -- a game recorded on Linux
            record_linux_game(linux)
            log("waiting for the Linux game to end")
            replays = os.path.join(linux.workdir, "replays")
            deadline = time.monotonic() + 150
            while not (os.path.isdir(replays) and any(n.startswith("game-") for n in os.listdir(replays))):
                check(time.monotonic() < deadline, "the Linux game kept no replay")
                check(linux.game.poll() is None, "the Linux game ended (%s)" % linux.game.returncode)
                time.sleep(1)
            name = sorted(n for n in os.listdir(replays) if n.startswith("game-"))[0]
            with open(os.path.join(replays, name), "rb") as f:
                replay = f.read()
            check(replay[:4] == b"KVRP" and replay[28] == 0, "the Linux replay %s is not a finished game" % name)
            score = struct.unpack_from("<i", replay, 31)[0]
            log("Linux recorded %s with score %d" % (name, score))
            check(score > 0, "the recorded game scored nothing; clicks did not reach the board")
            linux.close()

            # -- the same game played back by the Windows build
            win.game.terminate()
            subprocess.run(["wineserver", "-k"], env=win.wine_env(), capture_output=True, timeout=60)
            win.game.wait(timeout=30)
            replay_path = os.path.join(win.workdir, "replays", "linux.kvr")
            os.makedirs(os.path.dirname(replay_path), exist_ok=True)
            with open(replay_path, "wb") as f:
                f.write(replay)
            replay_frames = os.path.join(win.scratch, "replay-frames.txt")
            win.launch("--replay", "Z:" + replay_path.replace("/", "\\"), frame_log=replay_frames)
            win.window = win.find_window("KORVAMOSS")
            expected = win.art.text(win.art.over_black("gameover.png"), "%06d" % score, 420, 128)
            # The clock ended the game, and the headline says so.
            expected = win.art.text(expected, "TIME UP", 188 - (18 * 6 + 24) // 2, 138)
            # A watched game is never the watcher's best: no NEW BEST! there.
            # Playback ignores the watcher's keys, so P takes no picture: the
            # window's pixels are read from the X server instead.
            deadline = time.monotonic() + 150
            seen = None
            while seen is None:
                check(time.monotonic() < deadline, "the Windows playback never showed game over with %06d" % score)
                check(win.game.poll() is None, "the Windows playback ended (%s) before game over with %06d"
                      % (win.game.returncode, score))
                picture = client_area(grab_window(win.display, win.window))
                # The REPLAY mark sits in the margin under y 456 while a replay plays.
                if picture is not None and matches(picture, expected, (0, 0, 640, 456)):
                    seen = picture
                time.sleep(0.25)
            log("the Windows build's playback ends on game over with %06d" % score)
            if args.shots:
                seen.save(os.path.join(args.shots, "game.png"))
            check(win.wait_exit(30) == 0, "the playback ended with %s, not 0" % win.game.returncode)
            # The whole playback at 60 frames a second: from its second
            # logged frame (start-up is over) to its last.
            times = frame_times(replay_frames)
            check(len(times) >= 3, "the playback logged %d frame times" % len(times))
            (n0, t0), (n1, t1) = times[1], times[-1]
            wall = (t1 - t0) / 1e9
            game = (n1 - n0) / 60
            log("the Windows playback: %d frames (%.1f s of game) in %.2f s" % (n1 - n0, game, wall))
            check(n1 >= 81 * 60, "the playback logged only %d frames: not the whole game" % n1)
            check(abs(wall - game) <= 0.01 * game,
                  "the Windows playback took %.2f s for %.2f s of frames: not within 1 %%" % (wall, game))

            # -- a config error's box, in the player's language
            win.configure("toolongname1")
            for language, title, shot in (("", "Error", "message_box.png"), ("ja", "エラー", "message_box_ja.png")):
                win.launch(language=language)
                box = win.find_window(title)
                log("LANGUAGE=%s: message box window %s titled %s" % (language, box, title))
                time.sleep(1.0)
                if args.shots:
                    grab_window(win.display, box).save(os.path.join(args.shots, shot))
                win.xdotool("windowfocus", box, check_rc=False)
                time.sleep(0.3)
                win.xdotool("key", "Return")
                code = win.wait_exit(30)
                # -1 from Windows is 255 on this side.
                check(code == 255, "after Return the game ended with %s, not -1 (255)" % code)
                log("Return dismissed the box; exit code -1")
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    arguments = parse_args()
    try:
        main(arguments)
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        sys.exit(1)
    print("passed", flush=True)
