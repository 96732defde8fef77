#!/usr/bin/python3
"""Frames per second of the browser build in headless Chromium, served by
the real ranking server on loopback:

- paced: the idle title for SECONDS, frames counted as the canvas is
  updated (each presented frame is one putImageData of SDL's framebuffer);
- unpaced: the scene bot's whole Standard game (bot.html), frames over
  wall-clock time, as fast as the page can run them.

    bench/web_fps.py --web build/web --server build/server/korvamoss-server [--seconds 30]

The web folder is what `scripts/web --bot build/web` makes (the test suite's
web_build leaves it there)."""

import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from cdp import Browser, find_chromium  # noqa: E402
from test_browser import Server  # noqa: E402

COUNT_FRAMES = """
(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.korvaPresents = [];
  CanvasRenderingContext2D.prototype.putImageData = function () {
    window.korvaPresents.push(performance.now());
    return put.apply(this, arguments);
  };
})();
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()
    out = tempfile.mkdtemp(prefix="korva-web-bench-")
    server = Server(args.server, args.web, out)
    browser = Browser(find_chromium(), os.path.join(out, "chromium.log"))
    try:
        browser.open_page()
        browser.add_script_on_load(COUNT_FRAMES)
        # The bot first: it also gives the page a Name, so the title comes up
        # without the first-start form.
        browser.navigate(server.url("/product/qz41/play/bot.html?name=Bench1"))
        browser.wait_for("window.Module && Module.korvaBot && Module.korvaBot.stage == 'playing'", "the bot", 300)
        start = time.monotonic()
        result = browser.wait_for("Module.korvaBot.stage != 'playing' && Module.korvaBot", "the bot's game", 900,
                                  pause=0.25)
        spent = time.monotonic() - start
        print("unpaced, scene bot: %d frames of play in %.1f s: %.0f frames/s (stage %s)" %
              (result["frames"], spent, result["frames"] / spent, result["stage"]))

        browser.navigate(server.url("/product/qz41/play/"))
        browser.wait_for("window.korvaPresents && window.korvaPresents.length > 400", "the title", 120)
        browser.evaluate("window.korvaPresents.length = 0")
        time.sleep(args.seconds)
        stamps = browser.evaluate("window.korvaPresents")
        span = (stamps[-1] - stamps[0]) / 1000.0
        gaps = [b - a for a, b in zip(stamps, stamps[1:])]
        late = sum(1 for g in gaps if g > 1.5 * 1000 / 60)
        print("paced, idle title: %d frames in %.2f s: %.2f frames/s, %d gaps over 1.5 frames, longest %.1f ms" %
              (len(stamps), span, (len(stamps) - 1) / span, late, max(gaps)))
    finally:
        browser.close()
        server.stop()


if __name__ == "__main__":
    main()
