#!/usr/bin/env python3
"""Reads what a bench565 window shows, or the saved results screen, for the end-to-end tests.

  screen.py state WINDOW_ID W H     prints what the window shows now: "intro K" (K the index
                                    of the test the intro's title names, ? if unreadable),
                                    "results" or "test"
  screen.py results FILE.bmp W H    prints the seven result rows as NAME<TAB>NUMBER
  screen.py results-window WINDOW_ID W H   the same, read from the window

A saved picture is read with ImageMagick, a live window from xwd's dump. The results rows are read back
from the pixels with this file's own copy of the font, independent of the program's.
"""
import struct
import subprocess
import sys

# The font: character code -> 8 rows, top first, most significant bit leftmost.
FONT = {
    32: "00 00 00 00 00 00 00 00",
    33: "04 0C 08 18 10 00 20 00",
    34: "0A 12 14 00 00 00 00 00",
    35: "00 14 7E 28 FC 50 00 00",
    36: "06 19 7C 20 F8 22 1C 00",
    37: "04 0C 48 18 12 30 20 00",
    38: "0E 12 14 08 15 22 1D 00",
    39: "20 20 40 00 00 00 00 00",
    40: "10 20 60 40 40 40 20 00",
    41: "04 02 02 02 06 04 08 00",
    42: "08 2A 1C 7F 1C 2A 08 00",
    43: "00 04 0C 3E 18 10 00 00",
    44: "00 00 00 00 00 00 20 40",
    45: "00 00 00 3C 00 00 00 00",
    46: "00 00 00 00 00 00 20 00",
    47: "04 0C 08 18 10 30 20 00",
    48: "0E 11 23 4D 71 42 3C 00",
    49: "0C 1C 0C 08 18 10 10 00",
    50: "1E 32 04 18 30 60 7C 00",
    51: "1C 32 06 04 02 62 3C 00",
    52: "02 12 24 64 7E 08 08 00",
    53: "0F 10 18 04 02 32 1C 00",
    54: "0E 11 20 4C 42 62 3C 00",
    55: "7E 06 0C 18 10 30 20 00",
    56: "38 24 18 64 42 62 3C 00",
    57: "0E 11 11 09 02 22 1C 00",
    58: "00 00 10 00 00 10 00 00",
    59: "00 00 10 00 10 20 00 00",
    60: "00 00 00 00 00 00 00 00",
    61: "00 00 1E 00 3C 00 00 00",
    62: "00 00 00 00 00 00 00 00",
    63: "1C 32 06 0C 08 00 10 00",
    64: "00 00 00 00 00 00 00 00",
    65: "0E 1B 33 3F 63 41 41 00",
    66: "1C 12 39 26 41 41 3E 00",
    67: "0E 19 20 60 40 62 3C 00",
    68: "0C 12 31 21 41 42 3C 00",
    69: "1E 20 20 78 40 40 3C 00",
    70: "1F 30 20 3C 60 40 40 00",
    71: "0E 19 20 60 44 62 3C 00",
    72: "11 11 32 2E 64 44 44 00",
    73: "08 08 18 10 30 20 20 00",
    74: "02 02 02 06 44 44 38 00",
    75: "10 11 36 3C 78 4C 42 00",
    76: "10 30 20 60 40 40 3C 00",
    77: "0A 15 31 21 63 42 42 00",
    78: "11 29 25 65 43 42 42 00",
    79: "1C 32 21 61 43 42 3C 00",
    80: "1C 32 22 24 78 40 40 00",
    81: "1C 32 21 61 4D 42 3D 00",
    82: "1C 32 22 24 7C 46 42 00",
    83: "0E 19 10 0C 02 46 3C 00",
    84: "7E 18 10 10 30 20 20 00",
    85: "11 31 23 62 46 44 38 00",
    86: "42 66 24 2C 28 38 30 00",
    87: "21 61 43 42 56 54 28 00",
    88: "43 24 18 1C 24 42 42 00",
    89: "22 12 16 0C 0C 08 18 00",
    90: "1F 02 04 04 08 18 3E 00",
}
GLYPHS = {}
for code, rows in FONT.items():
    key = tuple(int(b, 16) for b in rows.split())
    if any(key):
        GLYPHS.setdefault(key, chr(code))

TEST_NAMES = ["BLITTING TEST", "PLASMA", "ROTOZOOMER", "ROTOZOOMER NEAR", "ROTOZOOMER FAR",
              "RADIAL BLUR", "3D BUNNY"]

# Pixels are compared as RGB565 channels (R5, G6, B5): the top bits of each 8-bit channel,
# whether the screen or the file widened them by shifting or by repeating the bits.
BAR = (7, 31, 15)     # 0x3BEF
WHITE = (31, 63, 31)  # 0xFFFF: ink of single-size text


def rgb565(data, w):
    def pixel(x, y):
        i = (y * w + x) * 3
        return (data[i] >> 3, data[i + 1] >> 2, data[i + 2] >> 3)
    return pixel


def rgb(command, w, h):
    data = subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout
    if len(data) != w * h * 3:
        raise SystemExit(f"screen.py: expected {w}x{h} pixels, got {len(data)} bytes")
    return rgb565(data, w)


def channel(value, mask, bits):
    # The channel under mask, cut to its top 'bits' bits.
    shift = (mask & -mask).bit_length() - 1
    width = (mask >> shift).bit_length()
    return ((value & mask) >> shift) >> (width - bits) if width >= bits else 0


def window_pixels(window, w, h):
    # The window's pixels as the X server holds them, read from xwd's dump (a true-colour
    # Z pixmap) by the masks of its header. ImageMagick is not asked: its reading of a 16-bit
    # dump widens the channels with its own rounding (7 of 31 becomes 64 of 255 in some
    # versions), which loses the RGB565 values the program drew.
    xwd = subprocess.run(["xwd", "-silent", "-id", window], check=True, stdout=subprocess.PIPE).stdout
    if len(xwd) < 100:
        raise SystemExit("screen.py: xwd wrote no picture")
    header = struct.unpack(">25I", xwd[:100])
    size, _, form, _, width, height = header[:6]
    byte_order, bits_per_pixel, line, visual, red, green, blue = header[7], *header[11:17]
    colours = header[19]
    if (width, height) != (w, h):
        raise SystemExit(f"screen.py: window is not {w}x{h}")
    if form != 2 or visual not in (4, 5) or bits_per_pixel not in (16, 24, 32):
        raise SystemExit("screen.py: the window's dump is not a true-colour Z pixmap")
    start, step = size + colours * 12, bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    if len(xwd) < start + line * h:
        raise SystemExit("screen.py: the window's dump is cut short")

    def pixel(x, y):
        i = start + y * line + x * step
        value = int.from_bytes(xwd[i:i + step], order)
        return (channel(value, red, 5), channel(value, green, 6), channel(value, blue, 5))
    return pixel


def is_results(pixel):
    # Every result bar starts at column 2; its rows are 11 t + 2 .. 11 t + 10.
    return all(pixel(2, 11 * t + 6) == BAR for t in range(7))


def is_intro(pixel, w, h):
    # Between the title and the description every row is one colour, and the rows differ.
    rows = range(40, h - 90)
    colours = []
    for y in rows:
        first = pixel(0, y)
        if any(pixel(x, y) != first for x in range(0, w, 7)):
            return False
        colours.append(first)
    return len(set(colours)) > 1


def read_cell(pixel, x, y):
    rows = []
    for i in range(8):
        byte = 0
        for j in range(8):
            if pixel(x + j, y + i) == WHITE:
                byte |= 0x80 >> j
        rows.append(byte)
    return tuple(rows)


def read_title(pixel, w):
    # The intro's title: double size at (8, 8), each font pixel a 2 x 2 block OR-ed with 0x00FF,
    # so its ink has blue 31, which the background's blue (at most 15) never reaches.
    text = ""
    x = 8
    while x + 16 <= w and len(text) < 16:
        cell = []
        for i in range(8):
            byte = 0
            for j in range(8):
                if pixel(x + 2 * j, 8 + 2 * i)[2] == 31:
                    byte |= 0x80 >> j
            cell.append(byte)
        cell = tuple(cell)
        text += " " if not any(cell) else GLYPHS.get(cell, "?")
        x += 16
    return text.rstrip()


def read_rows(pixel, w):
    fps_column = {320: 215, 640: 576}[w]
    for t in range(7):
        y = 3 + 11 * t
        name = read_text(pixel, 8, y, fps_column).rstrip()
        number = read_text(pixel, fps_column, y, w)
        print(f"{name}\t{number}")


def read_text(pixel, x, y, w):
    text = ""
    while x + 8 <= w:
        cell = read_cell(pixel, x, y)
        if not any(cell):
            text += " "
        elif cell in GLYPHS:
            text += GLYPHS[cell]
        else:
            text += "?"
        x += 8
    return text.rstrip()


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("state", "results", "results-window"):
        raise SystemExit(__doc__)
    what, source, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    if what == "state":
        pixel = window_pixels(source, w, h)
        if is_results(pixel):
            print("results")
        elif is_intro(pixel, w, h):
            title = read_title(pixel, w)
            print("intro", TEST_NAMES.index(title) if title in TEST_NAMES else "?")
        else:
            print("test")
        return
    if what == "results-window":
        pixel = window_pixels(source, w, h)
        if not is_results(pixel):
            raise SystemExit("screen.py: the window does not show the results screen")
    else:
        pixel = rgb(["convert", source, "-depth", "8", "rgb:-"], w, h)
    read_rows(pixel, w)


if __name__ == "__main__":
    main()
