#!/usr/bin/python3
"""The picture of a scanned page for scanned-pages.pdf: grey bars where the lines of words
stand, and no text at all.

    scanned-page.py OUTPUT.png
"""
import sys

from PIL import Image, ImageDraw

picture = Image.new("L", (420, 595), 255)
draw = ImageDraw.Draw(picture)
for row in range(20):
    y = 60 + row * 24
    x = 50
    while x < 370:
        width = 12 + ((row * 7 + x) % 5) * 9
        draw.rectangle([x, y, min(x + width, 370), y + 10], fill=40)
        x += width + 10
picture.save(sys.argv[1], optimize=True)
