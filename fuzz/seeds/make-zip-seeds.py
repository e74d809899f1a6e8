#!/usr/bin/env python3
"""Writes the ZIP fuzzer's starting inputs into seeds/zip/: small ZIP files (first byte 0) with
stored and deflated files, folders, links, an encrypted flag, another method, a comment and a
code page 437 name, and gzip members (first byte 1) with and without their optional header
fields. Everything is fixed (times included), so the output only changes with this script."""
import gzip
import io
import pathlib
import struct
import zipfile
import zlib

OUT = pathlib.Path(__file__).resolve().parent / 'zip'
WHEN = (2024, 5, 1, 12, 0, 0)


def info(name, method=zipfile.ZIP_STORED, mode=0o100644, system=3):
    i = zipfile.ZipInfo(name, WHEN)
    i.compress_type = method
    i.create_system = system
    i.external_attr = mode << 16
    return i


def mark_encrypted(data, name):
    """Sets the encrypted flag of the member `name` in its local header and central record
    (zipfile writes no encrypted members)."""
    data = bytearray(data)
    for signature, flags_at, name_at in ((b'PK\x03\x04', 6, 30), (b'PK\x01\x02', 8, 46)):
        at = data.find(signature)
        while at >= 0:
            length = struct.unpack_from('<H', data, at + name_at - (2 if name_at == 30 else 18))[0]
            if data[at + name_at:at + name_at + length] == name:
                data[at + flags_at] |= 1
            at = data.find(signature, at + 1)
    return bytes(data)


def archive(members, comment=b''):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w') as z:
        for zinfo, data in members:
            z.writestr(zinfo, data)
        z.comment = comment
    return b'\0' + buffer.getvalue()


def gzip_member(data, flags=0, extra=b'', name=b'', comment=b''):
    header = b'\x1f\x8b\x08' + bytes([flags]) + b'\0\0\0\0\0\xff'
    if flags & 0x04:
        header += struct.pack('<H', len(extra)) + extra
    if flags & 0x08:
        header += name + b'\0'
    if flags & 0x10:
        header += comment + b'\0'
    if flags & 0x02:
        header += struct.pack('<H', zlib.crc32(header) & 0xFFFF)
    raw = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = raw.compress(data) + raw.flush()
    return b'\1' + header + body + struct.pack('<II', zlib.crc32(data), len(data) & 0xFFFFFFFF)


def main():
    OUT.mkdir(exist_ok=True)
    song = bytes(range(256)) * 4
    seeds = {
        'stored-deflated-folder': archive([
            (info('Songs/', mode=0o40755), b''),
            (info('Songs/a.mod'), b'M.K.' + song[:200]),
            (info('Songs/b.mod', zipfile.ZIP_DEFLATED), song * 3),
            (info('empty.txt'), b''),
        ]),
        'skipped-kinds': archive([
            (info('link', mode=0o120777), b'Songs/a.mod'),
            (info('locked.mod', zipfile.ZIP_DEFLATED), song),
            (info('__MACOSX/._a.mod'), b'metadata'),
            (info('dos\\path\\c.mod', system=0), b'dos'),
            (info('../up.mod'), b'up'),
        ]),
        'comment': archive([(info('x.mod', zipfile.ZIP_DEFLATED), b'x' * 5000)],
                           comment=b'a comment PK\x05\x06 with a signature'),
        'empty': archive([]),
        'gzip-plain': b'\1' + gzip.compress(song * 8, mtime=0),
        'gzip-fields': gzip_member(song, 0x1E, extra=b'AB\x02\0hi', name=b'DISK.ADF',
                                   comment=b'packed disk'),
        'gzip-empty': gzip_member(b''),
    }
    seeds['skipped-kinds'] = mark_encrypted(seeds['skipped-kinds'], b'locked.mod')
    # A code page 437 name: a byte that is no UTF-8, in both headers.
    seeds['cp437-name'] = seeds['stored-deflated-folder'].replace(b'empty.txt', b'\x81mpty.txt')
    for name, data in seeds.items():
        (OUT / name).write_bytes(data)


if __name__ == '__main__':
    main()
