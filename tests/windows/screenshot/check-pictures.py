#!/usr/bin/env python3
"""Compares the window drawn under Wine with the one drawn on Linux: every part's rectangle
(layout.txt of the screenshot mode) within a few pixels, and the Japanese texts of the page strip
and the Exit button drawn as glyphs, not as the empty boxes of a font without them.

    check-pictures.py LINUX_DIR WINDOWS_DIR
"""
import struct
import sys
import zlib
from collections import Counter
from pathlib import Path

TOLERANCE = 2  # pixels, for each edge of each part
# A box drawn for a missing glyph has the same row, two upright edges, all down its height;
# no Japanese text repeats one row that often.
MOST_COMMON_ROW_LIMIT = 0.5


def read_png(path):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG without interlace."""
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    position, chunks, header = 8, [], None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: PNG of depth {depth}, colour type {colour}, interlace {interlace}")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - upper_left
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - upper_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def read_layout(path):
    parts = {}
    for line in Path(path).read_text().splitlines():
        name, *numbers = line.split()
        parts[name] = tuple(int(n) for n in numbers)
    return parts


def text_looks_drawn(rows, rect):
    """True when the ink inside `rect` is glyphs rather than a row of empty boxes."""
    x, y, width, height = rect
    area = [row[x:x + width] for row in rows[y:y + height]]
    background = Counter(pixel for row in area for pixel in row).most_common(1)[0][0]
    # Ink: clearly darker than the background.
    patterns = []
    for row in area:
        ink = tuple(i for i, pixel in enumerate(row) if sum(background) - sum(pixel) > 150)
        if ink:
            patterns.append(ink)
    if len(patterns) < 4:
        return False, "no text"
    share = Counter(patterns).most_common(1)[0][1] / len(patterns)
    return share < MOST_COMMON_ROW_LIMIT, f"{len(patterns)} inked rows, the commonest {share:.0%} of them"


def main():
    linux_dir, windows_dir = (Path(a) for a in sys.argv[1:3])
    problems = []
    linux, windows = read_layout(linux_dir / "layout.txt"), read_layout(windows_dir / "layout.txt")
    for name, rect in sorted(linux.items()):
        other = windows.get(name)
        if other is None:
            problems.append(f"{name}: not in the Windows window")
        elif max(abs(a - b) for a, b in zip(rect, other)) > TOLERANCE:
            problems.append(f"{name}: {rect} on Linux, {other} on Windows")
    for name in sorted(set(windows) - set(linux)):
        problems.append(f"{name}: only in the Windows window")
    print(f"layout: {len(linux)} parts compared, within {TOLERANCE} px: {'yes' if not problems else 'no'}")

    width, height, rows = read_png(windows_dir / "main-0-play-data.png")
    if (width, height) != windows["window"][2:]:
        problems.append(f"picture is {width}x{height}, the window {windows['window'][2:]}")
    # Inside the parts, clear of their frames.
    for name in ("tab-0", "tab-1", "tab-2", "tab-3", "exit"):
        x, y, w, h = windows[name]
        drawn, detail = text_looks_drawn(rows, (x + 3, y + 3, w - 6, h - 6))
        print(f"text of {name}: {'glyphs' if drawn else 'NOT glyphs'} ({detail})")
        if not drawn:
            problems.append(f"{name}: its text is not drawn as glyphs ({detail})")
    for problem in problems:
        print("problem:", problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
