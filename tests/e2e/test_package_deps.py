#!/usr/bin/python3
"""What scripts/package installs before it builds: the build set alone, not
the test environment (no browser, database or web server lands on a machine
that only packages), every package of it also in the full set, and apt waits
for another apt's lock instead of failing at once. apt-get and dpkg-query are
stand-ins that write down what they were asked, so nothing is installed."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import check, log, run  # noqa: E402

TEST_ONLY = {"chromium", "postgresql-15", "nginx", "clang", "wrk", "xvfb", "lintian", "libgtest-dev",
             "libbenchmark-dev", "faketime"}
# What the build itself reaches for (CMake's pkg-config modules, the icon
# maker, CPack's dependency scan).
NEEDED = {"cmake", "pkg-config", "libsdl2-dev", "libsdl2-image-dev", "libsdl2-mixer-dev", "libsdl2-ttf-dev",
          "libfontconfig-dev", "libcurl4-openssl-dev", "libmicrohttpd-dev", "libpq-dev", "libsqlite3-dev",
          "python3-pil", "dpkg-dev"}


def listed(deps, *words):
    out = subprocess.run([deps, "--list"] + list(words), capture_output=True, text=True, timeout=30)
    check(out.returncode == 0, "scripts/deps --list %s failed: %s" % (" ".join(words), out.stderr))
    return set(out.stdout.split())


def main(args):
    deps = os.path.join(args.source_dir, "scripts", "deps")
    build = listed(deps, "build")
    full = listed(deps)
    log("build set: %d packages, full set: %d" % (len(build), len(full)))
    check(not (build & TEST_ONLY), "the build set pulls in the test environment: %s" % sorted(build & TEST_ONLY))
    check(NEEDED <= build, "the build set lacks %s" % sorted(NEEDED - build))
    check(build <= full, "the full set lacks %s" % sorted(build - full))

    with tempfile.TemporaryDirectory() as scratch:
        calls = os.path.join(scratch, "calls.log")
        stubs = os.path.join(scratch, "bin")
        os.makedirs(stubs)
        for name, body in (("apt-get", 'echo "apt-get $*" >> "%s"' % calls),
                           ("dpkg-query", "exit 1"),  # nothing is installed
                           ("id", "echo 0")):
            path = os.path.join(stubs, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n%s\n" % body)
            os.chmod(path, 0o755)
        env = dict(os.environ, PATH=stubs + ":/usr/bin:/bin")
        env.pop("KORVA_EXTRA_PACKAGES", None)
        done = subprocess.run([deps, "build"], env=env, capture_output=True, text=True, timeout=30)
        check(done.returncode == 0, "scripts/deps build failed: %s" % done.stderr)
        with open(calls) as f:
            lines = [line.split() for line in f]
        log("apt-get was asked: %s" % [" ".join(line[:4]) + " ..." for line in lines])
        check(len(lines) == 2, "expected an update and an install, got %d calls" % len(lines))
        for line in lines:
            check("DPkg::Lock::Timeout=900" in " ".join(line), "apt-get does not wait for the lock: %s" % line)
        installed = set(lines[1][lines[1].index("--no-install-recommends") + 1:])
        check(installed == build, "installed %s, not the build set" % sorted(installed ^ build))


if __name__ == "__main__":
    run(main)
