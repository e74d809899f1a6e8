#!/usr/bin/env python3
"""Writes the TFMX fuzzer's starting files beside this script: the two-song tune of the chip
tests (tests/chip/ChipTFMXBuilder.h) in the older and the newer layout, and variants that use
the other pattern, macro and trackstep commands."""
import pathlib


def entry(a, b, c, d=None):
    if d is None:
        return bytes([a, b, c >> 8, c & 0xFF])
    return bytes([a, b, c, d])


def note(n, voice, wait=-1):
    return entry(n, 0, 0xF0 | voice, 0) if wait < 0 else entry(0x80 | n, 0, 0xF0 | voice, wait)


def step(pattern):
    return [pattern << 8] + [0xFF00] * 7


def command(c, argument=0, extra=0):
    return [0xEFFE, c, argument, extra, 0, 0, 0, 0]


def mdat(songs, steps, patterns, macros, pro=False, signature=b"TFMX-SONG ",
         text=b"Quillo test tune"):
    out = bytearray(0x200)
    out[0:len(signature)] = signature
    out[0x10:0x10 + len(text)] = text
    for i, (first, last, tempo) in enumerate(songs):
        out[0x100 + 2 * i:0x102 + 2 * i] = first.to_bytes(2, "big")
        out[0x140 + 2 * i:0x142 + 2 * i] = last.to_bytes(2, "big")
        out[0x180 + 2 * i:0x182 + 2 * i] = tempo.to_bytes(2, "big")
    trackstep, pattern_table, macro_table = 0x600, 0x200, 0x400
    if pro:
        trackstep = 0x200
        pattern_table = trackstep + 16 * len(steps)
        macro_table = pattern_table + 4 * len(patterns)
        for at, value in ((0x1D0, trackstep), (0x1D4, pattern_table), (0x1D8, macro_table)):
            out[at:at + 4] = value.to_bytes(4, "big")
        size = macro_table + 4 * len(macros)
    else:
        size = max(0x800, trackstep + 16 * len(steps))
    out += bytes(size - len(out))
    for i, words in enumerate(steps):
        for t, word in enumerate(words):
            at = trackstep + 16 * i + 2 * t
            out[at:at + 2] = word.to_bytes(2, "big")
    for table, lists in ((pattern_table, patterns), (macro_table, macros)):
        for i, data in enumerate(lists):
            out[table + 4 * i:table + 4 * i + 4] = len(out).to_bytes(4, "big")
            out += data
    return bytes(out)


END = entry(0xF0, 0, 0)
SOUND = (entry(0x00, 0, 0) + entry(0x02, 0, 0) + entry(0x03, 0, 16) + entry(0x0E, 0, 0, 64) +
         entry(0x01, 0, 0) + entry(0x07, 0, 0))


def tune(**changes):
    parts = dict(songs=[(0, 1, 5), (2, 3, 5)],
                 steps=[step(0), command(0), step(1), command(1, 2, 0)],
                 patterns=[note(24, 0) + note(24, 1, 49) + END, note(36, 0) + note(36, 1, 24) + END],
                 macros=[SOUND])
    parts.update(changes)
    return mdat(**parts)


def main():
    out = pathlib.Path(__file__).resolve().parent
    effects = (note(30, 2) + entry(0xF6, 4, 2, 3) + entry(0xF7, 2, 2, 10) + note(40, 3, 3) +
               entry(0xC0 | 20, 0, 0xF3, 4) + entry(0xF5, 0, 3, 0) + entry(0xF3, 2, 0) +
               entry(0xF8, 2, 0) + entry(0xFA, 1, 0, 20) + entry(0xFB, 1, 1, 2) +
               entry(0xF1, 2, 0) + END)
    subroutine = note(12, 1, 1) + entry(0xF9, 0, 0)
    envelope = (entry(0x00, 0, 0) + entry(0x02, 0, 0) + entry(0x03, 0, 16) + entry(0x0D, 0, 0, 4) +
                entry(0x0F, 2, 0x0101, None) + entry(0x01, 0, 0) + entry(0x0C, 3, 5) +
                entry(0x0B, 8, 2) + entry(0x04, 0, 3) + entry(0x08, 12, 0) + entry(0x11, 0, 2) +
                entry(0x12, 0, 0xFFFF) + entry(0x18, 0, 4) + entry(0x10, 0, 9) +
                entry(0x14, 0, 0) + entry(0x15, 0, 0) + entry(0x1A, 0, 1) + entry(0x19, 0, 0) +
                entry(0x13, 0, 0) + entry(0x07, 0, 0))
    seeds = {
        "old-layout": tune(),
        "pro-layout": tune(pro=True),
        "seven-voices": tune(signature=b"TFMX-7V   "),
        "effects": tune(patterns=[effects, note(36, 0, 4) + END, subroutine],
                        macros=[envelope, SOUND],
                        steps=[step(0), command(2, 3, 125), command(4, 2, 30), step(1),
                               command(1, 0, 2), command(0)]),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
