#!/usr/bin/python3
"""The Pillow way to trim a white border: difference against the blank colour, bounding box, crop, save."""
import os
import sys

from PIL import Image, ImageChops

out = sys.argv[1]
for path in sys.argv[2:]:
    im = Image.open(path)
    im.load()
    bbox = ImageChops.difference(im, Image.new(im.mode, im.size, (255, 255, 255))).getbbox()
    cropped = im.crop(bbox) if bbox else im
    name = os.path.basename(path)
    if name.lower().endswith((".jpg", ".jpeg")):
        cropped.save(os.path.join(out, name), quality=90)
    else:
        cropped.save(os.path.join(out, name))
