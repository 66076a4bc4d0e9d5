#!/usr/bin/env python3
"""Walks a file of saved display lists, one after the other, and prints what it finds.

Written from the format alone, apart from the C++ reader, so that the drawing tests can
hold the writer to it. A saved list is:
    the word 0x0001002A (op 42, DLstartplot, with one data word), the list id,
    records: a header word (op in bits 0-15, data word count in bits 16-31; bits 16-31
    all set mean the count is the next word), then the data words,
    the word 0 (DLend).
Words are 32-bit little-endian. Output, one line each:
    list <id>
    <op name> <count> <short|long> [what the data words say]
    end
A malformed file prints "error: ..." and exits with status 1.
"""
import struct
import sys

NAMES = {1: "DLpenwidthop", 3: "DLpencolorop", 4: "DLbrushcolorop", 5: "DLcolorop", 9: "DLmove",
         11: "DLdraw", 13: "DLline", 15: "DLrect", 17: "DLrectfill", 27: "DLpoly", 29: "DLpolyfill",
         35: "DLprint", 36: "DLclipwin", 38: "DLunclip", 39: "DLtxfont", 40: "DLtxcenter",
         41: "DLtxcolor", 43: "DLsetplotmap", 45: "DLglEnd", 48: "DLglLineList"}


def fail(message):
    print("error: " + message)
    sys.exit(1)


class Words:
    def __init__(self, data):
        if len(data) % 4:
            fail("the file is not a whole number of words")
        self.words = struct.unpack("<%dI" % (len(data) // 4), data)
        self.at = 0

    def more(self):
        return self.at < len(self.words)

    def next(self):
        if not self.more():
            fail("the file ends inside a list")
        self.at += 1
        return self.words[self.at - 1]


def as_float(word):
    return struct.unpack("<f", struct.pack("<I", word))[0]


def describe(op, data):
    if op in (27, 29):
        return "%d points" % (len(data) // 2)
    if op == 35:
        raw = b"".join(struct.pack("<I", w) for w in data)
        if raw[-1] != 0:
            return "not zero-ended"
        text = raw.split(b"\0", 1)[0]
        padding = raw[len(text):]
        if any(padding):
            return "bytes after the end"
        return "%d bytes, last word %08x, %r" % (len(text), data[-1], text.decode("latin-1")[:12])
    if op == 39:
        w = data[0]
        size = (w >> 16) & 0xFF
        small = bool(w & 0x8000)
        return "face %d size %s stored %d%s weight %d angle %d" % (
            w >> 24, size / 8 if small else size, size, " small" if small else "", (w >> 12) & 7, w & 0xFFF)
    if op == 43:
        return "flags %d window %g %g %g %g" % ((data[0],) + tuple(as_float(w) for w in data[1:5]))
    if op in (9, 11, 13, 15, 17, 36, 40):
        return " ".join("%g" % as_float(w) for w in data)
    if op in (1, 3, 4, 5, 41):
        return "%x" % data[0]
    return ""


def walk(words):
    while words.more():
        first = words.next()
        if first != 0x0001002A:
            fail("a list starts with %08x, not 0x0001002A" % first)
        print("list %d" % words.next())
        while True:
            head = words.next()
            op, count, form = head & 0xFFFF, head >> 16, "short"
            if count == 0xFFFF:
                count, form = words.next(), "long"
                if count <= 0xFFFE:
                    fail("a long header holds the count %d" % count)
            if op == 0:
                if head != 0:
                    fail("the end word is %08x" % head)
                print("end")
                break
            if op > 52:
                fail("op %d" % op)
            data = [words.next() for _ in range(count)]
            line = "%s %d %s %s" % (NAMES.get(op, "op%d" % op), count, form, describe(op, data))
            print(line.rstrip())


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        walk(Words(f.read()))
