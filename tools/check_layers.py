#!/usr/bin/python3
"""Fails when a game folder includes a header from a floor above it, when
files include one another in a circle, when a member function is defined
outside the folder of its class, or when the rules can reach process-wide
mutable state.

Each folder may include only itself and the folders listed for it; app/ is the
top and may include anything. The rules (play/, and rules/ that re-plays them
on the server's threads) take the game's state by reference: nothing they
include, directly or through other headers, may declare a mutable global
(an `extern` object that is not const), and they define none themselves.
Run from anywhere: check_layers.py SOURCE_DIR.
"""
import pathlib
import re
import sys

ALLOWED = {
    "platform": {"platform"},
    "core": {"core", "platform"},
    "script": {"script", "core", "platform"},
    # The rules draw, sound and read nothing: they leave their cues in the
    # game state, so they reach no platform file, not even through core/.
    "play": {"play", "core"},
    "net": {"net", "core", "platform"},
    "front": {"front", "play", "net", "core", "platform"},
    # The rules without a window, for the score verifier.
    "rules": {"rules", "play", "core"},
}
EXCEPTIONS = set()
# Folders that may not reach platform/ even through the headers they include.
NO_PLATFORM = ("play", "rules")
# Folders whose code must not reach process-wide mutable state.
STATELESS = ("play", "rules")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.M)
# The libraries and system headers only platform/ may name.
SYSTEM_INCLUDE = re.compile(
    r'^\s*#\s*include\s+<((?:SDL|curl/|sodium|emscripten|windows\.h|unistd\.h|sys/|libintl|fontconfig)[^>]*)>', re.M)


def sources(root, folder):
    for path in sorted((root / folder).glob("*")):
        if path.suffix in (".h", ".cpp", ".c"):
            yield f"{folder}/{path.name}", path


def violations(root):
    found = []
    for folder, allowed in ALLOWED.items():
        for rel, path in sources(root, folder):
            text = path.read_text(errors="replace")
            for top, rest in INCLUDE.findall(text):
                target = f"{top}/{rest}"
                if top not in allowed and (rel, target) not in EXCEPTIONS:
                    found.append(f"{rel} includes {target}")
            if folder != "platform":
                for header in SYSTEM_INCLUDE.findall(text):
                    found.append(f"{rel} includes <{header}>, which only platform/ may")
    for folder in NO_PLATFORM:
        for rel, path in sources(root, folder):
            for header in reachable(root, path):
                if header.startswith("platform/"):
                    found.append(f"{rel} reaches {header}")
    return found


def reachable(root, path, seen=None):
    """Project headers path includes, directly or through other headers."""
    seen = set() if seen is None else seen
    for top, rest in INCLUDE.findall(path.read_text(errors="replace")):
        target = f"{top}/{rest}"
        if target in seen:
            continue
        seen.add(target)
        if (root / target).is_file():
            reachable(root, root / target, seen)
    return sorted(seen)


EXTERN_OBJECT = re.compile(r"^\s*extern\s+(?!\"C\")(?!const\b)(?!constexpr\b)[^;(]*;", re.M)


def strip(text):
    """Source without comments, string and character literals."""
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'R"\((.*?)\)"', '""', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(\\.|[^'\\\n])*'", "''", text)


def state_headers(root, path, seen):
    """Project headers reachable from path that declare a mutable global."""
    found = []
    for top, rest in INCLUDE.findall(path.read_text(errors="replace")):
        target = f"{top}/{rest}"
        header = root / target
        if target in seen or not header.is_file():
            continue
        seen.add(target)
        if EXTERN_OBJECT.search(strip(header.read_text(errors="replace"))):
            found.append(target)
        found += state_headers(root, header, seen)
    return found


def mutable_definitions(text):
    """Names of mutable variables a file defines at namespace scope, or as
    statics anywhere."""
    text = re.sub(r"^\s*#.*$", "", strip(text), flags=re.M)
    found = []
    scopes = []  # "ns", "type", "body" or "init" for each open brace
    statement = ""
    for ch in text:
        if ch == "{":
            head = statement.strip()
            in_init = scopes and scopes[-1] == "init"
            if in_init or re.search(r"=\s*$|\w\s*$", head) and not re.match(
                    r"(namespace|struct|class|union|enum|extern)\b", head) and not head.endswith(
                    ("const", "override", "noexcept", "else", "try", "do")):
                scopes.append("init")
                statement += ch
                continue
            if re.match(r"(inline\s+)?namespace\b", head) or head == "" or head.startswith('extern ""'):
                scopes.append("ns")
            elif re.match(r"(template\s*<.*>\s*)?(struct|class|union|enum)\b", head, re.S):
                scopes.append("type")
            else:
                scopes.append("body")
            statement = ""
        elif ch == "}":
            kind = scopes.pop() if scopes else "ns"
            if kind == "init":
                statement += ch
            else:
                statement = ""
        elif ch == ";":
            if scopes and scopes[-1] == "init":
                statement += ch
                continue
            decl = " ".join(statement.split())
            statement = ""
            at_namespace = all(kind == "ns" for kind in scopes)
            is_static = re.match(r"(thread_local\s+)?static\b", decl) is not None
            if not decl or not (at_namespace or is_static):
                continue
            if re.match(r"(static\s+|thread_local\s+|inline\s+)*(const|constexpr|constinit\s+const)\b", decl):
                continue
            if re.match(r"(using|typedef|template|friend|return|static_assert|extern|namespace|struct|class|enum|union)\b", decl):
                continue
            before_init = decl.split("=")[0]
            if "(" in before_init and not re.search(r"\w+\s*\{", before_init):
                continue  # a function
            if re.search(r"\bconst\s+\w+(\[.*\])?\s*$", before_init):
                continue  # T* const name / Type const name
            name = re.findall(r"(\w+)\s*(\[[^\]]*\])*\s*(\{.*)?$", before_init.strip())
            found.append(name[0][0] if name else decl[:40])
        else:
            statement += ch
    return found


def stateless_violations(root):
    found = []
    for folder in STATELESS:
        for path in sorted((root / folder).glob("*")):
            if path.suffix not in (".h", ".cpp", ".c"):
                continue
            rel = f"{folder}/{path.name}"
            for header in state_headers(root, path, set()):
                found.append(f"{rel} reaches {header}, which holds process-wide mutable state")
            for name in mutable_definitions(path.read_text(errors="replace")):
                found.append(f"{rel} defines process-wide mutable state ({name})")
    return found


CLASS_DECLARATION = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::[^;{]*)?\{", re.M)
# A member defined at namespace scope starts its line: Type Class::Name(.
MEMBER_DEFINITION = re.compile(r"^(?![ \t])(?:[\w:<>,*&]+[ \t]+[*&]*)*(\w+)::(~?\w+)[ \t]*\(", re.M)
GAME_FOLDERS = ("platform", "core", "script", "play", "net", "front", "rules", "app")


def class_folders(root):
    """Each project class or struct by name, with the folders that declare it."""
    owners = {}
    for folder in GAME_FOLDERS:
        for rel, path in sources(root, folder):
            if path.suffix != ".h":
                continue
            for name in CLASS_DECLARATION.findall(strip(path.read_text(errors="replace"))):
                owners.setdefault(name, set()).add(folder)
    return owners


def stray_members(root):
    """Member functions defined outside the folder of their class: what a
    class does is read in its own floor."""
    owners = class_folders(root)
    found = []
    for folder in GAME_FOLDERS:
        for rel, path in sources(root, folder):
            for name, member in MEMBER_DEFINITION.findall(strip(path.read_text(errors="replace"))):
                if name in owners and folder not in owners[name]:
                    where = ", ".join(sorted(owners[name]))
                    found.append(f"{rel} defines {name}::{member}, a member of a class of {where}/")
    return found


def include_circles(root):
    """Each circle of project files that include one another, once."""
    graph = {}
    for folder in GAME_FOLDERS:
        for rel, path in sources(root, folder):
            graph[rel] = [f"{top}/{rest}" for top, rest in INCLUDE.findall(strip_comments(path.read_text(errors="replace")))
                          if (root / top / rest).is_file()]
    found, seen, done = [], set(), set()

    def walk(node, trail):
        if node in done:
            return
        if node in trail:
            circle = trail[trail.index(node):]
            # Told once, from its first file in name order.
            first = circle.index(min(circle))
            key = tuple(circle[first:] + circle[:first])
            if key not in seen:
                seen.add(key)
                found.append("include circle: " + " -> ".join(key + (key[0],)))
            return
        trail.append(node)
        for target in graph.get(node, []):
            walk(target, trail)
        trail.pop()
        done.add(node)

    for node in sorted(graph):
        walk(node, [])
    return found


def strip_comments(text):
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = violations(root)
    stateful = stateless_violations(root)
    strays = stray_members(root)
    circles = include_circles(root)
    for line in found + stateful + strays + circles:
        print(line)
    if found:
        print(f"{len(found)} include(s) climb a floor", file=sys.stderr)
    if stateful:
        print(f"{len(stateful)} way(s) for the rules to reach process-wide state", file=sys.stderr)
    if strays:
        print(f"{len(strays)} member function(s) defined outside their class's folder", file=sys.stderr)
    if circles:
        print(f"{len(circles)} include circle(s)", file=sys.stderr)
    if found or stateful or strays or circles:
        return 1
    print("include graph keeps its floors, with no circle; every member is defined in its class's folder; "
          "the rules reach no process-wide state")
    return 0


if __name__ == "__main__":
    sys.exit(main())
