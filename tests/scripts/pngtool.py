"""PNG fixtures and checks for the wispmarble script tests, independent of libpng.

  pngtool.py make KIND OUT.png EXPECTED.raw
      writes a small PNG of KIND and the host buffer that reading it must give
  pngtool.py check PNG RAW MODE ALPHA
      checks that PNG is the host buffer RAW written as the PNG of MODE (gray8, rgb8, gray16,
      rgb48) with or without alpha (0/1): colour type, bit depth and every sample
  pngtool.py chunks PNG
      prints the chunks other than IHDR, IDAT and IEND, one a line: name, where (before or
      after the image data) and the SHA-256 of the data
  pngtool.py lie OUT.png WIDTH HEIGHT PADDING [HOW]
      a 16-bit RGBA PNG whose header declares WIDTH x HEIGHT but whose image data holds one
      row; PADDING bytes of a private chunk make the file larger (HOW "chunk", the default),
      or of a tEXt chunk with the header saying interlaced ("interlaced"), or of zeros after
      the zlib stream inside the IDAT chunk ("idat")
  pngtool.py size PNG
      prints the width and height
  pngtool.py idat PNG
      checks every chunk's CRC, that the IDAT chunks follow each other and that IEND ends the
      file; prints the number of IDAT chunks
  pngtool.py tag IN.png OUT.png
      IN.png with colour, text and pHYs chunks put before its image data and a tEXt after it
"""
import hashlib
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode(width, height, depth, colour_type, rows, extra=b""):
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert interlace == 0, "interlaced output"
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
    bpp = channels * depth // 8
    stride = width * bpp
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for r in range(height):
        f, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth(a, b, c)][f]) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, depth, colour_type, rows


def host_to_png16(s):
    return (min(s, 32768) * 65535 + 16384) >> 15


def png_to_host16(s):
    return (s * 65536 + 65535) // 131070


def le16(values):
    return b"".join(struct.pack("<H", v) for v in values)


def make(kind, out_png, out_raw):
    w, h = 5, 3
    if kind == "palette-trns":
        palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30)]
        alpha = [0, 128, 255]  # the fourth entry has none: opaque
        index = [[(r * w + c) % 4 for c in range(w)] for r in range(h)]
        rows = [bytes(row) for row in index]
        extra = chunk(b"PLTE", bytes(v for p in palette for v in p)) + chunk(b"tRNS", bytes(alpha))
        png = encode(w, h, 8, 3, rows, extra)
        expected = bytes(v for row in index for i in row
                         for v in palette[i] + ((alpha[i] if i < len(alpha) else 255),))
    elif kind == "gray1":
        bits = [[(r + c) % 2 for c in range(w)] for r in range(h)]
        rows = [bytes([sum(b << (7 - k) for k, b in enumerate(row))]) for row in bits]
        png = encode(w, h, 1, 0, rows)
        expected = bytes(255 * b for row in bits for b in row)
    elif kind == "gray-alpha16":
        samples = [[(r * 9973 + c * 30011 + k * 4099) % 65536 for k in range(2)] for r in range(h) for c in range(w)]
        samples[0] = [65535, 0]
        samples[1] = [1, 65534]
        rows = [b"".join(struct.pack(">HH", *samples[r * w + c]) for c in range(w)) for r in range(h)]
        png = encode(w, h, 16, 4, rows)
        expected = le16(png_to_host16(v) for s in samples for v in s)
    elif kind in ("tagged-srgb", "tagged-icc"):
        # Colour and text chunks before the image data, text after it too.
        samples = [(r * 40 + c, c * 50, 255 - r * 60) for r in range(h) for c in range(w)]
        rows = [bytes(v for c in range(w) for v in samples[r * w + c]) for r in range(h)]
        if kind == "tagged-srgb":
            colour = (chunk(b"sRGB", b"\x00") + chunk(b"gAMA", struct.pack(">I", 45455)) +
                      chunk(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)))
        else:
            colour = chunk(b"iCCP", b"made up\0\0" + zlib.compress(b"not really a profile" * 10))
        before = (colour + chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)) +
                  chunk(b"tEXt", b"Title\0Marble test") +
                  chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"a compressed comment")) +
                  chunk(b"iTXt", "Description\0\0\0ja\0説明\0大理石".encode("utf-8")))
        raw = b"".join(b"\x00" + row for row in rows)
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + before +
               chunk(b"IDAT", zlib.compress(raw)) + chunk(b"tEXt", b"Software\0after the pixels") +
               chunk(b"IEND", b""))
        expected = bytes(v for s in samples for v in s)
    elif kind == "interlaced-rgb16":
        # Adam7: seven passes of sub-images, each row with filter type 0.
        w, h = 11, 9
        samples = [[(r * 7919 + c * 104729 + k * 15485863) % 65536 for k in range(3)] for r in range(h) for c in range(w)]
        raw = b""
        for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                               (0, 1, 1, 2)):
            for r in range(y0, h, dy):
                line = b"".join(struct.pack(">HHH", *samples[r * w + c]) for c in range(x0, w, dx))
                raw += b"\x00" + line if line else b""
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 2, 0, 0, 1)) +
               chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
        expected = le16(png_to_host16(v) for s in samples for v in s)
    elif kind == "rgba8":
        samples = [(r * 40 + c, c * 50, 255 - r * 60, (r * w + c) * 17 % 256) for r in range(h) for c in range(w)]
        rows = [bytes(v for c in range(w) for v in samples[r * w + c]) for r in range(h)]
        png = encode(w, h, 8, 6, rows)
        expected = bytes(v for s in samples for v in s)
    else:
        sys.exit("unknown fixture " + kind)
    open(out_png, "wb").write(png)
    open(out_raw, "wb").write(expected)


def check(png_path, raw_path, mode, alpha):
    width, height, depth, colour_type, rows = decode(open(png_path, "rb").read())
    gray, sixteen = mode.startswith("gray"), mode.endswith("16") or mode.endswith("48")
    want_type = (4 if alpha else 0) if gray else (6 if alpha else 2)
    if (colour_type, depth) != (want_type, 16 if sixteen else 8):
        sys.exit("%s: colour type %d depth %d, expected %d depth %d" %
                 (png_path, colour_type, depth, want_type, 16 if sixteen else 8))
    raw = open(raw_path, "rb").read()
    if sixteen:
        expected = b"".join(struct.pack(">H", host_to_png16(v)) for (v,) in struct.iter_unpack("<H", raw))
    else:
        expected = raw
    got = b"".join(rows)
    if got != expected:
        first = next(i for i in range(min(len(got), len(expected))) if got[i] != expected[i])
        sys.exit("%s: %dx%d, byte %d differs from the raw buffer" % (png_path, width, height, first))


def chunks(png_path):
    data, pos, seen_idat = open(png_path, "rb").read(), 8, False
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            seen_idat = True
        elif kind not in (b"IHDR", b"IEND"):
            print(kind.decode("latin-1"), "after" if seen_idat else "before", hashlib.sha256(body).hexdigest())
        pos += 12 + length


def split(data):
    pos, out = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        out.append((kind, data[pos + 8:pos + 8 + length], data[pos + 8 + length:pos + 12 + length]))
        pos += 12 + length
    return out


def idat(png_path):
    parts = split(open(png_path, "rb").read())
    for kind, body, crc in parts:
        if struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF) != crc:
            sys.exit("%s: %s chunk with a wrong CRC" % (png_path, kind.decode("latin-1")))
    kinds = [kind for kind, _, _ in parts]
    first, count = kinds.index(b"IDAT"), kinds.count(b"IDAT")
    if kinds[first:first + count] != [b"IDAT"] * count:
        sys.exit(png_path + ": IDAT chunks apart")
    if kinds[-1] != b"IEND" or kinds.count(b"IEND") != 1:
        sys.exit(png_path + ": IEND not last")
    print(count)


def tag(in_png, out_png):
    parts = split(open(in_png, "rb").read())
    before = (chunk(b"sRGB", b"\x00") + chunk(b"gAMA", struct.pack(">I", 45455)) +
              chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)) + chunk(b"tEXt", b"Title\0Marble bands") +
              chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"a compressed comment")) +
              chunk(b"iTXt", "Description\0\0\0ja\0説明\0大理石".encode("utf-8")))
    out, placed = b"\x89PNG\r\n\x1a\n", False
    for kind, body, _ in parts:
        if kind == b"IDAT" and not placed:
            out, placed = out + before, True
        if kind == b"IEND":
            out += chunk(b"tEXt", b"Software\0after the pixels")
        out += chunk(kind, body)
    open(out_png, "wb").write(out)


def lie(out_png, width, height, padding, how="chunk"):
    if how == "chunk":
        extra = chunk(b"prVt", b"\x00" * padding) if padding else b""
        data = encode(width, height, 16, 6, [bytes(8 * width)], extra)
    else:
        interlace = 1 if how == "interlaced" else 0
        extra = chunk(b"tEXt", b"Comment\0" + b"x" * padding) if how == "interlaced" else b""
        stream = zlib.compress(b"\x00" + bytes(8 * width)) + (b"\x00" * padding if how == "idat" else b"")
        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, interlace))
                + extra + chunk(b"IDAT", stream) + chunk(b"IEND", b""))
    open(out_png, "wb").write(data)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(*sys.argv[2:5])
    elif sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] == "1")
    elif sys.argv[1] == "chunks":
        chunks(sys.argv[2])
    elif sys.argv[1] == "lie":
        lie(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), *sys.argv[6:7])
    elif sys.argv[1] == "idat":
        idat(sys.argv[2])
    elif sys.argv[1] == "tag":
        tag(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "size":
        print(*decode(open(sys.argv[2], "rb").read())[:2])
    else:
        sys.exit(__doc__)
