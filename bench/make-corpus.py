#!/usr/bin/python3
"""Makes the peer-comparison corpus: photo-like pictures of 6 megapixels with white margins of random
widths, as JPEG (quality 90, with a camera's EXIF) and, for the first N, as PNG. Deterministic for a given seed."""
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter
from PIL.TiffImagePlugin import IFDRational

WIDTH, HEIGHT = 3000, 2000


def photo(rng, w, h):
    # A sky-to-ground gradient with soft shapes and fine grain, like a landscape photograph.
    base = Image.linear_gradient("L").resize((w, h))
    top = tuple(rng.randint(60, 200) for _ in range(3))
    bottom = tuple(rng.randint(20, 140) for _ in range(3))
    img = Image.composite(Image.new("RGB", (w, h), bottom), Image.new("RGB", (w, h), top), base)
    d = ImageDraw.Draw(img)
    for _ in range(40):
        x, y = rng.randint(0, w), rng.randint(0, h)
        r = rng.randint(20, max(21, w // 6))
        d.ellipse([x - r, y - r, x + r, y + r], fill=tuple(rng.randint(0, 230) for _ in range(3)))
    img = img.filter(ImageFilter.GaussianBlur(6))
    grain = Image.effect_noise((w, h), 24).convert("RGB")
    return Image.blend(img, grain, 0.12)


def camera_exif(rng, i):
    # What a camera writes: make, model, exposure, dates, GPS position, author and copyright.
    exif = Image.Exif()
    exif[0x010F] = "TrimCam"
    exif[0x0110] = "Model 7"
    exif[0x0131] = "TrimCam firmware 1.2"
    exif[0x0132] = "2026:06:%02d 10:20:30" % (i % 28 + 1)
    exif[0x013B] = "Ana Photographer"
    exif[0x8298] = "(c) 2026 Ana Photographer"
    exif[0x0112] = 1
    exif[0x8769] = {0x9003: "2026:06:%02d 10:20:30" % (i % 28 + 1), 0x829A: IFDRational(1, 250), 0x829D: IFDRational(56, 10),
                    0x8827: 200, 0x920A: IFDRational(35, 1), 0xA002: WIDTH, 0xA003: HEIGHT,
                    0xA434: "35mm F1.8", 0x927C: bytes(rng.getrandbits(8) for _ in range(2048))}
    exif[0x8825] = {1: "N", 2: (52.0, 31.0, 12.0 + i), 3: "E", 4: (13.0, 24.0, 36.0), 6: 34.0}
    return exif


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    png_count = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    rng = random.Random(2026)
    os.makedirs(os.path.join(out, "jpeg"), exist_ok=True)
    os.makedirs(os.path.join(out, "png"), exist_ok=True)
    for i in range(count):
        left, right = rng.randint(20, 300), rng.randint(20, 300)
        top, bottom = rng.randint(20, 300), rng.randint(20, 300)
        canvas = Image.new("RGB", (WIDTH, HEIGHT), (255, 255, 255))
        canvas.paste(photo(rng, WIDTH - left - right, HEIGHT - top - bottom), (left, top))
        name = "photo%02d" % i
        canvas.save(os.path.join(out, "jpeg", name + ".jpg"), quality=90, exif=camera_exif(rng, i))
        if i < png_count:
            canvas.save(os.path.join(out, "png", name + ".png"), compress_level=6)


if __name__ == "__main__":
    main()
