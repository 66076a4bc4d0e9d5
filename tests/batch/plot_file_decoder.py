#!/usr/bin/env python3
"""Walks a plot file (".pg8") and prints its header, groups and plot records.

Written from the file format alone, apart from the C++ reader, so that the program tests
can read back what a run wrote. Values are little-endian. The file is:
    header: banner and title (each a 16-bit length and its bytes), plot count, modes
        count, time flag, stage count, n and n further 16-bit words;
    groups, each: 32-bit nodes, 32-bit cells, double RMS error, double time, 32-bit
        cycle, 32-bit elapsed, 16-bit stage, grid, record count, n and n further words,
        then the records, then a 16-bit 0;
    record: 16-bit list base, plot number, mode, draw count, the title string, m and m
        words (the first is the plot kind), then four saved display lists;
    saved list: the word 0x0001002A, the list id, records (a header word: op in bits
        0-15, data word count in bits 16-31, all set meaning the count is the next
        word; then the data words), the word 0.
Output, one line each:
    header <plot count> <modes> <time flag> <stages> <title>
    group <record count>
    record <base> plot <number> mode <mode> drawn <count> kind <kind or -> title <title>
    list <id> texts <the texts of its DLprint records, joined by " | ">
A malformed file prints "error: ..." and exits with status 1.
"""
import struct
import sys

DLPRINT = 35
START_WORD = 0x0001002A


def fail(message):
    print("error: " + message)
    sys.exit(1)


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def more(self):
        return self.at < len(self.data)

    def take(self, form):
        size = struct.calcsize(form)
        if self.at + size > len(self.data):
            fail("the file ends at byte %d inside a %r" % (self.at, form))
        value = struct.unpack_from(form, self.data, self.at)
        self.at += size
        return value[0] if len(value) == 1 else value

    def u16(self):
        return self.take("<H")

    def u32(self):
        return self.take("<I")

    def text(self):
        length = self.u16()
        if self.at + length > len(self.data):
            fail("a text of %d bytes runs past the end" % length)
        raw = self.data[self.at:self.at + length]
        self.at += length
        return raw.decode("latin-1")


def print_text(words):
    raw = b"".join(struct.pack("<I", w) for w in words)
    return raw.split(b"\0", 1)[0].decode("latin-1")


def saved_list(r):
    if r.u32() != START_WORD:
        fail("a list does not start with 0x0001002A")
    list_id = r.u32()
    texts = []
    while True:
        head = r.u32()
        op, count = head & 0xFFFF, head >> 16
        if count == 0xFFFF:
            count = r.u32()
        if op == 0:
            break
        data = [r.u32() for _ in range(count)]
        if op == DLPRINT:
            texts.append(print_text(data))
    print("list %d texts %s" % (list_id, " | ".join(texts)))


def record(r):
    base, number, mode, drawn = r.u16(), r.u16(), r.u16(), r.u16()
    title = r.text()
    words = [r.u16() for _ in range(r.u16())]
    kind = str(words[0]) if words else "-"
    print("record %d plot %d mode %d drawn %d kind %s title %s" % (base, number, mode, drawn, kind, title))
    for _ in range(4):
        saved_list(r)


def walk(r):
    r.text()
    title = r.text()
    plots, modes, time_flag, stages = r.u16(), r.u16(), r.u16(), r.u16()
    for _ in range(r.u16()):
        r.u16()
    print("header %d %d %d %d %s" % (plots, modes, time_flag, stages, title))
    while r.more():
        nodes = r.take("<i")
        if nodes <= 0:
            break
        r.take("<i"), r.take("<d"), r.take("<d"), r.take("<i"), r.take("<i")
        r.u16(), r.u16()
        records = r.u16()
        for _ in range(r.u16()):
            r.u16()
        print("group %d" % records)
        for _ in range(records):
            record(r)
        if r.u16() != 0:
            fail("a group does not end with 0")


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        walk(Reader(f.read()))
