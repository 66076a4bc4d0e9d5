#!/usr/bin/env python3
"""The reference beside sparse_cg_bench: PETSc's conjugate gradients with ICC(0), and
with BoomerAMG when PETSc was built with hypre, on the same 5-point Laplacian of n x n
grids (b = A 1), one process on one core. Prints the set-up, the iterations, the solve
and the time of one iteration, best of three. Run by hand, not by CI; needs Debian's
python3-petsc4py.

    /usr/bin/python3 bench/sparse_cg_petsc.py [grid ...]        (default: 100 316 1000)

Debian installs the module under /usr/lib/petscdir/petsc3.18/x86_64-linux-gnu-real/lib/
python3/dist-packages; without the /usr/lib/petsc link that petsc-dev makes, put that
folder on PYTHONPATH. The tolerance is the solver's default relative one, 1e-6.
"""
import sys
import time

import numpy as np
from petsc4py import PETSc


def laplacian(n):
    """The matrix of sparse_cg_bench: rows numbered row by row, 4 on the diagonal and -1
    to each of the four neighbours."""
    rows = np.arange(n * n)
    gx, gy = rows % n, rows // n
    neighbours = [(gy > 0, -n), (gx > 0, -1), (None, 0), (gx < n - 1, 1), (gy < n - 1, n)]
    counts = np.ones(n * n, dtype=np.int32)
    for present, _ in neighbours:
        if present is not None:
            counts += present
    starts = np.zeros(n * n + 1, dtype=np.int32)
    np.cumsum(counts, out=starts[1:])
    columns = np.empty(starts[-1], dtype=np.int32)
    values = np.empty(starts[-1])
    filled = starts[:-1].copy()
    for present, offset in neighbours:  # in increasing column order
        at = rows if present is None else rows[present]
        columns[filled[at]] = at + offset
        values[filled[at]] = 4.0 if offset == 0 else -1.0
        filled[at] += 1
    a = PETSc.Mat().createAIJ([n * n, n * n], csr=(starts, columns, values), comm=PETSc.COMM_SELF)
    a.assemble()
    return a


def has_hypre():
    try:
        pc = PETSc.PC().create(comm=PETSc.COMM_SELF)
        pc.setType("hypre")
        pc.destroy()
        return True
    except PETSc.Error:
        return False


def solve(a, b, preconditioner, options):
    """Best of three: (set-up s, solve s, iterations)."""
    best = None
    for _ in range(3):
        ksp = PETSc.KSP().create(comm=PETSc.COMM_SELF)
        ksp.setOperators(a)
        ksp.setType("cg")
        ksp.getPC().setType(preconditioner)
        for key, value in options.items():
            PETSc.Options().setValue(key, value)
        ksp.setFromOptions()
        ksp.setTolerances(rtol=1e-6)
        x = b.duplicate()
        start = time.perf_counter()
        ksp.setUp()
        setup = time.perf_counter() - start
        start = time.perf_counter()
        ksp.solve(b, x)
        seconds = time.perf_counter() - start
        run = (setup, seconds, ksp.getIterationNumber())
        if best is None or run[0] + run[1] < best[0] + best[1]:
            best = run
        ksp.destroy()
    return best


def main():
    grids = [int(g) for g in sys.argv[1:]] or [100, 316, 1000]
    kinds = [("CG + ICC(0)", "icc", {})]
    if has_hypre():
        kinds.append(("CG + BoomerAMG", "hypre", {"pc_hypre_type": "boomeramg"}))
    print("PETSc %s" % ".".join(str(v) for v in PETSc.Sys.getVersion()))
    for n in grids:
        a = laplacian(n)
        ones = a.createVecRight()
        ones.set(1.0)
        b = a.createVecLeft()
        a.mult(ones, b)
        for name, preconditioner, options in kinds:
            setup, seconds, iterations = solve(a, b, preconditioner, options)
            print("%-16s grid %4d (%7d unknowns): set-up %8.3f ms, %4d iterations, solve %9.3f ms, %7.3f ms an iteration"
                  % (name, n, n * n, 1e3 * setup, iterations, 1e3 * seconds, 1e3 * seconds / max(iterations, 1)))


if __name__ == "__main__":
    main()
