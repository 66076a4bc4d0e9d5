#!/usr/bin/env python3
"""Writes src/drawing/colour_names.cpp, the colour-name table of the palette, from the X
Window System colour database (x11-common's rgb.txt): one row per line of the file, in
its order, then the sentinel "NoMore". Run it again when the database changes; the
drawing tests compare the checked-in table with the installed file.

    python3 tests/drawing/make_colour_names.py /usr/share/X11/rgb.txt src/drawing/colour_names.cpp
"""
import sys


def rows(path):
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("!") or not line.strip():
                continue
            red, green, blue, *name = line.split()
            yield int(red), int(green), int(blue), " ".join(name)


def main(source, target):
    table = list(rows(source))
    with open(target, "w") as out:
        out.write("// The colour names of the X Window System colour database (rgb.txt), in its order,\n")
        out.write("// one row per line of the file, then the sentinel \"NoMore\". Written by\n")
        out.write("// tests/drawing/make_colour_names.py; do not edit by hand.\n")
        out.write('#include "drawing/palette.h"\n\n')
        out.write("const ColourName kColourNames[] = {\n")
        for red, green, blue, name in table:
            out.write(f'    {{{red}, {green}, {blue}, "{name}"}},\n')
        out.write('    {0, 0, 0, "NoMore"},\n')
        out.write("};\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
