#!/usr/bin/env python3
"""Writes the starting inputs of the Amiga disk and module ripper fuzzers: seeds/amiga_disk/ holds
disks as block records (a big-endian block number, then 512 bytes): old and fast file systems with
folders and files spanning extension blocks, a game disk holding a module, a chain loop and a
long-name disk; seeds/module_ripper/ holds raw data with modules at odd offsets."""
import pathlib
import struct

ROOT = 880
HERE = pathlib.Path(__file__).resolve().parent / 'seeds'


def module(title, signature=b'M.K.', channels=4, words=8):
    m = bytearray(1084 + 256 * channels + 2 * words)
    m[0:len(title)] = title
    struct.pack_into('>HBBHH', m, 20 + 22, words, 0, 64, 0, 1)
    m[950] = 1
    m[1080:1084] = signature
    for i in range(1084, len(m)):
        m[i] = (i * 7) & 0xFF
    return bytes(m)


class Disk:
    def __init__(self, ffs, flags=None):
        self.ffs = ffs
        self.blocks = {0: bytearray(b'DOS' + bytes([flags if flags is not None else int(ffs)])
                                    + bytes(508))}
        self.next = 2
        self.blocks[ROOT] = self.header(ROOT, b'', 1)
        struct.pack_into('>I', self.blocks[ROOT], 12, 72)

    def allocate(self):
        while self.next in self.blocks or self.next == ROOT:
            self.next += 1
        self.blocks[self.next] = bytearray(512)
        return self.next

    def header(self, block, name, secondary):
        b = bytearray(512)
        struct.pack_into('>II', b, 0, 2, block)
        struct.pack_into('>i', b, 508, secondary)
        b[432] = len(name)
        b[433:433 + len(name)] = name
        return b

    def link(self, parent, block, slot):
        holder, offset = parent, 24 + 4 * slot
        while struct.unpack_from('>I', self.blocks[holder], offset)[0]:
            holder, offset = struct.unpack_from('>I', self.blocks[holder], offset)[0], 496
        struct.pack_into('>I', self.blocks[holder], offset, block)

    def folder(self, parent, name, slot=0):
        block = self.allocate()
        self.blocks[block] = self.header(block, name, 2)
        self.link(parent, block, slot)
        return block

    def file(self, parent, name, contents, slot=0, per_block=72):
        block = self.allocate()
        self.blocks[block] = self.header(block, name, -3)
        struct.pack_into('>I', self.blocks[block], 324, len(contents))
        self.link(parent, block, slot)
        size = 512 if self.ffs else 488
        data = []
        for at in range(0, len(contents), size):
            d = self.allocate()
            piece = contents[at:at + size]
            if self.ffs:
                self.blocks[d][0:len(piece)] = piece
            else:
                struct.pack_into('>IIII', self.blocks[d], 0, 8, block, len(data) + 1, len(piece))
                self.blocks[d][24:24 + len(piece)] = piece
            data.append(d)
        holder = block
        for first in range(0, len(data), per_block):
            if first:
                ext = self.allocate()
                struct.pack_into('>II', self.blocks[ext], 0, 16, ext)
                struct.pack_into('>i', self.blocks[ext], 508, -3)
                struct.pack_into('>I', self.blocks[holder], 504, ext)
                holder = ext
            chunk = data[first:first + per_block]
            struct.pack_into('>I', self.blocks[holder], 8, len(chunk))
            for i, d in enumerate(chunk):
                struct.pack_into('>I', self.blocks[holder], 308 - 4 * i, d)
        return block

    def records(self):
        return b''.join(struct.pack('>H', n) + bytes(b) for n, b in sorted(self.blocks.items()))


def raw_records(data, first_block):
    data += bytes(-len(data) % 512)
    return b''.join(struct.pack('>H', first_block + i) + data[i * 512:(i + 1) * 512]
                    for i in range(len(data) // 512))


def disks():
    for ffs, name in ((False, 'old'), (True, 'fast')):
        d = Disk(ffs)
        songs = d.folder(ROOT, b'Songs')
        d.file(songs, b'song.mod', bytes(range(256)) * 9, 0, 2)
        d.file(ROOT, b'Caf\xe9', b'hello', 5)
        d.folder(songs, b'empty', 3)
        yield f'{name}-files', d.records()
    d = Disk(False)
    d.folder(ROOT, b'only folders')
    yield 'folders-and-module', d.records() + raw_records(b'\0' * 3 + module(b'  tune  '), 1000)
    yield 'game-disk', raw_records(b'\0' * 5 + module(b'') + module(b'x', b'8CHN', 8), 40)
    d = Disk(True)
    a = d.file(ROOT, b'a', b'a')
    struct.pack_into('>I', d.blocks[a], 496, a)
    yield 'chain-loop', d.records()
    yield 'long-names', Disk(True, 7).records()


def rips():
    yield 'one-at-odd-offset', b'\x55' * 1003 + module(b'title') + b'\x55' * 7
    yield 'back-to-back', b'\0' * 3 + module(b'', b'6CHN', 6) + module(b'\xe9', b'FLT8', 8, 3)
    bad = bytearray(module(b'loud'))
    bad[20 + 25] = 65
    yield 'near-miss', b'\0' + bytes(bad) + module(b'ok', b'M!K!')


for folder, seeds in (('amiga_disk', disks()), ('module_ripper', rips())):
    (HERE / folder).mkdir(parents=True, exist_ok=True)
    for name, data in seeds:
        (HERE / folder / name).write_bytes(data)
