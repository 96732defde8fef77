#!/usr/bin/python3
"""Fails when a text the player reads has no English.

Every source file that marks texts (Tr(...) or N_(...)) must be listed in
po/POTFILES; xgettext then collects the texts, and po/en.po must translate
every one of them, none left fuzzy or empty. Each po/LANG.po must compile
cleanly. Run from anywhere: check_catalogues.py SOURCE_DIR."""
import pathlib
import re
import subprocess
import sys
import tempfile

MARK = re.compile(r"\b(?:Tr|N_)\(")
FOLDERS = ("app", "core", "front", "net", "play", "platform", "script")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = []
    listed = {line.strip() for line in (root / "po" / "POTFILES").read_text().splitlines() if line.strip()}
    for folder in FOLDERS:
        for path in sorted((root / folder).glob("*.cpp")):
            rel = f"{folder}/{path.name}"
            if rel.startswith("platform/translate"):
                continue  # the lookup itself
            if MARK.search(path.read_text(errors="replace")) and rel not in listed:
                problems.append(f"{rel} marks texts but is not in po/POTFILES")
    for rel in sorted(listed):
        if not (root / rel).is_file():
            problems.append(f"po/POTFILES lists {rel}, which does not exist")
    with tempfile.TemporaryDirectory() as scratch:
        pot = pathlib.Path(scratch) / "korvamoss.pot"
        made = subprocess.run(["xgettext", "--from-code=UTF-8", "--language=C++", "--keyword=Tr", "--keyword=N_",
                               "--package-name=korvamoss", "--msgid-bugs-address=korvamoss@localhost",
                               "-o", str(pot)] + sorted(listed), cwd=root, capture_output=True, text=True)
        if made.returncode != 0:
            print(made.stderr)
            return 1
        english = root / "po" / "en.po"
        missing = subprocess.run(["msgcmp", "--use-untranslated", str(english), str(pot)],
                                 capture_output=True, text=True)
        if missing.returncode != 0:
            problems.append("po/en.po lacks texts of the sources:\n" + missing.stderr.strip())
        for po in sorted((root / "po").glob("*.po")):
            stats = subprocess.run(["msgfmt", "--check", "--statistics", "-o", "/dev/null", str(po)],
                                   capture_output=True, text=True)
            if stats.returncode != 0:
                problems.append(f"{po.name} does not compile:\n" + stats.stderr.strip())
            elif po.name == "en.po" and ("fuzzy" in stats.stderr or "untranslated" in stats.stderr):
                problems.append("po/en.po leaves texts without English: " + stats.stderr.strip())
    for line in problems:
        print(line)
    if problems:
        return 1
    print("every marked text has its English")
    return 0


if __name__ == "__main__":
    sys.exit(main())
