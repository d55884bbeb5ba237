#!/usr/bin/python3
"""Crops screenshot-like PNG pictures of several colour types with pivex-batch
and saves the same crops with Pillow's default settings; prints one line a
colour type: name, pivex-batch's file size, Pillow's file size.
Exits with 77 when Pillow is missing."""
import os
import random
import subprocess
import sys

try:
    from PIL import Image, ImageDraw
except ImportError:
    sys.exit(77)

batch, folder = sys.argv[1], sys.argv[2]
random.seed(1)
W, H = 640, 400


def screenshot():
    im = Image.new("RGB", (W, H), (240, 240, 240))
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, W, 24], fill=(50, 60, 90))
    for _ in range(20):
        x, y = random.randrange(W - 150), random.randrange(30, H - 80)
        d.rectangle([x, y, x + random.randrange(40, 200), y + random.randrange(15, 80)],
                    fill=tuple(random.randrange(256) for _ in range(3)))
    for i in range(120):
        d.text((random.randrange(W - 100), random.randrange(30, H - 15)), "Texte %d" % i,
               fill=(0, 0, 0))
    return im


base = screenshot()
pictures = {
    "rgb": base,
    "palette": base.convert("P", palette=Image.ADAPTIVE, colors=256),
    "palette16": base.convert("P", palette=Image.ADAPTIVE, colors=16),
    "grey": base.convert("L"),
    "rgba": base.convert("RGBA"),
}
for name, im in pictures.items():
    d = os.path.join(folder, name)
    os.makedirs(d)
    im.save(os.path.join(d, "ECRAN01.png"))
    subprocess.run([batch, "-q", "--hg", "0,0", "--bd", "%d,%d" % (W - 1, H - 1),
                    os.path.join(d, "ECRAN01.png")], check=True)
    im.crop((0, 0, W - 1, H - 1)).save(os.path.join(d, "pillow.png"))
    print(name, os.path.getsize(os.path.join(d, "RgECRAN01.png")),
          os.path.getsize(os.path.join(d, "pillow.png")))
