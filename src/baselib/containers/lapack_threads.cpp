#include "baselib/containers/lapack_threads.h"

#include <cblas.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>

// Exported by the threaded OpenBLAS but not declared in its headers: ends its server
// threads. A later call that wants threads would start them again; with one thread
// none is wanted.
extern "C" int blas_thread_shutdown_(void);

namespace {

constexpr char kOneThread[] = "OPENBLAS_NUM_THREADS=1";
constexpr size_t kNameLength = sizeof("OPENBLAS_NUM_THREADS=") - 1;

bool names_thread_count(const char* entry) { return std::strncmp(entry, kOneThread, kNameLength) == 0; }

// OpenBLAS starts a server thread per core when the library loads, before main, each
// with a buffer of 128 MiB; under an address-space limit (ulimit -v) those threads
// retry their failed allocations for ever and the process never starts. The library
// takes its thread count from OPENBLAS_NUM_THREADS when it loads, and only the
// program's own start could set it before then, so a process started without
// OPENBLAS_NUM_THREADS=1 starts itself again at once with it, before any library has
// run (the environment handed to a pre-initialiser is the one the C library takes up
// later: a variable set there is lost). Should the start fail, the process goes on and
// use_single_lapack_thread holds OpenBLAS to one thread after it has loaded.
void start_with_one_blas_thread(int, char** argv, char** envp) {
    int count = 0;
    for (char** entry = envp; *entry; ++entry) {
        if (std::strcmp(*entry, kOneThread) == 0) return;
        ++count;
    }
    char* environment[count + 2];   // on the stack: the C library is not started yet
    int kept = 0;
    for (char** entry = envp; *entry; ++entry)
        if (!names_thread_count(*entry)) environment[kept++] = *entry;
    environment[kept++] = const_cast<char*>(kOneThread);
    environment[kept] = nullptr;
    // By its own path, so that the process keeps its name (the link's name would be
    // "exe"); the link itself serves when the file has been replaced meanwhile.
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        ::execve(path, argv, environment);
    }
    ::execve("/proc/self/exe", argv, environment);
}

// Pre-initialisers run in an executable only (a shared library may not have them),
// ahead of every library's initialisers.
[[gnu::section(".preinit_array"), gnu::used]] void (*const start_hook)(int, char**, char**) =
    start_with_one_blas_thread;

}  // namespace

// The server threads, had OpenBLAS started any, would spin for a while waiting for
// work even after the count is set to one (about a core each for a few tenths of a
// second, beside our own threads), so they are ended here.
void use_single_lapack_thread() {
    static std::once_flag once;
    std::call_once(once, [] {
        openblas_set_num_threads(1);
        blas_thread_shutdown_();
    });
}
