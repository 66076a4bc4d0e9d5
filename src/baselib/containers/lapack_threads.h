// LAPACK goes through LAPACKE over OpenBLAS. The job's worker pool already keeps every
// core busy, so OpenBLAS must not start threads of its own: every LAPACK caller first
// calls use_single_lapack_thread, which sets it once per process and ends the threads
// OpenBLAS started when it was loaded.
#pragma once

void use_single_lapack_thread();
