#!/usr/bin/python3
"""Where a line of text has ink, read with python3-pil: within the box
LEFT TOP RIGHT BOTTOM (right and bottom exclusive) of a picture, the columns
holding a dark pixel (each of red, green and blue below 128) span from the
first to the last; prints "span FIRST LAST" and "middle N", N the dark pixels
of the middle three fifths of that span, or "span none" without ink.
Usage: ink_middle.py FILE LEFT TOP RIGHT BOTTOM"""
import sys

from PIL import Image

path = sys.argv[1]
left, top, right, bottom = (int(v) for v in sys.argv[2:6])

with Image.open(path) as im:
    rgb = im.convert("RGB")
    width, height = rgb.size
    right, bottom = min(right, width), min(bottom, height)
    dark = {}
    for x in range(left, right):
        n = 0
        for y in range(top, bottom):
            r, g, b = rgb.getpixel((x, y))
            if r < 128 and g < 128 and b < 128:
                n += 1
        if n:
            dark[x] = n

if not dark:
    print("span none")
    sys.exit(0)
first, last = min(dark), max(dark)
print("span %d %d" % (first, last))
span = last - first
print("middle %d" % sum(n for x, n in dark.items() if first + span // 5 <= x <= first + 4 * span // 5))
