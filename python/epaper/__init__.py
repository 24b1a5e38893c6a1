"""libepaper for Python: the 2.13-inch black/white/red e-paper panel.

    import epaper
    with epaper.Panel() as panel:
        panel.show(epaper.Picture.load("photo.jpg", dither="atkinson"))

The board is the real panel (libepaper.so) or the virtual board
(libepaper-virtual.so: wire.log and glass PNGs in EPD_VIRTUAL_OUT), one for
the process: chosen by the first Panel(board=...) or, when none is given, by
EPAPER_BOARD (real or virtual), else the real one where its module imports.
"""

import importlib
import io
import os

from ._errors import (BadArgumentError, BadPictureError, BusyTimeoutError, Error, LinkSetupError,
                      PanelClosedError, StoppedError)
from ._pixels import pixels_of as _pixels_of

__all__ = [
    "Error", "LinkSetupError", "BusyTimeoutError", "BadPictureError", "BadArgumentError", "PanelClosedError",
    "StoppedError", "Panel", "Picture", "Canvas", "Ink", "Orientation", "Font", "ProbeResult", "glyph_size",
    "board", "GLASS_WIDTH", "GLASS_HEIGHT", "request_stop", "stop_requested", "clear_stop_request",
]

BOARDS = ("real", "virtual")
# What the board's extension module gives, taken from it once a board is chosen.
_FROM_MODULE = ("Picture", "Canvas", "Ink", "Orientation", "Font", "ProbeResult", "glyph_size", "GLASS_WIDTH",
                "GLASS_HEIGHT", "request_stop", "stop_requested", "clear_stop_request")

_board = None
_module = None


def _import(name):
    try:
        return importlib.import_module("._epaper_" + name, __name__)
    except ImportError as error:
        raise LinkSetupError(f"the {name} board's module does not import: {error}") from None


def _checked(name, source):
    if name not in BOARDS:
        raise BadArgumentError(f"{source} is 'real' or 'virtual', not {name!r}")
    return name


def _from_image(image, *, orientation=None, **options):
    """A Picture of a PIL image of any mode, or of pixels with the buffer
    protocol (H x W x 3, H x W x 4 or H x W of uint8; H x W of uint16), as
    Picture.load takes the same picture saved as a PNG."""
    picture_class = _module.Picture
    if orientation is None:
        orientation = _module.Orientation.LANDSCAPE
    return picture_class._from_pixels(_pixels_of(image), orientation=orientation, **options)


def _to_image(picture):
    """The picture as a PIL image (RGB, the inks in the previews' colours)."""
    from PIL import Image  # only here: the module does not need PIL

    with Image.open(io.BytesIO(picture.to_png())) as image:
        return image.convert("RGB")


def _use(name=None):
    """The extension module of the process's board, chosen on first use."""
    global _board, _module
    if name is not None:
        _checked(name, "board")
    if _module is not None:
        if name is not None and name != _board:
            raise BadArgumentError(
                f"this process uses the {_board} board already; choose the {name} board before anything "
                f"else (EPAPER_BOARD={name}, or Panel(board={name!r}) first)")
        return _module
    if name is None:
        name = os.environ.get("EPAPER_BOARD") or None
        if name is not None:
            _checked(name, "EPAPER_BOARD")
    if name is None:
        try:
            module, name = _import("real"), "real"
        except LinkSetupError:
            module, name = _import("virtual"), "virtual"
    else:
        module = _import(name)
    module.Picture.from_image = staticmethod(_from_image)
    module.Picture.to_image = _to_image
    _board, _module = name, module
    for attribute in _FROM_MODULE:
        globals()[attribute] = getattr(module, attribute)
    return module


def board():
    """'real' or 'virtual': the board this process uses (chosen now if it was not yet)."""
    _use()
    return _board


class _PanelType(type):
    def __instancecheck__(cls, instance):
        return _module is not None and isinstance(instance, _module.Panel)


class Panel(metaclass=_PanelType):
    """The panel of the chosen board; see the board's Panel for its calls."""

    def __new__(cls, gpio_chip=-1, spi_speed_hz=8_000_000, busy_limit=40.0, full_refresh_every=10,
                busy_wait="auto", board=None):
        return _use(board).Panel(gpio_chip=gpio_chip, spi_speed_hz=spi_speed_hz, busy_limit=busy_limit,
                                 full_refresh_every=full_refresh_every, busy_wait=busy_wait)


def __getattr__(name):
    if name in _FROM_MODULE:
        return getattr(_use(), name)
    raise AttributeError(f"module 'epaper' has no attribute {name!r}")
