"""A headless Chromium driven over the DevTools protocol, for the browser
tests and the browser benchmark. The protocol runs over a pipe
(--remote-debugging-pipe: JSON messages ended by a NUL byte on fds 3 and 4),
so nothing listens on a port and only Python's standard library is needed.

Chromium starts with a fresh profile and without any of its own network
traffic; every page it opens is on the loopback server the test started."""

import base64
import io
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-extensions", "--mute-audio",
    # A page in the background is throttled to a frame a second; ours is the only one.
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
    # Audio may start without a click, as after the player's first one.
    "--autoplay-policy=no-user-gesture-required",
    "--window-size=1024,768", "--force-device-scale-factor=1",
    # The page's language (navigator.languages) is the player's, whatever
    # the machine's locale: the game speaks English to this browser.
    "--lang=en-US",
]


def find_chromium():
    for path in ("/usr/bin/chromium", "/usr/bin/chromium-browser"):
        if os.access(path, os.X_OK):
            return path
    return None


class ProtocolError(Exception):
    pass


class Browser:
    def __init__(self, chromium, log_path):
        self.profile = tempfile.mkdtemp(prefix="korva-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        self._log = open(log_path, "ab")
        # fds 3 and 4 are where Chromium looks for the pipe.
        wrapper = 'exec "$0" "$@" 3<&%d 4>&%d' % (to_browser_r, from_browser_w)
        env = dict(os.environ, HOME=self.profile)
        self.proc = subprocess.Popen(
            ["/bin/sh", "-c", wrapper, chromium] + CHROMIUM_FLAGS +
            ["--user-data-dir=" + os.path.join(self.profile, "profile"), "--remote-debugging-pipe", "about:blank"],
            pass_fds=(to_browser_r, from_browser_w), stdin=subprocess.DEVNULL, stdout=self._log,
            stderr=subprocess.STDOUT, env=env, start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        self.session = None

    # -- transport
    def _send(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            n = os.write(self._to_browser, data)
            data = data[n:]

    def _receive(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProtocolError("Chromium did not answer in time")
            ready, _, _ = select.select([self._from_browser], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(self._from_browser, 1 << 20)
                if not chunk:
                    raise ProtocolError("Chromium closed the pipe")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, timeout=30, session=True):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        self._send(message)
        deadline = time.monotonic() + timeout
        while True:
            answer = self._receive(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise ProtocolError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)
                if len(self.events) > 2000:
                    del self.events[:1000]

    # -- pages
    def open_page(self):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def add_script_on_load(self, source):
        self.call("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def evaluate(self, expression, timeout=30):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise ProtocolError("page: %s" % result["exceptionDetails"].get("text", "exception")
                                + " " + json.dumps(result["exceptionDetails"].get("exception", {}))[:300])
        return result.get("result", {}).get("value")

    def wait_for(self, expression, what, timeout, pause=0.2):
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except ProtocolError as error:
                # The page may not be there yet (still loading, or reloading),
                # or be replaced while it answers (a navigation under way).
                if not any(sign in str(error) for sign in
                           ("page:", "navigated or closed", "context was destroyed", "Cannot find context")):
                    raise
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise ProtocolError("timed out waiting for %s" % what)
            time.sleep(pause)

    def console(self):
        """What the page wrote to its console so far."""
        lines = []
        for e in self.events:
            if e.get("method") == "Runtime.consoleAPICalled":
                args = e["params"].get("args", [])
                lines.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
            elif e.get("method") == "Runtime.exceptionThrown":
                lines.append("exception: " + json.dumps(e["params"]["exceptionDetails"])[:300])
        return lines

    def screenshot(self, box):
        """PNG bytes of the page area box = (x, y, width, height) in CSS pixels."""
        x, y, w, h = box
        data = self.call("Page.captureScreenshot", {
            "format": "png", "clip": {"x": x, "y": y, "width": w, "height": h, "scale": 1}})["data"]
        return base64.b64decode(data)

    def page_screenshot(self, full=False):
        """PNG bytes of the viewport (or, full, the whole page as laid out)."""
        params = {"format": "png"}
        if full:
            size = self.call("Page.getLayoutMetrics")["cssContentSize"]
            params["clip"] = {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}
            params["captureBeyondViewport"] = True
        return base64.b64decode(self.call("Page.captureScreenshot", params)["data"])

    def emulate(self, width, height, scale=1, mobile=False, touch=False):
        """A device of width x height CSS pixels; a phone is mobile with touch."""
        self.call("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile,
            "screenWidth": width, "screenHeight": height,
            "screenOrientation": {"type": "portraitPrimary" if height >= width else "landscapePrimary",
                                  "angle": 0 if height >= width else 90}})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5 if touch else 1})
        if touch:
            self.call("Emulation.setEmitTouchEventsForMouse", {"enabled": False})

    def touch(self, kind, points):
        """kind touchStart/touchMove/touchEnd; points [(x, y), ...] in CSS pixels."""
        self.call("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": n} for n, (x, y) in enumerate(points)]})

    def mouse(self, kind, x, y, button="left"):
        self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": button,
                                                "buttons": 1 if kind == "mousePressed" else 0, "clickCount": 1})

    def click(self, x, y, hold=0.1):
        self.mouse("mouseMoved", x, y, "none")
        self.mouse("mousePressed", x, y)
        time.sleep(hold)
        self.mouse("mouseReleased", x, y)

    def key(self, key, code, key_code, text=None, hold=0.1):
        base = {"key": key, "code": code, "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code}
        if text is None:
            self.call("Input.dispatchKeyEvent", dict(base, type="rawKeyDown"))
        else:
            # A key that types (Return in a form) comes with its text.
            self.call("Input.dispatchKeyEvent", dict(base, type="keyDown", text=text, unmodifiedText=text))
        time.sleep(hold)
        self.call("Input.dispatchKeyEvent", dict(base, type="keyUp"))

    def insert_text(self, text):
        self.call("Input.insertText", {"text": text})

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except (ProtocolError, OSError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, 9)
            self.proc.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
