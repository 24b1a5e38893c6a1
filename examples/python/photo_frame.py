#!/usr/bin/env python3
"""A photo frame: the pictures of a folder (PNG and JPEG) in turn, each with
the full colour refresh, the panel asleep in between.

    photo_frame.py ~/Pictures                  a picture every ten minutes
    photo_frame.py ~/Pictures --interval 0 --rounds 1
                                               each picture once
EPAPER_BOARD=virtual runs it on the virtual board.
"""

import argparse
import pathlib
import sys
import time

import epaper

SUFFIXES = {".png", ".jpg", ".jpeg"}


def pictures_in(folder):
    return sorted(p for p in pathlib.Path(folder).iterdir() if p.suffix.lower() in SUFFIXES and p.is_file())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--interval", type=float, default=600.0, help="seconds a picture stays (600)")
    parser.add_argument("--rounds", type=int, default=0, help="times through the folder, 0 for no end")
    parser.add_argument("--fit", default="cover", help="contain, cover or stretch (cover)")
    parser.add_argument("--dither", default="auto", help="as epaper_show's --dither (auto)")
    args = parser.parse_args()
    rounds = 0
    with epaper.Panel() as panel:
        while args.rounds == 0 or rounds < args.rounds:
            paths = pictures_in(args.folder)
            if not paths:
                sys.exit(f"photo_frame: no PNG or JPEG in {args.folder}")
            for path in paths:
                try:
                    picture = epaper.Picture.load(str(path), fit=args.fit, dither=args.dither)
                except epaper.BadPictureError as error:
                    print(f"photo_frame: skipped: {error}", file=sys.stderr)
                    continue
                panel.show(picture)
                panel.sleep()
                print(f"photo_frame: showed {path.name}", flush=True)
                time.sleep(args.interval)
            rounds += 1


if __name__ == "__main__":
    main()
