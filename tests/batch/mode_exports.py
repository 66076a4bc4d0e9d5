"""Compares an exported field with the field of a TABLE file, up to a constant factor.

    mode_exports.py TABLE.tbl EXPORT KIND [RECORD]

KIND is vtk or tecplot (read by meshio, values at the export's points; of a Tecplot file
zone RECORD, counted from 1), cdf (read by ncdump, record RECORD, on the same grid as the
table) or table (another TABLE file on the same grid). The table's field is interpolated bilinearly at the export's
points. Prints "scale=<c> residual=<r>": c is the least-squares factor from the table's
field to the export's, and r the largest difference between the export and c times the
table, relative to the export's largest magnitude.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np


def read_table(path):
    """The axes and the first DATA block of a TABLE file of two coordinates."""
    words = open(path).read().split("}", 1)[1].split()
    axes, at = [], 0
    while len(axes) < 2:
        count = int(words[at + 1])
        axes.append(np.array([float(w) for w in words[at + 2:at + 2 + count]]))
        at += 2 + count
    assert words[at] == "DATA", words[at:at + 4]
    at = words.index("}", at) + 1
    values = np.array([float(w) for w in words[at:at + len(axes[0]) * len(axes[1])]])
    return axes[0], axes[1], values.reshape(len(axes[1]), len(axes[0])).T   # [x, y]


def bilinear(x, y, field, px, py):
    i = np.clip(np.searchsorted(x, px) - 1, 0, len(x) - 2)
    j = np.clip(np.searchsorted(y, py) - 1, 0, len(y) - 2)
    s = (px - x[i]) / (x[i + 1] - x[i])
    t = (py - y[j]) / (y[j + 1] - y[j])
    return ((1 - s) * (1 - t) * field[i, j] + s * (1 - t) * field[i + 1, j] +
            (1 - s) * t * field[i, j + 1] + s * t * field[i + 1, j + 1])


def cdf_record(path, record, shape):
    dump = subprocess.run(["ncdump", "-v", "u", path], capture_output=True, text=True, check=True).stdout
    numbers = dump.split("u =", 1)[1].split(";", 1)[0].replace("\n", " ").split(",")
    values = np.array([float(w) for w in numbers]).reshape(-1, shape[0], shape[1])   # [record, x, y]
    return values[record - 1]


def tecplot_zone(path, zone):
    """A Tecplot file of the header and the given zone alone, for meshio."""
    lines = open(path).read().splitlines(keepends=True)
    starts = [i for i, line in enumerate(lines) if line.startswith("ZONE")] + [len(lines)]
    one = tempfile.NamedTemporaryFile("w", suffix=".tec", delete=False)
    one.writelines(lines[:starts[0]] + lines[starts[zone - 1]:starts[zone]])
    one.close()
    return one.name


def main():
    table, export, kind = sys.argv[1:4]
    x, y, field = read_table(table)
    if kind in ("vtk", "tecplot"):
        import meshio
        if kind == "tecplot":
            export = tecplot_zone(export, int(sys.argv[4]))
        mesh = meshio.read(export, file_format=kind)
        if kind == "tecplot":
            os.remove(export)
        values = np.asarray(mesh.point_data["u"], dtype=float).ravel()
        expected = bilinear(x, y, field, mesh.points[:, 0], mesh.points[:, 1])
    elif kind == "cdf":
        values = cdf_record(export, int(sys.argv[4]), field.shape).ravel()
        expected = field.ravel()
    else:
        values = read_table(export)[2].ravel()
        expected = field.ravel()
    scale = np.dot(values, expected) / np.dot(expected, expected)
    residual = np.abs(values - scale * expected).max() / np.abs(values).max()
    print("scale=%.8g residual=%.3e" % (scale, residual))


main()
