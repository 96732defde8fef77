"""What a full-screen picture puts where: its framed panels (with the colour
of their border), its button plates and its texts, in screen pixels.

The builders report each of them here as they draw; tests/tools checks the
reports against the pictures' own pixels, so a panel pushed past the screen's
edge or a label running over its plate's rim is caught before a player sees it.
Nothing is kept unless a check has asked for it (start())."""

_log = None


class Item:
    def __init__(self, kind, rect, border=None, width=0, radius=0, owner=None):
        self.kind = kind          # "panel", "plate" or "text"
        self.rect = tuple(int(round(v)) for v in rect)  # left, top, right, bottom, inclusive
        self.border = border      # RGB of the outermost ring, or None (a soft edge)
        self.width = width        # the ring's width in pixels
        self.radius = radius      # corner radius: the corners are not the straight border
        self.owner = owner        # a plate's label names its plate

    def __repr__(self):
        return "%s%r" % (self.kind, self.rect)


def start():
    global _log
    _log = [[]]


def next_picture():
    """A builder that draws several pictures in one run marks where each begins."""
    if _log is not None:
        _log.append([])


def stop():
    """The items of each picture drawn since start(), picture by picture."""
    global _log
    pictures, _log = _log or [[]], None
    return pictures


def panel(rect, border=None, width=1, radius=0):
    item = Item("panel", rect, border, width, radius)
    if _log is not None:
        _log[-1].append(item)
    return item


def plate(rect, border, radius):
    item = Item("plate", rect, border, 1, radius)
    if _log is not None:
        _log[-1].append(item)
    return item


def text(box, owner=None):
    """box: left, top, right (exclusive), bottom (exclusive), as Pillow gives it."""
    l, t, r, b = box
    if _log is not None and r > l and b > t:
        _log[-1].append(Item("text", (l, t, r - 1, b - 1), owner=owner))
