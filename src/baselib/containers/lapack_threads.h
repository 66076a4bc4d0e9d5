// LAPACK goes through LAPACKE over OpenBLAS. The job's worker pool already keeps every
// core busy, so OpenBLAS must not start threads of its own. A process that links this
// unit starts with OPENBLAS_NUM_THREADS=1 in its environment, set before any library
// starts (OpenBLAS reads it once, when it loads), and every LAPACK caller first calls
// use_single_lapack_thread, which holds OpenBLAS to one thread should the variable
// not have been set.
#pragma once

void use_single_lapack_thread();
