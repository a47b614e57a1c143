#!/usr/bin/env python3
"""Draws the default button pictures of the seven action kinds (round badges in
the kind's colour with a white mark) into resources/. Run it again after changing
the drawing; the pictures are committed."""
import math
import os
import struct
import zlib

SIZE = 64
KINDS = {
    "openlink.png": ((33, 111, 219), "ring"),
    "gotopage.png": ((46, 160, 67), "arrow"),
    "mailto.png": ((214, 125, 22), "bar"),
    "playaudio.png": ((155, 81, 224), "dot"),
    "playvideo.png": ((209, 52, 56), "triangle"),
    "showimage.png": ((0, 150, 160), "square"),
    "showmessage.png": ((90, 96, 110), "bars"),
}


def mark(kind, x, y):
    cx, cy = x - SIZE / 2, y - SIZE / 2
    if kind == "ring":
        return 9 <= math.hypot(cx, cy) <= 14
    if kind == "arrow":
        return (-12 <= cx <= 4 and abs(cy) <= 3) or (4 <= cx <= 14 and abs(cy) <= 14 - cx)
    if kind == "bar":
        return abs(cx) <= 13 and abs(cy) <= 9 and (abs(cy) >= 7 or abs(abs(cx) * 0.7 - (cy + 9)) <= 1.5)
    if kind == "dot":
        return math.hypot(cx + 4, cy - 6) <= 6 or (1 <= cx <= 3 and -14 <= cy <= 6)
    if kind == "triangle":
        return -8 <= cx <= 12 and abs(cy) <= (12 - cx) * 0.6
    if kind == "square":
        return abs(cx) <= 12 and abs(cy) <= 10 and (abs(cx) >= 10 or abs(cy) >= 8 or cy > -cx * 0.5 + 2)
    if kind == "bars":
        return abs(cx) <= 12 and any(abs(cy - o) <= 2 for o in (-8, 0, 8))
    return False


def picture(color, kind):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            r = math.hypot(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2)
            alpha = max(0.0, min(1.0, SIZE / 2 - 1 - r))
            if mark(kind, x + 0.5, y + 0.5):
                rgb = (255, 255, 255)
            else:
                rgb = color
            row += bytes(rgb) + bytes([int(alpha * 255)])
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, (color, kind) in KINDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(picture(color, kind))


if __name__ == "__main__":
    main()
