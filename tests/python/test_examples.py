"""The examples run on the virtual board, bounded by their count arguments."""

import subprocess
import sys

import numpy as np
from PIL import Image

from conftest import BUSY_LIMIT, board_env, examples_dir, photo


def run_example(tmp_path, *arguments):
    out = tmp_path / "out"
    completed = subprocess.run([sys.executable, str(examples_dir() / arguments[0]), *arguments[1:]],
                               env=board_env(out), capture_output=True, text=True, timeout=60 + 4 * BUSY_LIMIT,
                               cwd=tmp_path)
    assert completed.returncode == 0, completed.stderr
    wire = (out / "wire.log").read_text().splitlines()
    return completed, wire, out


def test_status_screen_shows_a_base_then_partial_refreshes_without_ghosts(tmp_path):
    _, wire, out = run_example(tmp_path, "status_screen.py", "--count", "3", "--interval", "0")
    refreshes = [line.split()[1:] for line in wire if line.startswith("refresh ")]
    # The base (F4) then two partial refreshes (FF), and the panel asleep at the end.
    assert [kind for kind, _ in refreshes] == ["F4", "FF", "FF"]
    assert not [line for line in wire if "ghosts" in line] and "asleep=yes" in wire[-1]
    with Image.open(out / refreshes[-1][1]) as glass:
        pixels = np.asarray(glass.convert("RGB"))
    # Text, icon and bars: black on white, no red.
    black = (pixels == 0).all(axis=2).sum()
    assert 1000 < black < pixels.shape[0] * pixels.shape[1] // 2
    assert not ((pixels[:, :, 0] == 255) & (pixels[:, :, 1] == 0)).any()


def test_photo_frame_shows_each_picture_of_its_folder_and_skips_what_is_no_picture(tmp_path):
    folder = tmp_path / "photos"
    folder.mkdir()
    Image.fromarray(photo(300, 200), "RGB").save(folder / "a.png")
    Image.fromarray(photo(200, 300), "RGB").save(folder / "b.jpg")
    (folder / "c.png").write_bytes(b"not a picture")
    (folder / "notes.txt").write_text("left alone")
    completed, wire, _ = run_example(tmp_path, "photo_frame.py", str(folder), "--interval", "0", "--rounds", "1")
    assert completed.stdout.splitlines() == ["photo_frame: showed a.png", "photo_frame: showed b.jpg"]
    assert "skipped" in completed.stderr and "c.png" in completed.stderr
    assert [line.split()[1] for line in wire if line.startswith("refresh ")] == ["F7", "F7"]
    assert "asleep=yes" in wire[-1]
