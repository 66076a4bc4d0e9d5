#include "batch/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include "baselib/runtime/output_file.h"
#include "batch/exit_status.h"
#include "run/global_data.h"

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler only writes the signal's number into a pipe: the thread that reads it
// does what a handler may not (locks, file names, output).
int signal_pipe[2] = {-1, -1};

extern "C" void note_stop_signal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t written = ::write(signal_pipe[1], &number, 1);
    errno = saved;
}

void act_on_signals() {
    for (;;) {
        unsigned char number = 0;
        ssize_t n = ::read(signal_pipe[0], &number, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        GlobalData& settings = global_data();
        int none = 0;
        if (settings.stop_signal.compare_exchange_strong(none, number)) continue;
        // The second: the jobs had their chance to close.
        OutputFile::remove_temporaries();
        std::fflush(stdout);
        ::_exit(kExitFailed);
    }
}

}  // namespace

void stop_signals::install() {
    if (signal_pipe[0] >= 0) return;
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) {
        // A signal the program was started to ignore (nohup, a background job of a
        // shell) stays ignored.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    std::thread(act_on_signals).detach();
}
