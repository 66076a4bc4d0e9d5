/*
 * Checks the process-level services of the runtime: signal names and recovery, resource limits,
 * folders and file status, console polling and GLib messages. Several tests change state of the
 * whole process, such as HOME, the working directory, standard input or an rlimit, and put the old
 * value back afterwards so that later tests start from the same ground. The RecoveryPoint tests
 * raise a signal inside run_with_recovery, then look at its return value, the calling thread's
 * context and the trace report. The handlers must be installed by set_signals before the first
 * raise, also on a second thread that raises.
 */
#include "baselib/runtime/platform.h"

#include <gtest/gtest.h>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

namespace {

// Sets or clears HOME for a scope.
class HomeSetting {
public:
    // The old value is copied into a string before the change, because the pointer from getenv may
    // dangle once setenv or unsetenv has run.
    explicit HomeSetting(const char* value) {
        if (const char* old = std::getenv("HOME")) saved_ = old;
        // A null value removes HOME, while an empty string leaves it set but empty; the tests need
        // both states.
        if (value)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~HomeSetting() {
        if (saved_)
            setenv("HOME", saved_->c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    // Without a value HOME was unset at construction, which the destructor must tell apart from a
    // HOME that was set to an empty text.
    std::optional<std::string> saved_;
};

// The process id keeps test processes running side by side apart. Anything left under the same
// name is deleted first, so the folder starts empty; the caller removes it at the end.
std::string temp_folder(const char* name) {
    std::string path = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// Puts an entry on the trace stack before raising. When the handler jumps away, the scope of TRACE
// is not left in the normal manner, so recovery itself has to take the entry off again.
void traced_signal(int signal) {
    TRACE("Tests::traced_signal");
    std::raise(signal);
}

// Handlers are installed again before each test, so no test depends on what an earlier one left.
// The helpers look up the context of the thread that calls them, which is why they must run on the
// thread under examination.
class RecoveryPoint : public ::testing::Test {
protected:
    void SetUp() override { platform::set_signals(); }
    ThreadContext* context() { return find_thread_context(-1); }
    int depth() { return context()->trace->depth(); }
};

}  // namespace

// The blanks at the start of the text for 25 and at the end of the one for 27 belong to the names.
// Numbers without a text, -1 among them, give "Unknown Signal" and not a null pointer.
TEST(Platform, SignalNamesKeepTheirOwnSpacing) {
    struct Case {
        int signal;
        const char* name;
    };
    const Case cases[] = {
        {2, "Interrupt from keyboard"},
        {7, "Memory Protection Fault"},
        {11, "Memory Protection Fault"},
        {13, "Broken pipe: write to pipe with no readers; see pipe(7)"},
        {16, "Unknown Signal"},
        {25, " File size limit exceeded (4.2BSD); see setrlimit(2)"},
        {27, "Profiling timer expired "},
        {30, "Power failure (System V)"},
        {31, "Unknown Signal"},
        {-1, "Unknown Signal"},
    };
    for (const Case& c : cases) EXPECT_STREQ(platform::signal_name(c.signal), c.name) << c.signal;
}

TEST(Platform, CpuTimeAndPeakMemoryArithmetic) {
    struct rusage usage {};
    usage.ru_utime.tv_sec = 1;
    usage.ru_utime.tv_usec = 900000;
    usage.ru_stime.tv_sec = 0;
    usage.ru_stime.tv_usec = 200000;
    // User and system time are added before the conversion: 1.9 s + 0.2 s = 2.1 s, hence 2100. The
    // microseconds add up to more than a second here, so a lost carry would show.
    EXPECT_EQ(platform::cpu_milliseconds_of(usage), 2100);
    // The argument counts kilobytes, as ru_maxrss does on Linux: 3145728 / 1024 = 3072. The
    // division rounds down, so 1023 gives 0.
    EXPECT_EQ(platform::peak_memory_mb_of(3145728), 3072);
    EXPECT_EQ(platform::peak_memory_mb_of(1023), 0);
    int64_t start = platform::cpu_milliseconds();
    EXPECT_GE(platform::cpu_milliseconds_since(start), 0);
    EXPECT_GT(platform::peak_memory_mb(), 0);
}

TEST(Platform, HomeDirectoryEndsWithASlashUnlessEmpty) {
    struct Case {
        const char* home;
        const char* text;
    };
    // Unset and empty HOME both give an empty text without a slash. A slash is added when it is
    // absent and not doubled when it is there.
    const Case cases[] = {{nullptr, ""}, {"", ""}, {"/srv/user", "/srv/user/"}, {"/srv/user/", "/srv/user/"}};
    char buffer[64];
    for (const Case& c : cases) {
        HomeSetting home(c.home);
        EXPECT_STREQ(platform::home_directory(buffer, sizeof buffer), c.text) << (c.home ? c.home : "unset");
        EXPECT_EQ(platform::home_directory_length(buffer, sizeof buffer), std::strlen(c.text));
    }
}

TEST(Platform, TextsThatDoNotFitTheCallersBufferAreRefused) {
    LogCapture log;
    ErrorFileCapture err;
    HomeSetting home("/srv/a-rather-long-home-folder");
    char buffer[8];
    try {
        platform::home_directory(buffer, sizeof buffer);
        ADD_FAILURE() << "HOME does not fit";
    } catch (const RTException& e) {
        // The needed size counts the added slash and the terminating null: 30 characters of HOME +
        // 1 + 1 = 32, against the 8 bytes of the buffer.
        EXPECT_STREQ(e.message(), "Length Error 32:8 in home_directory");
    }
    // One byte holds just the terminating null, so not even the root folder "/" would fit.
    EXPECT_THROW(platform::current_directory(buffer, 1), RTException);
    EXPECT_THROW(platform::make_home_folder(buffer, sizeof buffer, "Calydor8user"), RTException);
}

TEST(Platform, TheUserFolderIsMadeUnderHomeAndNeverWithoutIt) {
    LogCapture log;
    ErrorFileCapture err;
    std::string root = temp_folder("calydor_home_");
    char buffer[PATH_MAX];
    {
        HomeSetting home(root.c_str());
        std::string expected = root + "/Calydor8user/";
        EXPECT_EQ(platform::make_home_folder(buffer, sizeof buffer, "Calydor8user"), expected);
        EXPECT_TRUE(std::filesystem::is_directory(root + "/Calydor8user"));
        EXPECT_EQ(platform::make_home_folder(buffer, sizeof buffer, "Calydor8user"), expected);   // exists: kept
        // An empty regular file takes the name, so no folder can be made there; a name that exists
        // is accepted if it is a folder, not otherwise.
        std::fclose(std::fopen((root + "/blocked").c_str(), "w"));
        EXPECT_THROW(platform::make_home_folder(buffer, sizeof buffer, "blocked"), RTException);
    }
    {
        HomeSetting home(nullptr);
        // With no HOME, a bare relative name would land in the working directory. The path is
        // noted beforehand to prove that nothing was created there.
        std::string before = std::filesystem::current_path();
        try {
            platform::make_home_folder(buffer, sizeof buffer, "Calydor8user");
            ADD_FAILURE() << "no HOME, no user folder";
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), "Cannot make the user folder Calydor8user: HOME is not set");
        }
        EXPECT_FALSE(std::filesystem::exists(before + "/Calydor8user"));
    }
    std::filesystem::remove_all(root);
}

TEST(Platform, WorkingAndProgramDirectoriesEndWithASlash) {
    char buffer[PATH_MAX];
    std::string cwd = std::filesystem::current_path();
    EXPECT_EQ(platform::current_directory(buffer, sizeof buffer), cwd + "/");
    EXPECT_EQ(platform::current_directory_length(buffer, sizeof buffer), cwd.size() + 1);
    ASSERT_TRUE(platform::executable_directory(buffer, sizeof buffer));
    std::string program = std::filesystem::read_symlink("/proc/self/exe");
    // The expected text keeps everything up to and including the last slash of the program's path,
    // so "/a/b/prog" becomes "/a/b/".
    EXPECT_EQ(buffer, program.substr(0, program.rfind('/') + 1));
    std::string root = temp_folder("calydor_cd_");
    EXPECT_EQ(platform::change_directory(root.c_str()), 0);
    EXPECT_EQ(platform::current_directory(buffer, sizeof buffer), root + "/");
    // The old working directory has to be restored before root is removed; otherwise the process
    // would stand in a deleted folder and later calls to current_path would fail.
    EXPECT_EQ(platform::change_directory(cwd.c_str()), 0);
    EXPECT_NE(platform::change_directory((root + "/missing").c_str()), 0);
    std::filesystem::remove_all(root);
}

TEST(Platform, FileStatusReportsWritableDirectoryAndSize) {
    std::string root = temp_folder("calydor_stat_");
    std::string file = root + "/data.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("12345", f);
    std::fclose(f);
    // Both flags start as the opposite of what is expected for the file, so a call that returned
    // true without filling them in would be noticed.
    bool writable = false, directory = true;
    int64_t size = 0;
    ASSERT_TRUE(platform::file_status(file.c_str(), writable, directory, size));
    EXPECT_TRUE(writable);
    EXPECT_FALSE(directory);
    EXPECT_EQ(size, 5);
    ASSERT_TRUE(platform::file_status(root.c_str(), writable, directory, size));
    EXPECT_TRUE(directory);
    EXPECT_FALSE(platform::file_status((root + "/missing").c_str(), writable, directory, size));
    EXPECT_TRUE(platform::path_is_file(file.c_str()));
    EXPECT_FALSE(platform::path_is_file(root.c_str()));
    EXPECT_FALSE(platform::path_is_file((root + "/missing").c_str()));
    std::filesystem::remove_all(root);
}

// Devices and pipes are files of a kind, but not regular ones; a link is followed.
TEST(Platform, OnlyRegularFilesAreRegular) {
    std::string root = temp_folder("calydor_regular_");
    std::string file = root + "/data.txt";
    std::fclose(std::fopen(file.c_str(), "w"));
    std::string pipe = root + "/pipe";
    // A pipe that nobody has opened is a useful probe: opening it for reading would block, so the
    // status has to come from the path alone.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::string link = root + "/zero";
    std::filesystem::create_symlink("/dev/zero", link);
    std::string to_file = root + "/to_file";
    std::filesystem::create_symlink(file, to_file);
    struct Case { std::string path; bool file; bool regular; };
    // The links tell following apart from not following: to_file leads to a regular file and
    // counts as one, while link leads to a device and does not. A folder and a missing path fail
    // both questions.
    const Case cases[] = {
        {file, true, true}, {to_file, true, true}, {pipe, true, false}, {link, true, false},
        {"/dev/full", true, false}, {root, false, false}, {root + "/missing", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::path_is_file(c.path.c_str()), c.file) << c.path;
        EXPECT_EQ(platform::path_is_regular_file(c.path.c_str()), c.regular) << c.path;
    }
    std::filesystem::remove_all(root);
}

// Standard input is replaced by a pipe for the test, so that the moment a key arrives is under its
// control. The poll may look at the input but must not consume it, or the getchar afterwards would
// not find the 'q'.
TEST(Platform, ConsoleKeyPollSeesAWaitingKeyAndLeavesItForTheReader) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // The duplicate keeps the original input open while descriptor 0 points at the pipe; without
    // it there would be no way back.
    int saved_input = dup(STDIN_FILENO);
    dup2(pipe_ends[0], STDIN_FILENO);
    EXPECT_FALSE(platform::poll_console_key());   // nothing typed: returns at once
    ASSERT_EQ(write(pipe_ends[1], "q", 1), 1);
    EXPECT_TRUE(platform::poll_console_key());
    EXPECT_EQ(std::getchar(), 'q');
    dup2(saved_input, STDIN_FILENO);
    close(saved_input);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    // The stdio flags of stdin outlive the exchange of the descriptor, so an end-of-file or error
    // mark is cleared for later readers.
    std::clearerr(stdin);
}

TEST(Platform, CpuLimitLowersOnlyTheSoftLimit) {
    LogCapture log;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_CPU, &before), 0);
    rlim_t wanted = 1000000;
    // A soft limit may not exceed the hard one, so the wanted value is cut down when the hard
    // limit is lower. It is otherwise large enough for the test process not to reach it.
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < wanted) wanted = before.rlim_max;
    EXPECT_EQ(platform::set_cpu_limit(static_cast<int64_t>(wanted)), 0);
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_CPU, &after), 0);
    EXPECT_EQ(after.rlim_cur, wanted);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
    // An unprivileged process can lower its hard limit but not raise it again, so a call that had
    // lowered both could not be undone here.
    EXPECT_EQ(setrlimit(RLIMIT_CPU, &before), 0);   // still possible: the hard limit was kept
    EXPECT_NE(log.text().find("CPU limit was "), std::string::npos);
}

TEST(Platform, StackLimitIsRaisedOnlyWhenBelowTheWantedSize) {
    constexpr int64_t kWanted = 8388608;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &before), 0);
    {
        LogCapture log;
        rlimit big = before;
        // Makes sure that the starting limit is at least the wanted size. An unlimited stack is
        // left as it is, since it already exceeds any request.
        if (big.rlim_cur != RLIM_INFINITY && big.rlim_cur < static_cast<rlim_t>(kWanted)) big.rlim_cur = kWanted;
        ASSERT_EQ(setrlimit(RLIMIT_STACK, &big), 0);
        platform::set_stack_limit(kWanted);
        rlimit now{};
        getrlimit(RLIMIT_STACK, &now);
        // The limit must stay exactly as it was, even when it lies above the wanted size: the call
        // raises and does not lower. The old size is logged all the same.
        EXPECT_EQ(now.rlim_cur, big.rlim_cur);
        std::string text = log.text();
        EXPECT_NE(text.find("Stack size was "), std::string::npos);
        EXPECT_EQ(text.find("setrlimit"), std::string::npos);
    }
    // Raising the soft limit to the wanted size is possible only if the hard limit allows it, so
    // this half is skipped on systems with a lower one.
    if (before.rlim_max == RLIM_INFINITY || before.rlim_max >= static_cast<rlim_t>(kWanted)) {
        LogCapture log;
        rlimit low = before;
        low.rlim_cur = kWanted / 2;
        ASSERT_EQ(setrlimit(RLIMIT_STACK, &low), 0);
        platform::set_stack_limit(kWanted);
        rlimit now{};
        getrlimit(RLIMIT_STACK, &now);
        EXPECT_EQ(now.rlim_cur, static_cast<rlim_t>(kWanted));
        // The log names the size before the change: 8388608 / 2 = 4194304.
        EXPECT_NE(log.text().find("Stack size was 4194304\n"), std::string::npos);
    }
    setrlimit(RLIMIT_STACK, &before);
}

TEST(Platform, OsVersionTextNamesTheSystem) {
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    std::string text = platform::os_version_text();
    // A search backwards from position 0 can match only at the very start, so a result of 0 means
    // "begins with". Text after the release is left open.
    EXPECT_EQ(text.rfind(std::string(name.sysname) + "(" + name.nodename + ")  " + name.release, 0), 0u) << text;
    EXPECT_EQ(platform::os_version_text(), platform::os_version_text());   // one shared buffer
}

TEST(Platform, GLibMessagesReachTheLogAndEveryThreadsFiles) {
    LogCapture log;
    TempFile err, job;
    ThreadContext* self = find_thread_context(-1);
    FILE* saved_err = self->error_file;
    FILE* saved_job = self->job_log;
    // The streams of the context are swapped by hand and put back before the first check, so a
    // failing check cannot leave the context pointing at the temporary files.
    self->error_file = err.get();
    self->job_log = job.get();
    platform::glogfunc("Gtk", 8, "widget trouble", nullptr);
    self->error_file = saved_err;
    self->job_log = saved_job;
    std::string text = log.text();
    EXPECT_NE(text.find("GLib error widget trouble\n"), std::string::npos);
    EXPECT_NE(text.find("Thread 0 TLS @"), std::string::npos);
    // The files get one line with the thread's number at its end, while the log has the message
    // and the thread on separate terms, with an address after "TLS @".
    EXPECT_EQ(err.text(), "GLib error widget trouble Thread 0\n");
    EXPECT_EQ(job.text(), "GLib error widget trouble Thread 0\n");
}

// Runs each signal through a traced function and checks what the jump leaves behind: the signal
// number as return value, the report and traceback still readable in the trace stack, and the
// depth back at its value before the call. Without that last step each round would leave an entry
// and later tracebacks would name functions long gone.
TEST_F(RecoveryPoint, AFatalSignalReturnsToThePointWithItsReportAndTheStackRestored) {
    struct Case {
        int signal;
        const char* text;
    };
    // The report has wordings of its own: on x86 Linux SIGSTKFLT is 16 and SIGSYS is 31, which
    // signal_name calls "Unknown Signal", while here both read "Illegal Instruction".
    const Case cases[] = {
        {SIGSEGV, "Memory Protection Fault"},
        {SIGBUS, "Memory Protection Fault"},
        {SIGXCPU, "CPU time limit exceeded (4.2BSD); see setrlimit(2)"},
        {SIGXFSZ, " File size limit exceeded (4.2BSD); see setrlimit(2)"},
        {SIGFPE, "Floating Point Error"},
        {SIGABRT, "Abort"},
        {SIGILL, "Illegal Instruction"},
        {SIGSTKFLT, "Illegal Instruction"},
        {SIGSYS, "Illegal Instruction"},
    };
    int before = depth();
    for (const Case& c : cases) {
        int caught = platform::run_with_recovery([&] { traced_signal(c.signal); });
        EXPECT_EQ(caught, c.signal);
        EXPECT_EQ(depth(), before) << c.text;
        // The report starts with a blank of its own, so the text for SIGXFSZ, which has one too,
        // appears after two blanks.
        EXPECT_EQ(std::string(context()->trace->message()),
                  " " + std::string(c.text) + " SIGNAL " + std::to_string(c.signal) + " Thread 0\n");
        EXPECT_NE(std::string(context()->trace->text()).find("-----Called from Tests::traced_signal"),
                  std::string::npos);
        // The point is disarmed once used; a signal after this must not jump into a frame that has
        // already returned.
        EXPECT_FALSE(context()->jump_armed);
    }
}

TEST_F(RecoveryPoint, ABodyThatReturnsOrThrowsPutsTheCallersPointBack) {
    LogCapture log;
    EXPECT_EQ(platform::run_with_recovery([] {}), 0);
    EXPECT_FALSE(context()->jump_armed);
    // An exception passes through to the caller unchanged, but the point must be taken down on the
    // way out, just as after a normal return.
    EXPECT_THROW(platform::run_with_recovery([] { throw RTException("inner", stop_exec); }), RTException);
    EXPECT_FALSE(context()->jump_armed);
    // Nested points: the inner one takes the first signal, the outer one the next.
    int inner = -1;
    int outer = platform::run_with_recovery([&] {
        inner = platform::run_with_recovery([] { std::raise(SIGFPE); });
        // The inner call has come back, and the outer point is in force again. If the inner one
        // had merely disarmed, the SIGSEGV below would end the process.
        EXPECT_TRUE(context()->jump_armed);
        std::raise(SIGSEGV);
    });
    EXPECT_EQ(inner, SIGFPE);
    EXPECT_EQ(outer, SIGSEGV);
}

// A signal is blocked while its handler runs, and a jump out of the handler does not by itself
// lift the block. If the mask were not restored, the second raise would stay pending, the body
// would return and the call would give 0.
TEST_F(RecoveryPoint, TheSameSignalIsCaughtAgainAfterARecovery) {
    for (int signal : {SIGSEGV, SIGFPE}) {
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(platform::run_with_recovery([&] { std::raise(signal); }), signal) << round;
        sigset_t blocked;
        // With a null set, pthread_sigmask changes nothing and just reads the current mask.
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        EXPECT_EQ(sigismember(&blocked, signal), 0) << signal;
    }
}

// signal_error turns the report that recovery left in the thread's trace stack into an exception,
// so it has to be called on the same thread and before another signal overwrites the report. It
// also prints the report to standard output and to the log.
TEST_F(RecoveryPoint, SignalErrorReportsAndCarriesTheReportAndTraceback) {
    LogCapture log;
    testing::internal::CaptureStdout();
    ASSERT_EQ(platform::run_with_recovery([] { traced_signal(SIGSEGV); }), SIGSEGV);
    RTException e = platform::signal_error("Tests::recovery");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(e.message(), " Memory Protection Fault SIGNAL 11 Thread 0\n");
    EXPECT_EQ(e.category(), stop_exec);
    EXPECT_NE(std::string(e.traceback()).find("Tests::traced_signal"), std::string::npos);
    EXPECT_NE(printed.find("Error in Tests::recovery:  Memory Protection Fault SIGNAL 11 Thread 0\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("Error in Tests::recovery:"), std::string::npos);
}

TEST_F(RecoveryPoint, EachThreadJumpsToItsOwnPoint) {
    int on_thread = -1;
    bool main_armed = true;
    std::thread other([&] {
        platform::set_signals();
        on_thread = platform::run_with_recovery([] { std::raise(SIGSEGV); });
    });
    // This may run before, during or after the other thread's recovery; the answer must be false
    // each time, because the main thread has armed nothing.
    main_armed = context()->jump_armed;
    other.join();
    EXPECT_EQ(on_thread, SIGSEGV);
    EXPECT_FALSE(main_armed);
}

TEST_F(RecoveryPoint, TestExceptionRaisesAlwaysFromTwoHundredFiftySixAndNeverAtZero) {
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(platform::run_with_recovery([] { platform::test_exception(0); }), 0);
    int caught = platform::run_with_recovery([] { platform::test_exception(256); });
    std::string printed = testing::internal::GetCapturedStdout();
    // Either of two signals may come at 256, so the test accepts both and fixes just the fact that
    // one is raised.
    EXPECT_TRUE(caught == SIGSEGV || caught == SIGFPE) << caught;
    EXPECT_NE(printed.find("RaiseException "), std::string::npos);
    EXPECT_NE(log.text().find("RaiseException "), std::string::npos);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {
// Being volatile, it must be read at each level, so the compiler cannot work out that the
// recursion has no end and remove it.
volatile int bottom = -1;   // never reached: the dive ends in an overflow

// Each level takes more than 1 KiB of stack. The array is read after the inner call returns, which
// keeps the compiler from turning the recursion into a loop that uses no stack.
int dive(int n) {
    if (n == bottom) return 0;
    volatile char ballast[1024];
    ballast[n % 1024] = static_cast<char>(n);
    return dive(n + 1) + ballast[(n + 3) % 1024];
}
}  // namespace

TEST_F(RecoveryPoint, AStackOverflowIsCaughtOnTheAlternateStack) {
    // On a thread of its own: its stack has a fixed size, the main one may be unlimited.
    int caught = -1;
    std::string message;
    std::thread deep([&] {
        // An alternate signal stack belongs to a single thread, so the call in SetUp, made on the
        // main thread, does not serve this one. With the normal stack used up, a handler would
        // have no room to run on it.
        platform::set_signals();
        caught = platform::run_with_recovery([] { dive(0); });
        // The copy is made on the thread itself, since the lookup with -1 gives the context of
        // whoever asks.
        message = find_thread_context(-1)->trace->message();
    });
    deep.join();
    EXPECT_EQ(caught, SIGSEGV);
    // This thread took no slot in the thread table and is therefore reported as -1, where the main
    // thread reads 0.
    EXPECT_EQ(message, " Memory Protection Fault SIGNAL 11 Thread -1\n");
}
#endif

TEST(RecoveryPointDeathTest, WithoutARecoveryPointTheSignalTakesItsDefaultCourse) {
    // This style runs the test program afresh for the child, instead of going on from a fork in a
    // process that may have had several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no point to jump to, the handler still writes its report to standard error, and the
    // process then dies of SIGSEGV itself, so a parent sees the true cause and not an ordinary
    // exit code.
    EXPECT_EXIT(
        {
            platform::set_signals();
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), " Memory Protection Fault SIGNAL 11 Thread 0");
}
