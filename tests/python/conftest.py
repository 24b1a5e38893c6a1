"""Shared fixtures: pictures to load, and scripts run on the virtual board in
a process of their own (the board reads its settings once a process, and
writes wire.log's last line at exit)."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

# The build's busy limit bounds every wait of the tests (a few of them at most).
BUSY_LIMIT = int(os.environ.get("EPAPER_BUSY_LIMIT_MS", "40000")) / 1000.0
BOARD_SETTINGS = ("EPD_VIRTUAL_FAULTS", "EPD_VIRTUAL_DURATIONS", "EPD_VIRTUAL_TIMING", "EPD_VIRTUAL_OUT")


def photo(width=180, height=120):
    """A smooth RGB picture with red: epaper_show takes it for a photo."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    red = 127 + 120 * np.sin(x / 13.0)
    green = 255 * y / (height - 1)
    blue = 127 + 120 * np.cos((x + y) / 17.0)
    return np.dstack([red, green, blue]).round().astype(np.uint8)


def graphics(width=200, height=100):
    """Flat areas of a few colours: a chart."""
    pixels = np.full((height, width, 3), 255, np.uint8)
    pixels[10:90, 20:60] = (200, 0, 0)
    pixels[40:90, 80:120] = (0, 0, 0)
    pixels[60:90, 140:180] = (90, 90, 90)
    return pixels


@pytest.fixture(scope="session")
def pictures(tmp_path_factory):
    folder = tmp_path_factory.mktemp("pictures")
    paths = {}
    for name, pixels in (("photo", photo()), ("graphics", graphics())):
        paths[name] = folder / f"{name}.png"
        Image.fromarray(pixels, "RGB").save(paths[name])
    paths["tall_jpeg"] = folder / "tall.jpg"
    Image.fromarray(photo(90, 160), "RGB").save(paths["tall_jpeg"], quality=90)
    return paths


class Run:
    def __init__(self, completed, out):
        self.returncode = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.out = out

    @property
    def wire(self):
        return (self.out / "wire.log").read_text().splitlines()

    def commands(self):
        return [line.split()[1] for line in self.wire if line.startswith("cmd ")]


def board_env(out, **settings):
    env = {k: v for k, v in os.environ.items() if k not in BOARD_SETTINGS}
    env["EPD_VIRTUAL_OUT"] = str(out)
    env["EPAPER_BOARD"] = "virtual"
    env.update(settings)
    return env


@pytest.fixture
def run_script(tmp_path):
    """Runs `code` in a Python process of its own on the virtual board."""
    def run(code, timeout=60 + 4 * BUSY_LIMIT, **settings):
        out = tmp_path / "out"
        completed = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=board_env(out, **settings),
                                   capture_output=True, text=True, timeout=timeout, cwd=tmp_path)
        return Run(completed, out)
    return run


def ends_asleep(run):
    """wire.log's last command is deep sleep (0x10 0x01) and its end line says asleep."""
    wire = run.wire
    commands = [i for i, line in enumerate(wire) if line.startswith("cmd ")]
    last = commands[-1]
    return wire[last] == "cmd 10" and wire[last + 1] == "data 01" and "asleep=yes" in wire[-1]


def examples_dir():
    return Path(os.environ.get("EPAPER_EXAMPLES", Path(__file__).resolve().parents[2] / "examples" / "python"))
