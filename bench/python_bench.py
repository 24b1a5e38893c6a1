#!/usr/bin/env python3
"""The Python module's costs, measured on the virtual board:
  - panel.show(picture) through the module against the same call in C++
    (epaper_show_call_bench, Google Benchmark), the board's out directory
    in a temporary folder for both;
  - Picture.from_image of a 1920 x 1080 PIL photo (fit, tone, Floyd-Steinberg
    to the three inks) against PIL's own quantize with Floyd-Steinberg to the
    three inks' palette, on the whole picture and on the picture first
    resized to the glass.
Each figure is the median of its runs. Usage: python_bench.py BUILD_DIR
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
work = tempfile.mkdtemp(prefix="python_bench-")
os.environ.update(EPAPER_BOARD="virtual", EPD_VIRTUAL_OUT=os.path.join(work, "python"))
for setting in ("EPD_VIRTUAL_FAULTS", "EPD_VIRTUAL_DURATIONS", "EPD_VIRTUAL_TIMING", "EPD_VIRTUAL_CALLS"):
    os.environ.pop(setting, None)
sys.path.insert(0, os.path.join(build, "python"))

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import epaper  # noqa: E402


def median_ms(call, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def cpp_show_ms():
    env = dict(os.environ, EPD_VIRTUAL_OUT=os.path.join(work, "cpp"))
    result = subprocess.run([os.path.join(build, "bench", "epaper_show_call_bench"), "--benchmark_format=json"],
                            env=env, capture_output=True, text=True, check=True)
    run = json.loads(result.stdout)["benchmarks"][0]
    return run["real_time"], run["iterations"]


def photo(width, height):
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    rgb = np.dstack([127 + 120 * np.sin(x / 97.0), 255 * y / height, 127 + 120 * np.cos((x + y) / 151.0)])
    return Image.fromarray(rgb.round().astype(np.uint8), "RGB")


def main():
    picture = epaper.Picture()
    canvas = epaper.Canvas(picture)
    canvas.circle(125, 61, 40, epaper.Ink.RED, True)
    canvas.text(10, 10, "bench", epaper.Font.SIZE24)
    with epaper.Panel() as panel:
        panel.show(picture)
        python_ms = median_ms(lambda: panel.show(picture), 50)
    cpp_ms, cpp_runs = cpp_show_ms()
    print(f"show on the virtual board   Python {python_ms:7.3f} ms   C++ {cpp_ms:7.3f} ms ({cpp_runs} runs)   "
          f"the module adds {python_ms - cpp_ms:+.3f} ms")

    image = photo(1920, 1080)
    palette = Image.new("P", (1, 1))
    palette.putpalette([255, 255, 255, 0, 0, 0, 255, 0, 0] + [0, 0, 0] * 253)
    fs = Image.Dither.FLOYDSTEINBERG
    from_image = median_ms(lambda: epaper.Picture.from_image(image, dither="diffusion"), 15)
    quantize = median_ms(lambda: image.quantize(palette=palette, dither=fs), 15)
    resized = median_ms(lambda: image.resize((217, 122), Image.LANCZOS).quantize(palette=palette, dither=fs), 15)
    print(f"1920 x 1080 to three inks   Picture.from_image {from_image:7.1f} ms   PIL quantize {quantize:7.1f} ms   "
          f"PIL resize + quantize {resized:7.1f} ms")


main()
