#!/usr/bin/python3
"""Draws Trimora's own resources: the program icon, the hand and drag pointers and the sample pictures.

Run it from anywhere; it rewrites the files beside it. Everything here is drawn from scratch.
"""
import io
import math
import os
import struct

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "Samples")


def icon_picture(size):
    """A photo on white paper with two crop corners: what the program does."""
    s = size / 64.0
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([2 * s, 2 * s, 62 * s, 62 * s], radius=8 * s, fill=(250, 250, 250, 255),
                        outline=(150, 160, 175, 255), width=max(1, round(2 * s)))
    # the picture: sky, sun and a hill
    d.rectangle([16 * s, 16 * s, 48 * s, 48 * s], fill=(120, 180, 235, 255))
    d.ellipse([34 * s, 20 * s, 44 * s, 30 * s], fill=(255, 205, 60, 255))
    d.polygon([(16 * s, 48 * s), (16 * s, 38 * s), (28 * s, 30 * s), (40 * s, 40 * s), (48 * s, 36 * s),
               (48 * s, 48 * s)], fill=(70, 150, 80, 255))
    # crop corners
    w = max(2, round(4 * s))
    red = (215, 50, 50, 255)
    d.line([(10 * s, 10 * s), (22 * s, 10 * s)], fill=red, width=w)
    d.line([(10 * s, 10 * s), (10 * s, 22 * s)], fill=red, width=w)
    d.line([(54 * s, 54 * s), (42 * s, 54 * s)], fill=red, width=w)
    d.line([(54 * s, 54 * s), (54 * s, 42 * s)], fill=red, width=w)
    return img


def write_cursor(path, image, hot_x, hot_y):
    """A one-entry .cur: an icon directory of type 2 whose entry records the hot spot."""
    png = io.BytesIO()
    image.save(png, "PNG")
    data = png.getvalue()
    w, h = image.size
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, hot_x, hot_y, len(data), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + data)


def hand_pointer():
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    # pointing finger and palm
    d.rounded_rectangle([10, 1, 15, 18], radius=2, fill=white, outline=black)
    for x0, top in ((15, 9), (19, 10), (23, 12)):
        d.rounded_rectangle([x0, top, x0 + 5, 20], radius=2, fill=white, outline=black)
    d.polygon([(4, 16), (7, 14), (10, 17), (10, 19)], fill=white, outline=black)
    d.rounded_rectangle([8, 17, 28, 30], radius=4, fill=white, outline=black)
    d.rectangle([11, 16, 27, 21], fill=white)
    return img


def drag_pointer():
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    # an arrow with a small list sheet under it
    d.rectangle([12, 16, 30, 30], fill=white, outline=black)
    for y in (20, 24, 28):
        d.line([(15, y), (27, y)], fill=(60, 90, 160, 255), width=1)
    d.polygon([(1, 1), (1, 20), (6, 15), (10, 23), (13, 22), (9, 14), (16, 14)], fill=white, outline=black)
    return img


def scene(width, height, margins, seed, rounded=False):
    """A small landscape with a white border of uneven widths; `rounded` gives the picture transparent
    rounded corners, which a trimmed result keeps."""
    left, top, right, bottom = margins
    img = Image.new("RGBA", (width, height), (255, 255, 255, 255))
    inner_w = width - left - right
    inner_h = height - top - bottom
    pic = Image.new("RGBA", (inner_w, inner_h))
    d = ImageDraw.Draw(pic)
    # sky gradient
    for y in range(inner_h):
        t = y / max(1, inner_h - 1)
        d.line([(0, y), (inner_w, y)], fill=(int(90 + 120 * t), int(150 + 80 * t), int(230 - 20 * t), 255))
    # sun
    r = inner_h // 7
    cx, cy = int(inner_w * (0.25 + 0.5 * ((seed * 37) % 10) / 10)), inner_h // 4
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(255, 210, 70, 255))
    # hills
    for layer, colour in enumerate(((95, 170, 90), (60, 135, 70), (40, 105, 55))):
        base = inner_h * (0.55 + 0.15 * layer)
        pts = [(0, inner_h)]
        for x in range(0, inner_w + 1, 4):
            y = base - inner_h * 0.08 * math.sin((x / inner_w) * math.pi * (2 + layer) + seed + layer)
            pts.append((x, y))
        pts.append((inner_w, inner_h))
        d.polygon(pts, fill=colour + (255,))
    if rounded:
        mask = Image.new("L", (inner_w, inner_h), 0)
        ImageDraw.Draw(mask).rounded_rectangle([0, 0, inner_w - 1, inner_h - 1], radius=min(inner_w, inner_h) // 8,
                                               fill=255)
        pic.putalpha(mask)
        # The corners outside the rounding are transparent, not white.
        clear = Image.new("RGBA", (inner_w, inner_h), (255, 255, 255, 0))
        img.paste(clear, (left, top))
    img.paste(pic, (left, top), pic if rounded else None)
    return img


def wmf_sample(path):
    """A placeable Windows Metafile drawn record by record: a framed landscape with a white border."""
    records = []

    def rec(function, *words):
        body = b"".join(struct.pack("<H", w & 0xFFFF) for w in words)
        records.append(struct.pack("<IH", 3 + len(words), function) + body)

    def brush(rgb):
        r, g, b = rgb
        rec(0x02FC, 0, r | (g << 8), b, 0)  # CREATEBRUSHINDIRECT: style solid, colorref, hatch

    def pen(rgb):
        r, g, b = rgb
        rec(0x02FA, 5, 0, 0, r | (g << 8), b)  # CREATEPENINDIRECT: PS_NULL, width, colorref

    # Logical units: 1440 per inch; 3 x 2 inch frame gives 288 x 192 pixels at 96 dpi.
    width, height = 4320, 2880
    rec(0x020B, 0, 0)  # SETWINDOWORG
    rec(0x020C, height, width)  # SETWINDOWEXT
    objects = 0
    pen((0, 0, 0))
    rec(0x012D, objects)  # SELECTOBJECT pen
    pen_index = objects
    objects += 1

    def fill_rect(rgb, l, t, r, b):
        nonlocal objects
        brush(rgb)
        rec(0x012D, objects)
        rec(0x041B, b, r, t, l)  # RECTANGLE bottom right top left
        rec(0x01F0, objects)  # DELETEOBJECT
        # a deleted slot is reused by the next object
    def fill_polygon(rgb, pts):
        brush(rgb)
        rec(0x012D, objects)
        words = [len(pts)]
        for x, y in pts:
            words += [x, y]
        rec(0x0324, *words)  # POLYGON
        rec(0x01F0, objects)

    def fill_ellipse(rgb, l, t, r, b):
        # As a 32-sided polygon: libwmf fills no ELLIPSE drawn without an outline.
        cx, cy, rx, ry = (l + r) // 2, (t + b) // 2, (r - l) // 2, (b - t) // 2
        fill_polygon(rgb, [(int(cx + rx * math.cos(a * math.pi / 16)), int(cy + ry * math.sin(a * math.pi / 16)))
                           for a in range(32)])

    fill_rect((255, 255, 255), 0, 0, width, height)
    l, t, r, b = 480, 300, width - 700, height - 420
    fill_rect((110, 175, 235), l, t, r, b)
    fill_ellipse((255, 205, 60), l + 1900, t + 250, l + 2400, t + 750)
    fill_polygon((80, 160, 85), [(l, b), (l, t + 1300), (l + 900, t + 900), (l + 1800, t + 1500),
                                  (l + 2600, t + 1000), (r, t + 1400), (r, b)])
    fill_polygon((45, 115, 60), [(l, b), (l, t + 1800), (l + 1400, t + 1400), (r, t + 1900), (r, b)])
    rec(0x01F0, pen_index)
    rec(0x0000)  # EOF record (3 words)
    body = b"".join(records)
    max_record = max(len(x) for x in records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, 2, max_record, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, width, height, 1440, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable[:20]):
        checksum ^= word
    placeable += struct.pack("<H", checksum)
    with open(path, "wb") as f:
        f.write(placeable + header + body)


def main():
    os.makedirs(SAMPLES, exist_ok=True)
    icon_picture(256).save(os.path.join(HERE, "trimora.png"))
    write_cursor(os.path.join(HERE, "HAND-M.CUR"), hand_pointer(), 12, 1)
    drag_pointer().save(os.path.join(HERE, "drag.ico"), sizes=[(32, 32)])

    scene(420, 300, (34, 22, 58, 41), 1).convert("RGB").save(os.path.join(SAMPLES, "Meadow.bmp"))
    scene(360, 260, (25, 40, 31, 18), 2, rounded=True).save(os.path.join(SAMPLES, "Hills.png"))
    # Margins on 16-pixel boundaries keep JPEG block noise out of the border.
    scene(640, 432, (48, 32, 32, 64), 3).convert("RGB").save(os.path.join(SAMPLES, "Valley.jpg"), quality=92)
    gif = scene(300, 220, (18, 26, 40, 14), 4, rounded=True)
    alpha = gif.getchannel("A")
    pal = gif.convert("RGB").quantize(colors=255, dither=Image.Dither.NONE)
    pal.paste(255, mask=Image.eval(alpha, lambda a: 255 if a < 128 else 0))
    pal.save(os.path.join(SAMPLES, "Sunset.gif"), transparency=255)
    scene(400, 280, (20, 36, 44, 24), 5).convert("RGB").save(os.path.join(SAMPLES, "Lakeside.tif"),
                                                               compression="tiff_lzw")
    scene(128, 128, (10, 22, 16, 8), 6, rounded=True).save(os.path.join(SAMPLES, "Badge.ico"),
                                                                        sizes=[(128, 128)])
    wmf_sample(os.path.join(SAMPLES, "Countryside.wmf"))


if __name__ == "__main__":
    main()
