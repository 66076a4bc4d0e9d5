#include "baselib/containers/lapack_threads.h"

#include <cblas.h>

#include <mutex>

void use_single_lapack_thread() {
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}
