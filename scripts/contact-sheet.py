"""The contact sheet of the parameters: one row each for scale, octaves, fractal dimension and
gain, a few values across, every tile rendered through the command-line host with the other
parameters at their defaults and labelled with its flag and value.

  python3 scripts/contact-sheet.py WISPMARBLE OUT.png [TILE_WIDTH TILE_HEIGHT]

Written without an imaging library: the tiles come as .raw buffers, the labels from the small
bitmap font below, the sheet is encoded with zlib.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROWS = [
    ("--scale", ["1", "2.5", "4", "7", "10"]),
    ("--octaves", ["1", "2", "4", "6", "10"]),
    ("--dimension", ["0.5", "1.5", "2.5", "3.5", "5"]),
    ("--gain", ["0.1", "0.3", "0.5", "0.7", "1"]),
]
COLOURS = ["--fg", "#1b2a49", "--bg", "#e8eef7"]

# 5 x 7 glyphs, rows top down, '#' set.
FONT = {
    "-": ["     ", "     ", "     ", "#####", "     ", "     ", "     "],
    ".": ["     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "],
    " ": ["     "] * 7,
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
    "a": ["     ", "     ", " ### ", "    #", " ####", "#   #", " ####"],
    "c": ["     ", "     ", " ### ", "#    ", "#    ", "#   #", " ### "],
    "d": ["    #", "    #", " ## #", "#  ##", "#   #", "#   #", " ####"],
    "e": ["     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "],
    "g": ["     ", "     ", " ####", "#   #", " ####", "    #", " ### "],
    "i": ["  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "],
    "l": [" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "m": ["     ", "     ", "## # ", "# # #", "# # #", "#   #", "#   #"],
    "n": ["     ", "     ", "# ## ", "##  #", "#   #", "#   #", "#   #"],
    "o": ["     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### "],
    "r": ["     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    "],
    "s": ["     ", "     ", " ####", "#    ", " ### ", "    #", "#### "],
    "t": [" #   ", " #   ", "###  ", " #   ", " #   ", " #  #", "  ## "],
    "v": ["     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "],
}
SCALE = 2  # each font pixel as 2 x 2
LABEL_HEIGHT = 7 * SCALE + 10
GAP = 8


def render(program, flags, width, height, path):
    subprocess.run([program, "render", "--width", str(width), "--height", str(height), "--mode", "rgb8"] + COLOURS +
                   flags + ["-o", path], check=True)
    return open(path, "rb").read()


def main():
    program, out = sys.argv[1], sys.argv[2]
    tw, th = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (192, 120)
    columns = max(len(values) for _, values in ROWS)
    width = GAP + columns * (tw + GAP)
    height = GAP + len(ROWS) * (th + LABEL_HEIGHT + GAP)
    sheet = bytearray(b"\xff" * (width * height * 3))

    def put(x, y, rgb):
        i = (y * width + x) * 3
        sheet[i:i + 3] = rgb

    with tempfile.TemporaryDirectory() as work:
        for r, (flag, values) in enumerate(ROWS):
            for c, value in enumerate(values):
                x0, y0 = GAP + c * (tw + GAP), GAP + r * (th + LABEL_HEIGHT + GAP)
                tile = render(program, [flag, value], tw, th, os.path.join(work, "tile.raw"))
                for y in range(th):
                    start = ((y0 + y) * width + x0) * 3
                    sheet[start:start + tw * 3] = tile[y * tw * 3:(y + 1) * tw * 3]
                label = flag + " " + value
                lx = x0 + max(0, (tw - len(label) * 6 * SCALE) // 2)
                for k, ch in enumerate(label):
                    for gy, line in enumerate(FONT[ch]):
                        for gx, bit in enumerate(line):
                            if bit != "#":
                                continue
                            for sy in range(SCALE):
                                for sx in range(SCALE):
                                    put(lx + (k * 6 + gx) * SCALE + sx, y0 + th + 5 + gy * SCALE + sy, b"\x1b\x2a\x49")

    raw = b"".join(b"\x00" + bytes(sheet[y * width * 3:(y + 1) * width * 3]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"tEXt", b"Title\0WispMarbleCloud parameters") + chunk(b"IDAT", zlib.compress(raw, 9)) +
           chunk(b"IEND", b""))
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
