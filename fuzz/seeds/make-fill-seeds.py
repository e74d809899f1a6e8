#!/usr/bin/env python3
"""Writes the fill fuzzer's starting inputs into seeds/archive_fill/: ZIP files (first byte 0)
with names that climb out, are absolute, use backslashes or collide by case, and a small
old-file-system Amiga disk, gzip-compressed (first byte 2). Everything is fixed, so the output
only changes with this script."""
import gzip
import io
import pathlib
import struct
import zipfile

OUT = pathlib.Path(__file__).resolve().parent / 'archive_fill'
WHEN = (2024, 5, 1, 12, 0, 0)


def zip_seed(names):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w') as archive:
        for i, name in enumerate(names):
            info = zipfile.ZipInfo(name, WHEN)
            info.compress_type = zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED
            archive.writestr(info, b'' if name.endswith('/') else name.encode() * 3)
    return b'\0' + buffer.getvalue()


def disk_seed():
    image = bytearray(901120)
    image[0:4] = b'DOS\0'

    def put(block, index, value):
        struct.pack_into('>I', image, block * 512 + 4 * index, value & 0xFFFFFFFF)

    def header(block, parent, slot, kind, name):
        put(block, 0, 2)
        put(block, 1, block)
        put(block, 125, parent)
        put(block, 127, kind)
        image[block * 512 + 432] = len(name)
        image[block * 512 + 433:block * 512 + 433 + len(name)] = name
        put(parent, 6 + slot, block)

    def file(block, parent, slot, name, contents):
        header(block, parent, slot, -3, name)
        put(block, 81, len(contents))
        put(block, 2, 1)
        put(block, 4, block + 1)
        put(block, 77, block + 1)
        data = block + 1
        put(data, 0, 8)
        put(data, 1, block)
        put(data, 2, 1)
        put(data, 3, len(contents))
        image[data * 512 + 24:data * 512 + 24 + len(contents)] = contents

    root = 880
    put(root, 0, 2)
    put(root, 3, 72)
    put(root, 127, 1)
    header(2, root, 0, 2, b'MODS')
    file(3, 2, 0, b'a:b.mod', b'module bytes')
    file(5, root, 1, b'..', b'dots')
    return b'\2' + gzip.compress(bytes(image), mtime=0)


def main():
    OUT.mkdir(exist_ok=True)
    seeds = {
        'climbing': zip_seed(['../../etc/passwd', '/abs/evil.txt', '..\\..\\back.txt']),
        'collisions': zip_seed(['Song.MOD', 'song.mod', '.quillo-skipped.json', 'dir/', 'DIR']),
        'disk': disk_seed(),
    }
    for name, data in seeds.items():
        (OUT / name).write_bytes(data)


main()
