/*
 * Checks how durations are written and how log lines are stamped, sent and kept whole when several
 * threads write. The tests share one process-wide log stream and one time origin, so a test that
 * moves either puts it back before it ends.
 */
#include "baselib/runtime/process_log.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "baselib/runtime/run_clock.h"
#include "support/capture.h"

using test_support::LogCapture;

// Hours appear from 3600000 ms on, and the minutes then get two digits: 3725004 = 1 h + 2 min + 5
// s + 4 ms gives "1:02:05.004". The sign of a negative duration stands before the whole text.
TEST(RunClock, FormatsDurations) {
    struct Case { int64_t ms; const char* text; };
    const Case cases[] = {
        {0, "0:00.000"},
        {59999, "0:59.999"},
        {125250, "2:05.250"},
        {3599999, "59:59.999"},
        {3600000, "1:00:00.000"},
        {3725004, "1:02:05.004"},
        {100LL * 3600000 + 1, "100:00:00.001"},
        {-1500, "-0:01.500"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_ms(c.ms), c.text) << c.ms;
}

TEST(RunClock, IsMonotonic) {
    int64_t a = clock_ms();
    int64_t b = clock_ms();
    // Equality is allowed, since both readings may fall in the same millisecond.
    EXPECT_LE(a, b);
}

TEST(ProcessLog, LinesCarryThreadIndexAndElapsedTime) {
    LogCapture log;
    int64_t saved = log_origin();
    // Moving the origin into the past makes the elapsed time known without waiting.
    set_log_origin(clock_ms() - 3725004);
    EXPECT_EQ(log_message("first %d\n", 1), 0);
    log_message_thread(7, "second\n");
    log_message_noflush("third\n");
    set_log_origin(saved);
    std::istringstream lines(log.text());
    std::string line;
    std::vector<std::string> seen;
    while (std::getline(lines, line)) seen.push_back(line);
    ASSERT_EQ(seen.size(), 3u);
    const std::regex stamp(R"(^\[T \d+\] \d+:\d\d(:\d\d)?\.\d\d\d .*)");
    for (const auto& l : seen) EXPECT_TRUE(std::regex_match(l, stamp)) << l;
    // The milliseconds are left out of the comparison, because some time passes between setting
    // the origin and writing the line.
    EXPECT_EQ(seen[0].rfind("[T 0] 1:02:05.", 0), 0u) << seen[0];
    EXPECT_EQ(seen[0].substr(seen[0].size() - 7), "first 1");
    EXPECT_EQ(seen[1].rfind("[T 7] ", 0), 0u);
}

TEST(ProcessLog, NoStreamMeansNoOutput) {
    FILE* saved = log_stream();
    // A null stream turns logging off; the calls must still return normally, with 0.
    set_log_file(nullptr, false);
    EXPECT_EQ(log_message("lost\n"), 0);
    log_message_thread(3, "lost\n");
    set_log_file(saved, false);
}

TEST(ProcessLog, LinesOfConcurrentThreadsStayWhole) {
    LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) log_message_thread(t, "%s\n", std::string(100, char('a' + t)).c_str());
        });
    for (auto& t : threads) t.join();
    std::istringstream lines(log.text());
    std::string line;
    int count = 0;
    // A line passes only if its 100 letters are all the same, so text from two threads mixed in
    // one line fails. The time has no hours part, so the log's origin must lie less than an hour
    // back.
    const std::regex whole(R"(^\[T (\d)\] \d+:\d\d\.\d\d\d (a{100}|b{100}|c{100}|d{100})$)");
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
    }
    EXPECT_EQ(count, 800);
}

TEST(ProcessLog, OpenLogFileFallsBackToStandardOutput) {
    EXPECT_EQ(open_log_file("/nonexistent-folder/x/debug.txt"), stdout);
    close_log_file(stdout);   // flushed, not closed
    close_log_file(nullptr);
    EXPECT_NE(std::fprintf(stdout, "%s", ""), -1);
}
