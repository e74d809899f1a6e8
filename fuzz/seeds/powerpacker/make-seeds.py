#!/usr/bin/env python3
"""Writes the PowerPacker fuzzer's starting files beside this script: small crunched files that
use every kind of symbol, skipped bits, and a few damaged ones."""
import pathlib


class Stream:
    def __init__(self, widths=(9, 10, 11, 12)):
        self.widths, self.bits, self.after_literals = widths, [], False

    def put(self, value, count):
        self.bits += [(value >> i) & 1 for i in reversed(range(count))]
        return self

    def literals(self, text):
        self.put(0, 1)
        count = len(text) - 1
        while count >= 3:
            self.put(3, 2)
            count -= 3
        self.put(count, 2)
        for byte in reversed(text):
            self.put(byte, 8)
        self.after_literals = True
        return self

    def match(self, length, offset, wide=False):
        if not self.after_literals:
            self.put(1, 1)
        self.after_literals = False
        if length <= 4:
            return self.put(length - 2, 2).put(offset, self.widths[length - 2])
        wide = wide or offset >= 128
        self.put(3, 2).put(int(wide), 1).put(offset, self.widths[3] if wide else 7)
        length -= 5
        while length >= 7:
            self.put(7, 3)
            length -= 7
        return self.put(length, 3)

    def file(self, length, skip=0):
        bits = [1] * skip + self.bits
        stream = bytearray((len(bits) + 7) // 8)
        for i, bit in enumerate(bits):
            stream[len(stream) - 1 - i // 8] |= bit << (i % 8)
        return (b"PP20" + bytes(self.widths) + bytes(stream) + length.to_bytes(3, "big")
                + bytes([skip]))


def main():
    out = pathlib.Path(__file__).resolve().parent
    seeds = {
        "literals": Stream().literals(b"Amiga tune").file(10),
        "short-matches": Stream().literals(b"cd").match(4, 1).match(3, 4).match(2, 300)
        .literals(b"x").file(12),
        "long-matches": Stream((9, 10, 11, 15)).literals(b"ab").match(21, 1).match(40, 900, True)
        .literals(b"Q").file(64),
        "zeros-first": Stream().match(2, 5).literals(b"ab").file(4, 13),
        "text": Stream().literals(b"song ").match(5, 4).literals(b"title").match(9, 9)
        .literals(b"\x00\xff").file(26),
        "cut-short": Stream().literals(b"abcdefgh").file(8)[:8] + b"\x00\x00\x08\x00",
        "length-past-stream": Stream().literals(b"abc").file(40),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
