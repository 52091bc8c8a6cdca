#!/usr/bin/env python3
"""Renders a text screen captured with `tmux capture-pane -e -p` to a PNG,
cell by cell in a PC console font (PSF, as the Linux console uses), with the
sixteen colours of the PC's text modes.

    render_screen.py CAPTURE OUT.png [--font FILE.psf.gz] [--cols 80] [--rows 25]
"""
import argparse
import gzip
import re
import struct
import sys
import zlib

# The text-mode palette, indexed by the ANSI colour number (0-7, then bright).
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
PC_RGB = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
DEFAULT_FG, DEFAULT_BG = 7, 0


def load_psf(path):
    """Glyph bitmaps (rows of bytes), their width and height, and a map from
    code point to glyph."""
    data = gzip.open(path).read() if path.endswith('.gz') else open(path, 'rb').read()
    if data[:2] == b'\x36\x04':  # PSF1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, size, offset = 8, height, 4
        glyphs = [data[offset + i * size: offset + (i + 1) * size] for i in range(count)]
        table = {}
        if mode & 2:
            pos, glyph = offset + count * size, 0
            while glyph < count and pos + 1 < len(data):
                (value,) = struct.unpack_from('<H', data, pos)
                pos += 2
                if value == 0xFFFF:
                    glyph += 1
                elif value != 0xFFFE:
                    table.setdefault(value, glyph)
        return glyphs, width, height, table
    if data[:4] == b'\x72\xb5\x4a\x86':  # PSF2
        _, _, header, flags, count, size, height, width = struct.unpack_from('<8I', data, 0)
        glyphs = [data[header + i * size: header + (i + 1) * size] for i in range(count)]
        table = {}
        if flags & 1:
            pos, glyph = header + count * size, 0
            while glyph < count and pos < len(data):
                end = data.index(b'\xff', pos)
                for part in data[pos:end].split(b'\xfe')[:1]:
                    for ch in part.decode('utf-8', 'replace'):
                        table.setdefault(ord(ch), glyph)
                pos, glyph = end + 1, glyph + 1
        return glyphs, width, height, table
    sys.exit(f'{path}: not a PSF font')


def parse_capture(text, cols, rows):
    """Cells of (character, foreground, background) from tmux's output."""
    screen = []
    fg, bg, reverse = DEFAULT_FG, DEFAULT_BG, False
    for line in text.split('\n')[:rows]:
        row = []
        for token in re.split(r'(\x1b\[[0-9;]*m)', line):
            if token.startswith('\x1b['):
                codes = [int(c) if c else 0 for c in token[2:-1].split(';')]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg, reverse = DEFAULT_FG, DEFAULT_BG, False
                    elif c == 7:
                        reverse = True
                    elif c == 27:
                        reverse = False
                    elif 30 <= c <= 37:
                        fg = ANSI_TO_PC[c - 30]
                    elif 90 <= c <= 97:
                        fg = ANSI_TO_PC[c - 90] + 8
                    elif c == 39:
                        fg = DEFAULT_FG
                    elif 40 <= c <= 47:
                        bg = ANSI_TO_PC[c - 40]
                    elif 100 <= c <= 107:
                        bg = ANSI_TO_PC[c - 100] + 8
                    elif c == 49:
                        bg = DEFAULT_BG
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        n = codes[i + 2]
                        colour = ANSI_TO_PC[n % 8] + (8 if 8 <= n < 16 else 0) if n < 16 else DEFAULT_FG
                        if c == 38:
                            fg = colour
                        else:
                            bg = colour
                        i += 2
                    i += 1
                continue
            for ch in token:
                row.append((ch, bg, fg) if reverse else (ch, fg, bg))
        row = row[:cols]
        row += [(' ', DEFAULT_FG, DEFAULT_BG)] * (cols - len(row))
        screen.append(row)
    while len(screen) < rows:
        screen.append([(' ', DEFAULT_FG, DEFAULT_BG)] * cols)
    return screen


def write_png(path, width, height, pixels):
    raw = b''.join(b'\x00' + bytes(pixels[y * width * 3:(y + 1) * width * 3]) for y in range(height))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('capture')
    ap.add_argument('out')
    ap.add_argument('--font', default='/usr/share/consolefonts/Uni2-VGA16.psf.gz')
    ap.add_argument('--cols', type=int, default=80)
    ap.add_argument('--rows', type=int, default=25)
    args = ap.parse_args()
    glyphs, gw, gh, table = load_psf(args.font)
    screen = parse_capture(open(args.capture, encoding='utf-8').read(), args.cols, args.rows)
    width, height = args.cols * gw, args.rows * gh
    pixels = bytearray(width * height * 3)
    stride = (gw + 7) // 8
    missing = set()
    for r, row in enumerate(screen):
        for c, (ch, fg, bg) in enumerate(row):
            index = table.get(ord(ch), ord(ch) if not table and ord(ch) < len(glyphs) else None)
            if index is None:
                missing.add(ch)
                index = table.get(ord('?'), 0)
            glyph = glyphs[index]
            for y in range(gh):
                bits = int.from_bytes(glyph[y * stride:(y + 1) * stride], 'big')
                base = ((r * gh + y) * width + c * gw) * 3
                for x in range(gw):
                    on = bits >> (stride * 8 - 1 - x) & 1
                    pixels[base + x * 3:base + x * 3 + 3] = bytes(PC_RGB[fg if on else bg])
    write_png(args.out, width, height, pixels)
    if missing:
        print('no glyph for: ' + ' '.join(f'U+{ord(m):04X}' for m in sorted(missing)), file=sys.stderr)


if __name__ == '__main__':
    main()
