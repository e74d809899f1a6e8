#!/usr/bin/env python3
"""Writes the display fuzzer's starting streams into seeds/display/: screens as the M8 sends them, each
command kind, both screen sizes and every font mode, and a few broken frames."""
import pathlib
import struct

END, ESC = 0xC0, 0xDB


def slip(frame):
    out = bytearray()
    for b in frame:
        out += bytes([ESC, 0xDC]) if b == END else bytes([ESC, 0xDD]) if b == ESC else bytes([b])
    return bytes(out + bytes([END]))


def rect(x, y, w=None, h=None, rgb=None):
    f = bytes([0xFE]) + struct.pack('<HH', x, y)
    if w is not None:
        f += struct.pack('<HH', w, h)
    if rgb is not None:
        f += bytes(rgb)
    return slip(f)


def char(code, x, y, fg, bg):
    return slip(bytes([0xFD, code]) + struct.pack('<HH', x, y) + bytes(fg) + bytes(bg))


def scope(rgb, samples):
    return slip(bytes([0xFC]) + bytes(rgb) + bytes(samples))


def info(hw, mode):
    return slip(bytes([0xFF, hw, 4, 1, 2, mode]))


def screen(hw, mode, width, height):
    s = info(hw, mode) + rect(0, 0, width, height, (0, 0, 0x20))
    for i, c in enumerate(b"SONG  00 C-4 01 --- 0000"):
        s += char(c, 8 + 8 * i, 20, (0xFF, 0xFF, 0xFF), (0, 0, 0x20))
    s += scope((0x40, 0xFF, 0x40), [(i * 7) % 30 for i in range(width)])
    s += rect(10, 100, 40, 8, (0xC0, 0xDB, 0x00)) + rect(60, 100) + rect(70, 100, 5, 5)
    s += rect(80, 100, None, None, (1, 2, 3)) + slip(bytes([0xFB, 0, 0]))
    return s


def main():
    out = pathlib.Path(__file__).resolve().parent / 'seeds' / 'display'
    out.mkdir(exist_ok=True)
    seeds = {
        'screen-320-mode0': screen(2, 0, 320, 240),
        'screen-320-mode1': screen(2, 1, 320, 240),
        'screen-320-mode2': screen(1, 2, 320, 240),
        'screen-480-mode0': screen(3, 0, 480, 320),
        'screen-480-mode1': screen(3, 1, 480, 320),
        'screen-480-mode2': screen(3, 2, 480, 320),
        'scope-cleared': scope((1, 1, 1), range(200)) + scope((1, 1, 1), []) * 2,
        'broken-frames': bytes([0x11, 0x22, END, 0xFE, ESC, 0x01, 0x02, END])
        + bytes([0xFC]) + bytes(600) + bytes([END, END, END])
        + bytes([0xFD, 0x41, ESC, END]) + info(7, 9) + rect(65535, 65535, 65535, 65535, (9, 9, 9)),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == '__main__':
    main()
