#!/usr/bin/python3
"""Prints what Pillow reads of each PNG file given of the chunks that say how
its pixels are shown: one line a value, "file-number key value", the profile
as its length and SHA-256. Exits with 77 when Pillow is missing."""
import hashlib
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit(77)

KEYS = ("gamma", "chromaticity", "srgb", "icc_profile", "dpi", "aspect", "background",
        "transparency")

for number, path in enumerate(sys.argv[1:]):
    with Image.open(path) as im:
        im.load()
        for key in KEYS:
            if key not in im.info:
                continue
            value = im.info[key]
            if key == "icc_profile":
                value = "%d %s" % (len(value), hashlib.sha256(value).hexdigest())
            elif isinstance(value, bytes):
                value = value.hex()
            print(number, key, value)
