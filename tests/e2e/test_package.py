#!/usr/bin/python3
"""The Debian packages, installed and played as a player would.

Builds korvamoss and korvamoss-server with CPack from the build tree, checks
them with lintian (no errors), desktop-file-validate and appstreamcli, and
installs them with dpkg into a private root (never the machine's own). There
the installed game runs as an unprivileged user with a fresh HOME under its
own Xvfb: it reaches the title, P writes a screenshot to
~/.local/share/korvamoss/ss/, a whole game writes save.dat beside it,
~/.config/korvamoss/config.txt is created, and nothing under the prefix
changes. Purging both packages leaves nothing but the player's files."""

import hashlib
import os
import pwd
import shutil
import signal
import stat
import struct
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Art, Failure, Session, check, log, run  # noqa: E402
from test_play_through import GAME_FRAMES, MENU, QUIT, PlayThrough, centre  # noqa: E402

PREFIX = "/usr"
PACKAGES = ("korvamoss", "korvamoss-server")
APP_ID = "org.korvamoss.Korvamoss"
PLAYER = "nobody"


def sh(args, what, **kw):
    result = subprocess.run(args, capture_output=True, text=True, **kw)
    check(result.returncode == 0, "%s failed (%d): %s%s" % (what, result.returncode, result.stdout[-2000:],
                                                             result.stderr[-2000:]))
    return result.stdout


def cached(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return None


def package_tree(s):
    """A build tree configured for /usr: the suite's own when it is, else a
    fresh one (slower: a whole build)."""
    if cached(s.build, "CMAKE_INSTALL_PREFIX") == PREFIX:
        return s.build
    tree = os.path.join(s.scratch, "build-deb")
    log("%s is not configured for %s; building the packages in %s" % (s.build, PREFIX, tree))
    sh(["cmake", "-S", s.source, "-B", tree, "-DCMAKE_BUILD_TYPE=Release", "-DKORVA_TESTS=OFF",
        "-DCMAKE_INSTALL_PREFIX=" + PREFIX], "cmake")
    sh(["cmake", "--build", tree, "-j%d" % os.cpu_count()], "build")
    return tree


def build_packages(s):
    tree = package_tree(s)
    out = os.path.join(s.scratch, "debs")
    started = time.monotonic()
    sh(["cpack", "-G", "DEB", "-B", out], "cpack", cwd=tree)
    debs = {}
    for name in os.listdir(out):
        if name.endswith(".deb"):
            debs[name.split("_")[0]] = os.path.join(out, name)
    check(sorted(debs) == sorted(PACKAGES), "cpack made %s" % sorted(debs))
    log("packages built in %.0f s" % (time.monotonic() - started))
    return debs


def control(deb, field):
    return sh(["dpkg-deb", "-f", deb, field], "dpkg-deb -f").strip()


def check_dependencies(debs):
    depends = control(debs["korvamoss"], "Depends")
    check("fonts-noto-cjk" in depends, "korvamoss does not depend on a Japanese font: %s" % depends)
    check("libsdl2-2.0-0" in depends, "korvamoss's Depends lack the libraries (shlibdeps): %s" % depends)
    for deb in debs.values():
        for alternative in control(deb, "Depends").split(","):
            name = alternative.split("(")[0].split("|")[0].strip()
            status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", name], capture_output=True, text=True)
            check("install ok installed" in status.stdout, "%s needs %s, which this machine lacks" % (deb, name))


def start_lintian(s, debs):
    log_path = os.path.join(s.scratch, "lintian.log")
    proc = subprocess.Popen(["lintian", "--fail-on", "error", "--info"] + sorted(debs.values()),
                            stdout=open(log_path, "w"), stderr=subprocess.STDOUT, start_new_session=True)
    s.procs.append(proc)
    return proc, log_path


def finish_lintian(proc, log_path):
    try:
        code = proc.wait(timeout=600)
    except subprocess.TimeoutExpired:
        raise Failure("lintian did not finish within 600 s")
    with open(log_path) as f:
        lines = [line.rstrip() for line in f if line[:2] in ("E:", "W:", "I:")]
    for line in lines:
        log("lintian " + line)
    check(code == 0 and not any(line.startswith("E:") for line in lines), "lintian found errors")


def dpkg(root, *args):
    # A private root: its own database, maintainer scripts run without chroot
    # (they see DPKG_ROOT and leave the machine's systemd alone), and the
    # machine's libraries stand in for the dependencies.
    return sh(["dpkg", "--root=" + root, "--force-script-chrootless", "--force-depends"] + list(args),
              "dpkg " + " ".join(args))


def make_root(s):
    root = os.path.join(s.scratch, "root")
    for sub in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
        os.makedirs(os.path.join(root, sub))
    for name in ("status", "available"):
        open(os.path.join(root, "var/lib/dpkg", name), "w").close()
    return root


def tree_state(folder):
    """Every entry below folder: kind, mode, owner and content hash."""
    state = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            st = os.lstat(path)
            digest = None
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            state[os.path.relpath(path, folder)] = (stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), st.st_uid,
                                                    digest)
    return state


def validate_metadata(prefix):
    share = os.path.join(prefix, "share")
    sh(["desktop-file-validate", os.path.join(share, "applications", APP_ID + ".desktop")], "desktop-file-validate")
    sh(["appstreamcli", "validate", "--no-net", os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")],
       "appstreamcli validate")
    with open(os.path.join(share, "metainfo", APP_ID + ".metainfo.xml"), encoding="utf-8") as f:
        metainfo = f.read()
    for control in ("pointing", "keyboard", "gamepad"):
        check("<control>%s</control>" % control in metainfo, "the metainfo does not list %s support" % control)
    for size in (16, 22, 24, 32, 48, 64, 128, 256):
        icon = os.path.join(share, "icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
        check(os.path.isfile(icon), "no %d px icon" % size)
        if size > 64:
            # An enlargement of the 64 px icon repeats each of its pixels in
            # a uniform block; an icon drawn at its size almost never does.
            picture = Image.open(icon).convert("RGBA")
            check(picture.size == (size, size), "the %d px icon is %s" % (size, picture.size))
            step = size // 64
            blocks = uniform = 0
            for y in range(0, size, step):
                for x in range(0, size, step):
                    block = picture.crop((x, y, x + step, y + step))
                    extrema = block.getextrema()
                    blocks += 1
                    uniform += all(low == high for low, high in extrema)
            check(uniform / blocks < 0.6, "the %d px icon looks enlarged from 64 px (%d%% uniform %dx%d blocks)"
                  % (size, 100 * uniform // blocks, step, step))
    for path in ("locale/en/LC_MESSAGES/korvamoss.mo", "korvamoss/config.txt", "korvamoss/config.en.txt"):
        check(os.path.isfile(os.path.join(share, path)), "%s is not installed" % path)
    for page in ("man6/korvamoss.6.gz", "man6/korva-settings.6.gz", "man8/korvamoss-server.8.gz"):
        path = os.path.join(share, "man", page)
        check(os.path.isfile(path), "no manual page " + page)
        out = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True,
                             env=dict(os.environ, MANWIDTH="80", MAN_KEEP_STDERR="1"))
        check(out.returncode == 0 and not out.stderr.strip(), "man %s: %s" % (page, out.stderr.strip()))
    log("desktop entry, metainfo, icons and manual pages check out")


class Player:
    """The unprivileged account the game runs as, with a fresh HOME."""

    def __init__(self, s):
        self.home = os.path.join(s.scratch, "home")
        os.makedirs(self.home)
        if os.getuid() == 0:
            entry = pwd.getpwnam(PLAYER)
            self.uid, self.gid = entry.pw_uid, entry.pw_gid
            os.chown(self.home, self.uid, self.gid)
            self.prefix = ["runuser", "-u", PLAYER, "--"]
        else:
            self.uid, self.gid = os.getuid(), os.getgid()
            self.prefix = []
        os.chmod(self.home, 0o700)
        self.data = os.path.join(self.home, ".local/share/korvamoss")
        self.config = os.path.join(self.home, ".config/korvamoss")


def start_installed_game(s, player, binary):
    env = ["env", "-i", "HOME=" + player.home, "PATH=/usr/bin:/bin", "DISPLAY=" + s.display, "LANG=C.UTF-8",
           "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"]
    if s.speed != 1:
        env.append("KORVA_TEST_FRAME_RATE=%d" % (60 * s.speed))
    # Somewhere the player may write: the game runs as the player.
    s.frame_log = os.path.join(player.home, "frames.log")
    env.append("KORVA_TEST_FRAME_LOG=" + s.frame_log)
    s.game_log = open(os.path.join(s.scratch, "game.log"), "w")
    # Started in HOME, which holds no data/: installed mode.
    s.game = subprocess.Popen(player.prefix + env + [binary], cwd=player.home, stdin=subprocess.DEVNULL,
                              stdout=s.game_log, stderr=subprocess.STDOUT, start_new_session=True)
    s.procs.append(s.game)
    s.game_started = time.monotonic()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        check(s.game.poll() is None, "the installed game ended at start-up with %s: %s"
              % (s.game.returncode, open(os.path.join(s.scratch, "game.log")).read()[-500:]))
        out = s.xdotool("search", "--onlyvisible", "--name", "^KORVAMOSS$", check_rc=False)
        ids = [w for w in out.split() if w.isdigit()]
        if ids:
            s.window = ids[0]
            log("installed game's window %s" % s.window)
            return
        time.sleep(0.05)
    raise Failure("the installed game's window did not appear")


def first_shot(s):
    """P until the first screenshot appears. Without a window manager the
    focus set in the window's first moments can go unseen by the game, which
    then waits for it: focus again before each further try."""
    for attempt in range(1, 6):
        s.focus()
        s.park_pointer()
        s.key("p")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if s.shots():
                if attempt > 1:
                    log("the first screenshot took %d presses of P" % attempt)
                return
            check(s.game.poll() is None, "the game ended (%s) at start-up" % s.game.returncode)
            time.sleep(0.05)
    raise Failure("pressing P saved nothing in ~/.local/share/korvamoss/ss/")


def owned_private(path, player, mode):
    st = os.stat(path)
    check(st.st_uid == player.uid, "%s belongs to uid %d, not the player" % (path, st.st_uid))
    check(stat.S_IMODE(st.st_mode) == mode, "%s has mode %o, expected %o" % (path, stat.S_IMODE(st.st_mode), mode))


def play(s, player, root):
    prefix_root = root + PREFIX
    s.art = Art(os.path.join(prefix_root, "share/korvamoss/data"))  # the installed pictures
    s.workdir = player.data  # where the game's screenshots are looked for
    # The shipped settings name a ranking server (the default one), which
    # deals no tickets here: the Start page says UNRANKED.
    t = PlayThrough(s, ranked_line=("UNRANKED", "NO SERVER SET"))
    start_installed_game(s, player, os.path.join(prefix_root, "games/korvamoss"))
    first_shot(s)
    t.to_title()
    shots = s.shots()
    check(shots, "P wrote no screenshot to ~/.local/share/korvamoss/ss/")
    owned_private(player.data, player, 0o700)
    log("title reached; screenshots in %s: %s" % (os.path.join(player.data, "ss"), ", ".join(shots)))

    # The game ran under LANG=C.UTF-8: the player's first copy is the one with
    # English comments.
    shipped = open(os.path.join(prefix_root, "share/korvamoss/config.en.txt"), "rb").read()
    own = os.path.join(player.config, "config.txt")
    check(os.path.isfile(own), "~/.config/korvamoss/config.txt was not created")
    check(open(own, "rb").read() == shipped, "the player's config.txt is not the shipped default")
    owned_private(player.config, player, 0o700)
    owned_private(own, player, 0o600)

    # A whole game to its end: Respect, one scoring click, then the clock.
    t.open_start_page(0, 0)
    t.choose_pellar_respect()
    shot, started = t.start_game()
    score, shot = t.play_moves(shot, 1, 0)
    # The game over writes save.dat.
    log("waiting for the end of the game (%.0f s from its start at full speed)" % s.game_seconds(GAME_FRAMES / 60))
    save = os.path.join(player.data, "save.dat")
    s.wait_while_playing(lambda: os.path.exists(save), "save.dat in ~/.local/share/korvamoss after a whole game",
                         GAME_FRAMES)
    log("save.dat written %.0f s after the start" % (time.monotonic() - started))
    with open(save, "rb") as f:
        saved = f.read()
    check(saved == struct.pack("<ii", 0, score), "save.dat holds %s, expected best scores 0 and %d"
          % (saved.hex(), score))
    log("save.dat holds the best score %d" % score)

    s.click(320, 240, button=3)
    s.park_pointer()
    s.wait_for_screen(t.title_matches, "title after the game", timeout=30)
    s.click(*centre(MENU[QUIT]))
    code = s.wait_exit(30)
    check(code == 0, "QUIT ended the installed game with %d" % code)
    with open(os.path.join(s.scratch, "game.log")) as f:
        said = f.read()
    check(own in said, "the game did not say where the player's config.txt is: %r" % said[-300:])


def stop_group(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(timeout=5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()


def main(args):
    for tool in ("cpack", "dpkg", "lintian", "desktop-file-validate", "appstreamcli", "man"):
        check(shutil.which(tool), "%s is not installed (scripts/deps)" % tool)
    # The whole game at twice real time, as in the play-through test: the
    # start phase can still be seen.
    with Session(args, "package", speed=2) as s:
        try:
            debs = build_packages(s)
            check_dependencies(debs)
            lintian, lintian_log = start_lintian(s, debs)
            root = make_root(s)
            if os.getuid() == 0:
                dpkg(root, "-i", debs["korvamoss"], debs["korvamoss-server"])
            else:
                log("not root: unpacking with dpkg-deb -x; the removal check needs root and is skipped")
                for deb in debs.values():
                    sh(["dpkg-deb", "-x", deb, root], "dpkg-deb -x")
            # The player must reach the installed files through the scratch folder.
            for folder in (s.scratch, root):
                os.chmod(folder, 0o755)
            validate_metadata(root + PREFIX)
            before = tree_state(root + PREFIX)

            player = Player(s)
            s.start_xvfb()
            play(s, player, root)

            check(tree_state(root + PREFIX) == before, "something under the prefix changed while playing")
            log("nothing under the prefix changed (%d entries hashed)" % len(before))

            if os.getuid() == 0:
                dpkg(root, "-P", *PACKAGES)
                left = [os.path.relpath(os.path.join(top, name), root)
                        for top, dirs, files in os.walk(root) for name in dirs + files]
                left = [path for path in left if not (path + "/").startswith(("var/", "var/lib/", "var/lib/dpkg/"))]
                check(not left, "purging the packages left %s" % left[:10])
                log("purged: nothing left in the root but dpkg's own database")
            for name in ("save.dat", "ss"):
                check(os.path.exists(os.path.join(player.data, name)), "the player's %s went with the package" % name)
            check(os.path.isfile(os.path.join(player.config, "config.txt")), "the player's config.txt went")

            finish_lintian(lintian, lintian_log)
        finally:
            for proc in s.procs:
                if proc is s.game or getattr(proc, "args", [None])[0] == "lintian":
                    stop_group(proc)


if __name__ == "__main__":
    run(main)
