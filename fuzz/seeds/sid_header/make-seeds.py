#!/usr/bin/env python3
"""Writes the SID header fuzzer's starting files beside this script: PSID and RSID headers of
each version, with chip addresses, models and an embedded load address."""
import pathlib


def sid(magic=b"PSID", version=2, load=0x1000, songs=3, start=2, flags=0x10, second=0,
        third=0, name=b"Name", author=b"Author", released=b"1989 Label", data=bytes(32)):
    size = 118 if version == 1 else 124
    out = bytearray(size)
    out[0:4] = magic
    out[4:6] = version.to_bytes(2, "big")
    out[6:8] = size.to_bytes(2, "big")
    out[8:10] = load.to_bytes(2, "big")
    out[14:16] = songs.to_bytes(2, "big")
    out[16:18] = start.to_bytes(2, "big")
    for at, text in ((22, name), (54, author), (86, released)):
        out[at:at + len(text)] = text
    if version > 1:
        out[119], out[122], out[123] = flags, second, third
    return bytes(out) + data


def main():
    out = pathlib.Path(__file__).resolve().parent
    seeds = {
        "psid-v1": sid(version=1, name=b"Thirty-two characters of a title"),
        "rsid-v2": sid(magic=b"RSID", flags=0x20, name=b"Caf\xe9 \x80 \x81", author=b" \t\xa0A "),
        "psid-v3-two-chips": sid(version=3, flags=0x30, second=0x42),
        "psid-v4-three-chips": sid(version=4, second=0x42, third=0x50, songs=256, start=300),
        "load-in-data": sid(load=0, data=b"\x00\x10" + bytes(16)),
        "top-of-memory": sid(load=0xFFFE, data=b"\x60\x60"),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
