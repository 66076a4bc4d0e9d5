#include "baselib/containers/lapack_threads.h"

#include <cblas.h>

#include <mutex>

// Exported by the threaded OpenBLAS but not declared in its headers: ends its server
// threads. A later call that wants threads would start them again; with one thread
// none is wanted.
extern "C" int blas_thread_shutdown_(void);

// OpenBLAS starts its server threads when the library loads, and they spin for a while
// waiting for work even after the count is set to one (about a core each for a few
// tenths of a second at every start, beside our own threads), so they are ended here.
void use_single_lapack_thread() {
    static std::once_flag once;
    std::call_once(once, [] {
        openblas_set_num_threads(1);
        blas_thread_shutdown_();
    });
}
