"""PNG pictures of the terminals, made with Python's own zlib: from an X window dump (xwd, ZPixmap,
24 or 32 bits a pixel) and from qemu's screen dump (binary PPM)."""
import struct
import sys
import zlib


def xwd_to_png(data):
    header = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, depth, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask, ncolors = header[14], header[15], header[16], header[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("only ZPixmap dumps of 24 or 32 bits a pixel are handled")
    pixels = data[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    fmt = ("<" if byte_order == 0 else ">") + ("I" if step == 4 else "")

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:(y + 1) * bytes_per_line]
        out = bytearray(b"\0")
        for x in range(width):
            if step == 4:
                (v,) = struct.unpack_from(fmt, line, x * 4)
            else:
                b = line[x * 3:x * 3 + 3]
                v = int.from_bytes(b, "little" if byte_order == 0 else "big")
            out += bytes(((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs))
        rows.append(bytes(out))

    return png(width, height, rows)


def ppm_to_png(data):
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6" or parts[3] != b"255":
        raise ValueError("only binary PPM with 8 bits a channel is handled")
    width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
    return png(width, height, [b"\0" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)])


def png(width, height, rows):
    """rows: each a filter byte (0) and the row's RGB bytes."""

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        png = xwd_to_png(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(png)
