#!/usr/bin/python3
"""The series job as a user would script it with Pillow and numpy.

For each existing DIR/ECRAN01.bmp .. ECRAN99.bmp: find the four corner colours
with numpy in the scan orders of the corner searches, crop, save the crop as
BMP (in the picture's mode: true colour or 8 bits with its palette) and as
JPEG (quality 90, 4:2:0; Pillow has no float-DCT setting, so libjpeg's default
DCT is used). Writes DIR/PilECRANnn.bmp and .jpg.

With --png, the same for DIR/ECRAN01.png .. ECRAN99.png (RGB or palette): the
crop saved as PNG with Pillow's defaults (in the picture's mode, a palette
kept), and as the same JPEG. Writes DIR/PilECRANnn.png and .jpg.

Usage: pillow_crop.py [--png] DIR HG HD BG BD   (colour texts 0x00BBGGRR in decimal)
"""
import os
import sys

import numpy as np
from PIL import Image


def colour_keys(img):
    """One 32-bit key per pixel, 0x00BBGGRR as the colour texts."""
    if img.mode == "P":
        pal = np.asarray(img.getpalette(), dtype=np.uint32).reshape(-1, 3)
        pal_keys = pal[:, 0] | (pal[:, 1] << 8) | (pal[:, 2] << 16)
        return pal_keys[np.asarray(img)]
    rgb = np.asarray(img.convert("RGB"))
    return (rgb[..., 0].astype(np.uint32) | (rgb[..., 1].astype(np.uint32) << 8)
            | (rgb[..., 2].astype(np.uint32) << 16))


def search(keys, colour, from_left, from_top):
    """Columns outer, rows inner; without a match, the far corner of the
    (w + 1) x (h + 1) area."""
    h, w = keys.shape
    mask = keys == colour
    cols = np.flatnonzero(mask.any(axis=0))
    if cols.size == 0:
        return (w if from_left else 0), (h if from_top else 0)
    x = cols[0] if from_left else cols[-1]
    rows = np.flatnonzero(mask[:, x])
    return int(x), int(rows[0] if from_top else rows[-1])


def main():
    args = sys.argv[1:]
    ext = "bmp"
    if args and args[0] == "--png":
        ext = "png"
        args = args[1:]
    folder = args[0]
    hg, hd, bg, bd = (int(v) for v in args[1:5])
    done = 0
    for n in range(1, 100):
        path = os.path.join(folder, "ECRAN%02d.%s" % (n, ext))
        if not os.path.isfile(path):
            continue
        img = Image.open(path)
        img.load()
        keys = colour_keys(img)
        xhg, yhg = search(keys, hg, True, True)
        xhd, yhd = search(keys, hd, False, True)
        xbg, ybg = search(keys, bg, True, False)
        xbd, ybd = search(keys, bd, False, False)
        box = (min(xhg, xbg), min(yhg, yhd), max(xbd, xhd), max(ybd, ybg))
        crop = img.crop(box)
        base = os.path.join(folder, "PilECRAN%02d" % n)
        if ext == "png":
            crop.save(base + ".png", "PNG")
        else:
            crop.save(base + ".bmp", "BMP")
        (crop.convert("RGB") if crop.mode != "RGB" else crop).save(
            base + ".jpg", "JPEG", quality=90, subsampling=2)
        done += 1
    print(done)


if __name__ == "__main__":
    main()
