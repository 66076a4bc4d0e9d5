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
The OpenGL records print their data: DLglBegin its mode, DLglColor4 and DLglBoundBox
their floats to nine digits (the box as x min, x max, y min, y max, z min, z max), DLglColorIndexedVerts its vertices (x y z colour), DLglVertIndexedCells its
triples and DLglVertIndexedLines its pairs of vertex numbers, entries separated by ";".
With --find ID the walk starts at the first byte where a list of that id starts (a list
inside a larger file such as a plot file), and --lists N stops it after N lists.
A malformed file prints "error: ..." and exits with status 1.
"""
import struct
import sys

NAMES = {1: "DLpenwidthop", 3: "DLpencolorop", 4: "DLbrushcolorop", 5: "DLcolorop", 9: "DLmove",
         11: "DLdraw", 13: "DLline", 15: "DLrect", 17: "DLrectfill", 27: "DLpoly", 29: "DLpolyfill",
         35: "DLprint", 36: "DLclipwin", 38: "DLunclip", 39: "DLtxfont", 40: "DLtxcenter",
         41: "DLtxcolor", 43: "DLsetplotmap", 44: "DLglBegin", 45: "DLglEnd", 46: "DLglLineWidth",
         47: "DLglColor4", 48: "DLglLineList", 49: "DLglBoundBox", 50: "DLglColorIndexedVerts",
         51: "DLglVertIndexedCells", 52: "DLglVertIndexedLines"}
# The OpenGL records of entries: words per entry, and whether each word is a float.
GL_ENTRIES = {50: (4, (True, True, True, False)),
              51: (3, (False, False, False)), 52: (2, (False, False))}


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


def gl_entries(op, data):
    size, floats = GL_ENTRIES[op]
    if len(data) % size:
        return "not whole entries"
    entries = []
    for at in range(0, len(data), size):
        words = data[at:at + size]
        entries.append(" ".join("%.9g" % as_float(w) if f else "%d" % w for w, f in zip(words, floats)))
    return "%d entries: %s" % (len(entries), "; ".join(entries))


def describe(op, data):
    if op in GL_ENTRIES:
        return gl_entries(op, data)
    if op in (47, 49):
        return " ".join("%.9g" % as_float(w) for w in data)
    if op in (44, 46):
        return "%d" % data[0]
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


def walk(words, lists=None):
    while words.more() and lists != 0:
        if lists is not None:
            lists -= 1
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


def start_of(data, list_id):
    at = data.find(struct.pack("<II", 0x0001002A, list_id))
    if at < 0:
        fail("no list %d in the file" % list_id)
    return data[at:]


if __name__ == "__main__":
    args = sys.argv[1:]
    find = lists = None
    while len(args) > 1 and args[0] in ("--find", "--lists"):
        if args[0] == "--find":
            find = int(args[1])
        else:
            lists = int(args[1])
        args = args[2:]
    with open(args[0], "rb") as f:
        data = f.read()
    if find is not None:
        data = start_of(data, find)
        data = data[:len(data) - len(data) % 4]
    walk(Words(data), lists)
