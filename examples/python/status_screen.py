#!/usr/bin/env python3
"""A status screen drawn with PIL: the time, the host, its load as a bar chart
of the last hours and an icon; a full refresh first, then a partial refresh a
minute, black and white (a partial refresh takes no red).

    status_screen.py               every minute, until Ctrl-C
    status_screen.py --count 3 --interval 0
                                   three screens, one after the other
EPAPER_BOARD=virtual runs it on the virtual board.
"""

import argparse
import datetime
import math
import os
import socket
import time

from PIL import Image, ImageDraw, ImageFont

import epaper

FONT_FILES = ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")


def font(size):
    for path in FONT_FILES:
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def load_average():
    try:
        return os.getloadavg()[0]
    except OSError:
        return 0.0


def draw_icon(draw, x, y):
    """A small sun: a disc and eight rays."""
    draw.ellipse((x + 8, y + 8, x + 24, y + 24), fill=0)
    for dx, dy in ((16, 0), (16, 32), (0, 16), (32, 16), (5, 5), (27, 27), (5, 27), (27, 5)):
        cx, cy = x + 16 + (dx - 16) * 0.9, y + 16 + (dy - 16) * 0.9
        draw.line((x + 16 + (dx - 16) * 0.6, y + 16 + (dy - 16) * 0.6, cx, cy), fill=0, width=2)


HISTORY = 30  # bars: the last half hour


def draw_bars(draw, box, values, top):
    """A bar chart of `values` (the newest on the right) in `box`, its scale `top`."""
    x0, y0, x1, y1 = box
    draw.rectangle(box, outline=0)
    width = (x1 - x0 - 2) / HISTORY
    for i, value in enumerate(values[-HISTORY:]):
        height = min(value / top, 1.0) * (y1 - y0 - 2)
        left = x1 - 1 - (len(values[-HISTORY:]) - i) * width
        draw.rectangle((round(left + 1), round(y1 - 1 - height), round(left + width - 1), y1 - 1), fill=0)


def screen(now, host, loads):
    image = Image.new("L", (epaper.GLASS_WIDTH, epaper.GLASS_HEIGHT), 255)
    draw = ImageDraw.Draw(image)
    draw.text((6, 2), now.strftime("%H:%M"), font=font(40), fill=0)
    draw.text((6, 50), now.strftime("%A %d %B"), font=font(14), fill=0)
    draw.text((6, 68), host, font=font(14), fill=0)
    draw_icon(draw, 205, 6)
    top = float(max(1, math.ceil(max(loads, default=0.0))))
    draw.text((6, 88), f"load {loads[-1]:.2f}", font=font(12), fill=0)
    draw.text((6, 104), f"scale {top:.0f}", font=font(10), fill=0)
    draw_bars(draw, (90, 86, 244, 118), loads, top)
    return epaper.Picture.from_image(image, dither="none", inks="bw")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=0, help="screens to show, 0 for no end")
    parser.add_argument("--interval", type=float, default=60.0, help="seconds between screens (60)")
    args = parser.parse_args()
    host = socket.gethostname()
    loads = []
    shown = 0
    with epaper.Panel() as panel:
        while args.count == 0 or shown < args.count:
            loads = (loads + [load_average()])[-HISTORY:]
            picture = screen(datetime.datetime.now(), host, loads)
            if shown == 0:
                panel.show_base(picture)
            else:
                panel.show_partial(picture)
            shown += 1
            if args.count == 0 or shown < args.count:
                # To the start of the next minute when the interval is a minute.
                delay = args.interval
                if args.interval == 60.0:
                    delay = 60.0 - time.time() % 60.0
                time.sleep(delay)


if __name__ == "__main__":
    main()
