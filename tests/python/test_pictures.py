"""Pictures through the module are epaper_show's: the same options, the same
glass, from a file, from bytes and from pixels in memory."""

import io
import os
import subprocess

import numpy as np
import pytest
from PIL import Image

import epaper
from conftest import photo

EPAPER_SHOW = os.environ.get("EPAPER_SHOW")

OPTION_CASES = [
    ({}, []),
    ({"rotate": 90, "fit": "cover"}, ["--rotate", "90", "--fit", "cover"]),
    ({"rotate": "270", "fit": "stretch"}, ["--rotate", "270", "--fit", "stretch"]),
    ({"rotate": 180}, ["--rotate", "180"]),
    ({"dither": "diffusion"}, ["--dither", "diffusion"]),
    ({"dither": "atkinson"}, ["--dither", "atkinson"]),
    ({"dither": "ordered", "contrast": -100}, ["--dither", "ordered", "--contrast", "-100"]),
    ({"dither": "none"}, ["--dither", "none"]),
    ({"dither": "auto", "levels": "auto"}, ["--dither", "auto", "--levels", "auto"]),
    ({"levels": "none"}, ["--levels", "none"]),
    ({"contrast": 60}, ["--contrast", "60"]),
    ({"inks": "bw"}, ["--inks", "bw"]),
    ({"inks": "bwr", "dither": "atkinson", "contrast": "25"}, ["--inks", "bwr", "--dither", "atkinson",
                                                               "--contrast", "25"]),
]


def rgb_pixels(png):
    with Image.open(io.BytesIO(png) if isinstance(png, bytes) else png) as image:
        return image.convert("RGB").tobytes()


@pytest.mark.skipif(not EPAPER_SHOW, reason="EPAPER_SHOW names no epaper_show to compare with")
@pytest.mark.parametrize("name", ["photo", "graphics", "tall_jpeg"])
@pytest.mark.parametrize("options,arguments", OPTION_CASES, ids=[" ".join(a) or "defaults" for _, a in OPTION_CASES])
def test_every_option_gives_epaper_shows_preview(pictures, tmp_path, name, options, arguments):
    preview = tmp_path / "preview.png"
    subprocess.run([EPAPER_SHOW, *arguments, "--preview", str(preview), str(pictures[name])], check=True,
                   capture_output=True, timeout=60)
    loaded = epaper.Picture.load(str(pictures[name]), **options)
    assert rgb_pixels(loaded.to_png()) == rgb_pixels(preview)
    assert epaper.Picture.from_bytes(pictures[name].read_bytes(), **options) == loaded


def test_pictures_know_their_size_orientation_and_image():
    portrait = epaper.Picture(epaper.Orientation.PORTRAIT, epaper.Ink.RED)
    assert (portrait.width, portrait.height, portrait.orientation) == (122, 250, epaper.Orientation.PORTRAIT)
    portrait.set(3, 200, epaper.Ink.BLACK)
    image = portrait.to_image()
    assert (image.mode, image.size) == ("RGB", (122, 250))
    assert image.getpixel((3, 200)) == (0, 0, 0) and image.getpixel((0, 0)) == (255, 0, 0)
    assert epaper.Picture.from_image(image, orientation=epaper.Orientation.PORTRAIT) == portrait


def base_rgba(width=160, height=100):
    """Colour, grey ramps and every alpha from clear to opaque."""
    rgb = photo(width, height)
    alpha = np.tile(np.linspace(0, 255, width).round().astype(np.uint8), (height, 1))
    alpha[: height // 3] = 255
    return Image.fromarray(np.dstack([rgb, alpha]), "RGBA")


def in_mode(mode):
    base = base_rgba()
    if mode == "I;16":
        ramp = np.tile(np.linspace(0, 65535, base.width).round().astype(np.uint16), (base.height, 1))
        ramp[::7] = 40000
        return Image.fromarray(ramp, "I;16")
    if mode == "P":
        return base.convert("RGB").quantize(64)
    if mode == "PA":
        return base.convert("PA")
    if mode == "P transparency":
        image = base.convert("RGB").quantize(16)
        palette = image.getpalette()[: 3 * 16]
        # The darkest entry made clear: its pixels turn white.
        image.info["transparency"] = min(range(16), key=lambda i: sum(palette[3 * i: 3 * i + 3]))
        return image
    return base.convert(mode)


@pytest.mark.parametrize("mode", ["1", "L", "LA", "P", "P transparency", "RGB", "RGBA", "CMYK", "I;16"])
@pytest.mark.parametrize("options", [{}, {"dither": "atkinson", "rotate": 90}, {"inks": "bw", "fit": "cover"}],
                         ids=["defaults", "atkinson_turned", "bw_cover"])
def test_from_image_of_every_mode_is_load_of_it_saved_as_png(tmp_path, mode, options):
    image = in_mode(mode)
    path = tmp_path / "saved.png"
    # PNG keeps no CMYK: the picture saved is PIL's own RGB of it.
    (image.convert("RGB") if mode == "CMYK" else image).save(path)
    for orientation in (epaper.Orientation.LANDSCAPE, epaper.Orientation.PORTRAIT):
        expected = epaper.Picture.load(str(path), orientation=orientation, **options)
        assert epaper.Picture.from_image(image, orientation=orientation, **options) == expected, mode


@pytest.mark.parametrize("layout", ["rgb", "rgba", "grey", "strided", "grey16"])
def test_from_image_of_numpy_arrays_is_load_of_the_same_png(tmp_path, layout):
    rgba = np.asarray(base_rgba(200, 90))
    arrays = {
        "rgb": (rgba[:, :, :3], "RGB"),
        "rgba": (rgba, "RGBA"),
        "grey": (rgba[:, :, 1], "L"),
        "strided": (rgba[::2, ::3, :3], "RGB"),
    }
    if layout == "grey16":
        array = (rgba[:, :, 0].astype(np.uint16) * 257 + 100).astype(np.uint16)
        image = Image.fromarray(array, "I;16")
    else:
        array, mode = arrays[layout]
        image = Image.fromarray(np.ascontiguousarray(array), mode)
    path = tmp_path / "array.png"
    image.save(path)
    assert epaper.Picture.from_image(array, dither="diffusion") == epaper.Picture.load(str(path), dither="diffusion")


def test_from_image_refuses_pixels_it_cannot_take():
    cases = [
        (np.zeros((4, 4, 2), np.uint8), epaper.BadArgumentError, "H x W x 3 or H x W x 4"),
        (np.zeros((4, 4), np.float32), epaper.BadArgumentError, "of format 'f'"),
        (np.zeros((0, 4, 3), np.uint8), epaper.BadArgumentError, "pixels of 4 x 0 are no picture"),
        (np.zeros((20000, 1), np.uint8), epaper.BadPictureError, "larger than 16384 pixels on a side"),
    ]
    for pixels, error, message in cases:
        with pytest.raises(error, match=message):
            epaper.Picture.from_image(pixels)
    with pytest.raises(TypeError):
        epaper.Picture.from_image("not pixels")
