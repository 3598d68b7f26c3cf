#!/usr/bin/python3
"""Makes the Windows installer's bitmaps from a picture of Fenmo's panel at twice its size
(fenmo-snapshot --scale 2, the default state): the welcome and finish pages' side picture
(164 x 314, the threshold knob and the mode selector) and the header picture of the other pages
(150 x 57, the gain-reduction meter), as the 24-bit BMP files NSIS takes.

    installer-bitmaps.py PANEL-2X.png OUT-DIR
"""
import os
import sys

from PIL import Image

# Regions of the panel in its own (1x) pixels: left, top, right, bottom.
WELCOME_REGION = (339, 4, 481, 276)  # 142 x 272, the 164:314 shape
HEADER_REGION = (80, 30, 302, 114)  # 222 x 84, the 150:57 shape
WELCOME_SIZE = (164, 314)
HEADER_SIZE = (150, 57)


def crop(panel, region, size):
    scale = panel.width / 1072.0
    box = tuple(round(v * scale) for v in region)
    return panel.crop(box).resize(size, Image.LANCZOS)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    panel = Image.open(sys.argv[1]).convert("RGB")
    if panel.width < 1072 or abs(panel.width / panel.height - 1072 / 272) > 0.01:
        sys.stderr.write("installer-bitmaps: %s is not a picture of the panel (%dx%d)\n"
                         % (sys.argv[1], panel.width, panel.height))
        return 1
    os.makedirs(sys.argv[2], exist_ok=True)
    crop(panel, WELCOME_REGION, WELCOME_SIZE).save(os.path.join(sys.argv[2], "welcome.bmp"))
    crop(panel, HEADER_REGION, HEADER_SIZE).save(os.path.join(sys.argv[2], "header.bmp"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
