"""Pictures in memory as the pixels the extension module takes, without
importing PIL or numpy: a PIL image is recognised by its attributes."""

import array
import sys

# PIL's modes with an alpha channel: laid on white, as a PNG's alpha is.
_ALPHA_MODES = frozenset({"RGBA", "RGBa", "LA", "La", "PA"})
_GREY16_MODES = {"I;16": "little", "I;16L": "little", "I;16B": "big"}


def _grey16(image, byteorder):
    width, height = image.size
    values = array.array("H", image.tobytes())
    if byteorder != sys.byteorder:
        values.byteswap()
    return memoryview(values).cast("B").cast("H", (height, width))


def pixels_of(image):
    """A PIL image of any mode as H x W x 3 or x 4 bytes (or H x W 16-bit grey);
    anything else is taken as it is, for the buffer protocol."""
    mode = getattr(image, "mode", None)
    if not isinstance(mode, str) or not hasattr(image, "convert") or not hasattr(image, "tobytes"):
        return image
    if mode in _GREY16_MODES:
        return _grey16(image, _GREY16_MODES[mode])
    alpha = mode in _ALPHA_MODES or "transparency" in getattr(image, "info", {})
    rgb = image.convert("RGBA" if alpha else "RGB")
    width, height = rgb.size
    return memoryview(rgb.tobytes()).cast("B", (height, width, 4 if alpha else 3))
