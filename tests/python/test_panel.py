"""The panel from Python on the virtual board, each script in a process of its
own: errors, the context manager, Ctrl-C, the GIL and the partial refresh."""

import signal
import subprocess
import sys
import time

import pytest

import epaper
from conftest import BUSY_LIMIT, board_env, ends_asleep


def test_errors_are_the_kinds_subclasses_with_libepapers_messages(run_script):
    run = run_script("""
        import epaper
        def raised(call):
            try:
                call()
            except epaper.Error as error:
                return f"{type(error).__name__}|{error.kind}|{error}"
            return "nothing raised"
        print(raised(lambda: epaper.Picture.load("missing.png")))
        print(raised(lambda: epaper.Picture.load("missing.png", dither="fuzzy")))
        print(raised(lambda: epaper.Picture.from_bytes(b"hello")))
        print(raised(lambda: epaper.Panel(busy_wait="sometimes")))
        panel = epaper.Panel()
        red = epaper.Picture(fill=epaper.Ink.RED)
        print(raised(lambda: panel.show_partial(red)))
        print(raised(lambda: panel.show_partial(epaper.Picture(), window=(200, 0, 60, 10))))
        epaper.request_stop()
        print(raised(lambda: panel.clear()))
        epaper.clear_stop_request()
        panel.close()
        print(raised(lambda: panel.show(epaper.Picture())))
    """)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "BadPictureError|bad picture|missing.png: No such file or directory"
    assert lines[1] == ("BadArgumentError|bad argument|--dither takes auto, diffusion, atkinson, ordered or none, "
                        "not 'fuzzy'")
    assert lines[2] == "BadPictureError|bad picture|picture in memory: not a PNG or JPEG file"
    assert lines[3] == "BadArgumentError|bad argument|busy_wait is 'auto' or 'polling', not 'sometimes'"
    assert lines[4] == "BadArgumentError|bad argument|a partial refresh shows black and white only; the picture has red"
    assert lines[5] == ("BadArgumentError|bad argument|window 60 x 10 at (200, 0) is empty or leaves the 250 x 122 "
                        "picture")
    assert lines[6] == "StoppedError|stopped|stopped before the call, as asked (request_stop); nothing was sent"
    assert lines[7] == "PanelClosedError|panel closed|the panel is closed"
    assert issubclass(epaper.BadArgumentError, ValueError) and issubclass(epaper.StoppedError, epaper.Error)


@pytest.mark.parametrize("fault,error,message", [
    ("chip-open", "LinkSetupError", "; run epaper_doctor to find out why"),
    ("stuck-busy", "BusyTimeoutError",
     "the panel stayed busy for longer than 300 ms: is the busy line (GPIO 24) wired and the panel powered?"),
])
def test_link_and_busy_failures_raise_their_kind(run_script, fault, error, message):
    run = run_script("""
        import epaper
        try:
            with epaper.Panel(busy_limit=0.3) as panel:
                panel.clear()
        except epaper.Error as raised:
            print(type(raised).__name__)
            print(raised)
    """, EPD_VIRTUAL_FAULTS=fault)
    assert run.returncode == 0, run.stderr
    name, text = run.stdout.splitlines()[:2]
    assert name == error and text.endswith(message) and text


def test_the_context_manager_leaves_the_panel_asleep_after_an_exception(run_script):
    run = run_script("""
        import epaper
        with epaper.Panel() as panel:
            panel.show(epaper.Picture(fill=epaper.Ink.BLACK))
            assert panel.is_awake
            raise RuntimeError("the script's own failure")
    """)
    assert run.returncode == 1 and "the script's own failure" in run.stderr
    assert run.commands().count("20") == 1 and ends_asleep(run)


def wait_for_refresh(calls, process, limit):
    """Polls the board's call record (written as the run goes, unlike wire.log)
    until the busy line has been read 300 times in a row: 300 ms into a busy
    period, longer than any but a refresh's. Bounded by `limit` seconds."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and process.poll() is None:
        if calls.exists():
            lines = calls.read_text().splitlines()
            if len(lines) > 300 and all(line == "lgGpioRead(0, 24)" for line in lines[-300:]):
                return True
        time.sleep(0.01)
    return False


def test_sigint_during_a_refresh_raises_keyboard_interrupt_and_the_panel_sleeps(tmp_path):
    # A refresh of 3 s in real time, the panel's pace; the script knows nothing of signals.
    script = """
import epaper
try:
    with epaper.Panel(busy_limit=30) as panel:
        panel.clear_fast()
        panel.show(epaper.Picture(fill=epaper.Ink.BLACK))
    print("not interrupted")
except KeyboardInterrupt:
    print("KeyboardInterrupt", panel.is_open)
"""
    out, calls = tmp_path / "out", tmp_path / "calls.txt"
    env = board_env(out, EPD_VIRTUAL_TIMING="panel", EPD_VIRTUAL_DURATIONS="full=3000", EPD_VIRTUAL_CALLS=str(calls))
    process = subprocess.Popen([sys.executable, "-c", script], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, cwd=tmp_path)
    try:
        assert wait_for_refresh(calls, process, 30 + BUSY_LIMIT)
        process.send_signal(signal.SIGINT)
        stdout, stderr = process.communicate(timeout=30 + BUSY_LIMIT)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    assert process.returncode == 0, stderr
    assert stdout.splitlines() == ["KeyboardInterrupt False"]
    wire = (out / "wire.log").read_text().splitlines()
    # The refresh ran to its end; then the stop came at the driver's next safe
    # point: clear_fast sent nothing of its rewrite of the 0x26 RAM after it, and
    # the show nothing at all; then deep sleep.
    refreshes = [i for i, line in enumerate(wire) if line.startswith("refresh ")]
    assert [wire[i].split()[1] for i in refreshes] == ["C7"]
    after = [line.split()[1] for line in wire[refreshes[0]:] if line.startswith("cmd ")]
    assert after == ["10"] and "asleep=yes" in wire[-1]


def test_another_thread_runs_while_show_waits(run_script):
    run = run_script("""
        import threading, time
        import epaper
        ticks = []
        running = True
        def tick():
            while running:
                ticks.append(time.monotonic())
                time.sleep(0.005)
        with epaper.Panel(busy_limit=30) as panel:
            thread = threading.Thread(target=tick)
            thread.start()
            start = time.monotonic()
            panel.show(epaper.Picture(fill=epaper.Ink.BLACK))
            end = time.monotonic()
            running = False
            thread.join()
        print(end - start, sum(start < t < end for t in ticks))
    """, EPD_VIRTUAL_TIMING="panel", EPD_VIRTUAL_DURATIONS="full=1000")
    assert run.returncode == 0, run.stderr
    waited, ticks_during = run.stdout.split()
    # A refresh of 1 s holds dozens of 5 ms ticks; with the GIL held it would hold none.
    assert float(waited) >= 1.0 and int(ticks_during) >= 20


def test_an_hour_of_a_clock_by_partial_refreshes_leaves_no_ghost(run_script):
    run = run_script("""
        import epaper
        with epaper.Panel(full_refresh_every=1000) as panel:
            for minute in range(60):
                picture = epaper.Picture()
                canvas = epaper.Canvas(picture)
                canvas.text(40, 40, f"10:{minute:02d}", epaper.Font.SIZE24)
                canvas.rectangle(10, 100, 10 + 4 * minute, 110, filled=True)
                if minute == 0:
                    panel.show_base(picture)
                else:
                    panel.show_partial(picture, window=(0, 30, 250, 90))
                open(f"expected-{minute:02d}.png", "wb").write(picture.to_png())
    """)
    assert run.returncode == 0, run.stderr
    refreshes = [line.split()[2] for line in run.wire if line.startswith("refresh ")]
    assert len(refreshes) == 60
    assert not [line for line in run.wire if "ghosts" in line]
    from PIL import Image
    for minute, name in enumerate(refreshes):
        with Image.open(run.out / name) as glass, Image.open(run.out.parent / f"expected-{minute:02d}.png") as want:
            assert glass.convert("RGB").tobytes() == want.convert("RGB").tobytes(), name


def test_one_board_a_process(run_script):
    run = run_script("""
        import epaper
        print(epaper.board())
        panel = epaper.Panel(board="virtual")
        try:
            epaper.Panel(board="real")
        except epaper.BadArgumentError as error:
            print(error)
    """)
    assert run.returncode == 0, run.stderr
    board, refusal = run.stdout.splitlines()
    assert board == "virtual" and refusal.startswith("this process uses the virtual board already")
