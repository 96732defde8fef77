#!/usr/bin/python3
"""The server package's maintainer scripts, run as dpkg runs them, with
systemd present (a private /run holding run/systemd/system) and its tools
replaced by stand-ins that write down what they were asked:

- removal stops the service (else it keeps running from a deleted binary);
- an upgrade leaves it running through prerm and restarts it afterwards;
- a fresh install starts and enables nothing (the unit ships disabled);
- remove masks and purge forgets the unit's state, as debhelper's steps do;
- under DPKG_ROOT (a private root) the machine's systemd is left alone."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import check, log, run  # noqa: E402

STUB = """#!/bin/sh
echo "$(basename "$0") $*" >> "%(log)s"
case "$*" in
  *was-enabled*|*debian-installed*) exit 1 ;;
esac
exit 0
"""

SERVICE = "korvamoss-server.service"
INSTANCES = "korvamoss-server@*.service"


def run_script(scratch, script, args, dpkg_root=None):
    """What the stand-ins were asked while script ran with args."""
    log_path = os.path.join(scratch, "calls.log")
    if os.path.exists(log_path):
        os.unlink(log_path)
    stubs = os.path.join(scratch, "bin")
    os.makedirs(stubs, exist_ok=True)
    for name in ("systemctl", "deb-systemd-invoke", "deb-systemd-helper"):
        path = os.path.join(stubs, name)
        with open(path, "w") as f:
            f.write(STUB % {"log": log_path})
        os.chmod(path, 0o755)
    env = {"PATH": stubs + ":/usr/bin:/bin"}
    if dpkg_root:
        env["DPKG_ROOT"] = dpkg_root
    # A private mount table: /run of our own, where systemd seems to run.
    inner = 'mount -t tmpfs none /run && mkdir -p /run/systemd/system && exec /bin/sh "$0" "$@"'
    proc = subprocess.run(["unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", inner, script] + args,
                          env=env, capture_output=True, text=True, timeout=60)
    check(proc.returncode == 0, "%s %s failed (%d): %s" % (os.path.basename(script), " ".join(args),
                                                           proc.returncode, proc.stderr.strip()))
    if not os.path.exists(log_path):
        return []
    with open(log_path) as f:
        return [line.strip() for line in f]


def main(args):
    scripts = os.path.join(args.source_dir, "packaging", "debian")
    with tempfile.TemporaryDirectory() as scratch:
        probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True)
        check(probe.returncode == 0, "unshare --mount is refused here: %s" % probe.stderr.decode().strip())
        prerm = os.path.join(scripts, "server.prerm")
        postinst = os.path.join(scripts, "server.postinst")
        postrm = os.path.join(scripts, "server.postrm")
        check(os.path.exists(prerm), "the server package has no prerm")

        calls = run_script(scratch, prerm, ["remove"])
        log("prerm remove: %s" % calls)
        check("deb-systemd-invoke stop " + SERVICE in calls, "removal does not stop the service")
        check("systemctl --system stop " + INSTANCES in calls, "removal does not stop the template's instances")

        calls = run_script(scratch, prerm, ["upgrade", "1.0.0-2"])
        log("prerm upgrade: %s" % calls)
        check(not any(" stop " in c for c in calls), "an upgrade stops the service before the new one is in")

        calls = run_script(scratch, postinst, ["configure", "1.0.0-1"])
        log("postinst after an upgrade: %s" % calls)
        check("deb-systemd-invoke try-restart " + SERVICE in calls, "an upgrade does not restart the service")
        check("systemctl --system try-restart " + INSTANCES in calls, "an upgrade does not restart the instances")
        check("systemctl --system daemon-reload" in calls, "systemd is not told about the new unit file")

        calls = run_script(scratch, postinst, ["configure", ""])
        log("postinst, first install: %s" % calls)
        check(not any("start" in c or " enable " in c for c in calls),
              "a fresh install starts or enables the unit: %s" % calls)
        check("deb-systemd-helper update-state " + SERVICE in calls, "the unit's state is not recorded")

        calls = run_script(scratch, postrm, ["remove"])
        check("deb-systemd-helper mask " + SERVICE in calls, "removal does not mask the unit's state")
        calls = run_script(scratch, postrm, ["purge"])
        check("deb-systemd-helper purge " + SERVICE in calls, "purge does not forget the unit")

        for script, words in ((prerm, ["remove"]), (postinst, ["configure", "1.0.0-1"]), (postrm, ["purge"])):
            calls = run_script(scratch, script, words, dpkg_root=os.path.join(scratch, "root"))
            check(calls == [], "%s %s under DPKG_ROOT touched the machine's systemd: %s"
                  % (os.path.basename(script), " ".join(words), calls))


if __name__ == "__main__":
    run(main)
