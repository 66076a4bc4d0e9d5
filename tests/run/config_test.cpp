/*
 * Checks how a Config becomes the text of the preference file and how that text is read back. A
 * test gets an empty temporary folder as the global user folder, fills a Config in memory, calls
 * write_config or read_config, and then compares the file, the fields, the printed warnings or the
 * log. Expected texts are mostly made from one constant default text with single lines swapped, so
 * a changed default or chapter order shows up in many tests at once. The last two tests write from
 * other threads to see that files and fonts stay whole. The user folder and the no-preferences
 * flag are process-wide, so the fixture puts them back after each test.
 */
#include "run/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "run/global_data.h"
#include "support/capture.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace {

using test_support::read_file;
using test_support::write_file;

// What an untouched Config writes. Optional chapters such as [ATAN2], [EDITFONT] and [DIR] are
// absent until they are set. The 200 200 of WINDOW are minimum values applied on writing:
// set_defaults itself leaves window[2] at 0.
constexpr const char* kDefaultText =
    "[CONSOLIDATE_OUTPUT] 1\n"
    "[THREADS] 4\n"
    "[DEFAULTORDER] 3\n"
    "[REMEMBERWINDOW] 1\n"
    "[WINDOW] 0 0 200 200\n"
    "[AUTOLOADMESH] 1\n"
    "[AUTOTRANSFER] 1\n"
    "[AUTOBACKUP] 1\n"
    "[RECENTFILES] 20\n";

// The preferences of a test live in a fresh user folder.
class ConfigFile : public testing::Test {
protected:
    // The old values are saved before they are replaced, so that TearDown can restore them.
    // no_preferences has to be off here, because with it on write_config leaves the file alone and
    // the comparisons would find nothing.
    void SetUp() override {
        saved_folder_ = global_data().user_folder;
        saved_no_preferences_ = global_data().no_preferences;
        global_data().user_folder = folder_.path("").c_str();
        global_data().no_preferences = false;
    }
    void TearDown() override {
        global_data().user_folder = saved_folder_;
        global_data().no_preferences = saved_no_preferences_;
    }
    std::string path() const { return folder_.path(Config::kFileName); }
    // Returns what is on disk after a real write_config, so the file handling is tested along with
    // the text. text_of renders a Config without touching the preference file.
    std::string written(Config& config) {
        config.write_config();
        return read_file(path());
    }

    // Belongs to the fixture object, which GoogleTest builds anew for each test, so no preference
    // file is carried from one test to the next.
    test_support::TempFolder folder_;
    test_support::LogCapture log_;

private:
    BString saved_folder_;
    bool saved_no_preferences_ = false;
};

TEST_F(ConfigFile, DefaultsAreWrittenInTheirOrder) {
    Config config;
    EXPECT_EQ(written(config), kDefaultText);
}

// Turns on each optional chapter and moves the other values off their defaults, so that one
// comparison fixes both the order of the chapters and the format of their values.
TEST_F(ConfigFile, EveryChapterInItsOrder) {
    Config config;
    config.atan2_warned = true;
    config.transfermeshtime_warned = true;
    config.consolidate_output = false;
    config.custom_font = true;
    config.font_size = 12;
    config.font_weight = 700;
    config.font_italic = 1;
    config.font_face = "DejaVu Sans Mono";
    config.custom_colours = true;
    const uint8_t colours[Config::kEditorColours][3] = {
        {0, 0, 0}, {0, 0, 255}, {0, 128, 0}, {128, 128, 128}, {255, 255, 0}};
    for (int i = 0; i < Config::kEditorColours; ++i)
        for (int j = 0; j < 3; ++j) config.editor_colours[i][j] = colours[i][j];
    config.threads = 8;
    config.default_order = 2;
    config.remember_window = false;
    // The fields are set directly instead of through set_window, so -5 and 100 reach the writer as
    // they are. The file must still read 10 0 200 640: the minimum is applied on writing too.
    config.window[0] = 10;
    config.window[1] = -5;
    config.window[2] = 100;
    config.window[3] = 640;
    config.last_folder = "/data/run";
    config.autoload_mesh = false;
    config.autotransfer = false;
    config.autobackup = false;
    // Names are written oldest first, so a.pde stands before b.pde. The 20 after [RECENTFILES] is
    // not the number of names that follow: it is the same with none and with two.
    config.recent_files->push("/data/a.pde", true);
    config.recent_files->push("/data/b.pde", true);
    EXPECT_EQ(written(config),
              "[ATAN2]\n"
              "[TRANSFERMESHTIME]\n"
              "[CONSOLIDATE_OUTPUT] 0\n"
              "[EDITFONT] 12 700 1 \"DejaVu Sans Mono\"\n"
              "[EDITCOLORS]\n"
              "  0 0 0\n"
              "  0 0 255\n"
              "  0 128 0\n"
              "  128 128 128\n"
              "  255 255 0\n"
              "[THREADS] 8\n"
              "[DEFAULTORDER] 2\n"
              "[REMEMBERWINDOW] 0\n"
              "[WINDOW] 10 0 200 640\n"
              "[DIR] \"/data/run\"\n"
              "[AUTOLOADMESH] 0\n"
              "[AUTOTRANSFER] 0\n"
              "[AUTOBACKUP] 0\n"
              "[RECENTFILES] 20\n"
              "\"/data/a.pde\"\n"
              "\"/data/b.pde\"\n");
}

// The file's texts have no escapes: a name with a double quote goes in apostrophes; a
// name that no quote can hold is left out instead of spoiling the whole file.
TEST_F(ConfigFile, NamesWithQuotesStayReadable) {
    Config config;
    config.last_folder = "/data/\"quoted\"";
    // One name for each way of quoting: an apostrophe fits in double quotes, a double quote fits
    // in apostrophes, a name with both fits in neither, and a line break rules a name out whatever
    // the quotes.
    for (const char* name : {"/a/it's.pde", "/a/say \"hi\".pde", "/a/both'\".pde", "/a/line\nbreak.pde"})
        config.recent_files->push(name, true);
    std::string text = written(config);
    EXPECT_NE(text.find("[DIR] '/data/\"quoted\"'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[RECENTFILES] 20\n\"/a/it's.pde\"\n'/a/say \"hi\".pde'\n"), std::string::npos) << text;
    // The two names that cannot be written are dropped one by one, with a note in the log, while
    // the names pushed before them are still in the file.
    EXPECT_EQ(text.find("both"), std::string::npos) << text;
    EXPECT_EQ(text.find("break"), std::string::npos) << text;
    EXPECT_NE(log_.text().find("left out of the file"), std::string::npos);
}

TEST_F(ConfigFile, WindowValuesAreRaisedToTheirMinimum) {
    Config config;
    // The minimum is 0 for the first two values and 200 for the last two. set_window raises the
    // stored fields at once, before anything is written.
    config.set_window(10, -5, 100, 100);
    EXPECT_EQ(config.window[0], 10);
    EXPECT_EQ(config.window[1], 0);
    EXPECT_EQ(config.window[2], 200);
    EXPECT_EQ(config.window[3], 200);
}

TEST_F(ConfigFile, RewriteReplacesTheWholeFileAndKeepsItsMode) {
    // The old content is longer than the default text, so a write that started at the beginning
    // without cutting the file would leave a tail of x.
    write_file(path(), std::string(5000, 'x'));
    // A mode that differs from the usual one for new files, so that a replacement file which did
    // not take over the old mode would be noticed.
    chmod(path().c_str(), 0600);
    Config config;
    EXPECT_EQ(written(config), kDefaultText);
    struct stat status {};
    ASSERT_EQ(stat(path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    int entries = 0;
    // The preference file must be alone in the folder afterwards: a temporary file left behind by
    // the write would be a second entry.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path(""))) {
        EXPECT_EQ(entry.path().filename().string(), Config::kFileName);
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(ConfigFile, UnwritableFolderIsReported) {
    // The parent folder does not exist, so the file cannot be created. The failure comes out as a
    // printed warning with the full path, and the folder is not made on the way.
    global_data().user_folder = folder_.path("missing/").c_str();
    Config config;
    testing::internal::CaptureStdout();
    config.write_config();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Warning: Create failed: " + folder_.path("missing/calydor8.ini") + "\n\n");
    EXPECT_FALSE(std::filesystem::exists(folder_.path("missing")));
}

TEST_F(ConfigFile, NoPreferencesSwitchTouchesNoFile) {
    global_data().no_preferences = true;
    write_file(path(), "[THREADS] 9\n");
    Config config;
    // 7 is neither the default 4 nor the 9 in the file, so a reset, a read and a write would each
    // be seen. With the switch on, read_config does not even go back to the defaults, as it does
    // for a missing file.
    config.threads = 7;
    config.read_config();
    config.write_config();
    EXPECT_EQ(config.threads, 7);
    EXPECT_EQ(read_file(path()), "[THREADS] 9\n");
}

TEST_F(ConfigFile, DefaultsKeepTheTextsAndEmptyTheRecentFiles) {
    Config config;
    config.threads = 9;
    config.custom_font = true;
    config.window[2] = 900;
    config.last_folder = "/data";
    config.font_face = "Mono";
    config.recent_files->push("/data/a.pde", true);
    // Numbers and switches go back to their defaults and the recent files are emptied, but the
    // last folder and the font face keep their texts, the face even though the custom font is
    // turned off.
    config.set_defaults();
    EXPECT_EQ(config.threads, 4);
    EXPECT_FALSE(config.custom_font);
    // 0 in memory, although the file will say 200; the minimum comes in when the text is written.
    EXPECT_EQ(config.window[2], 0);
    EXPECT_STREQ(config.last_folder.c_str(), "/data");
    EXPECT_STREQ(config.font_face.c_str(), "Mono");
    EXPECT_EQ(config.recent_files->length(), 0);
}

// The default file with some of its lines replaced, and lines added before the
// RECENTFILES chapter or after it.
std::string defaults_with(std::initializer_list<std::pair<const char*, const char*>> replaced,
                          const std::string& before = "", const std::string& after = "") {
    std::string text = kDefaultText;
    // Swaps the first match of each pair, in the order given. The old text must occur: otherwise
    // find gives npos and replace throws. To add a chapter, its neighbour's heading is replaced by
    // the new lines plus that heading, as "[THREADS]" is to put [EDITFONT] ahead of it.
    for (const auto& [from, to] : replaced) text.replace(text.find(from), std::string(from).size(), to);
    // Goes to the very start of the text, which is where [ATAN2] and [TRANSFERMESHTIME] belong.
    text.insert(0, before);
    return text + after;
}

// Renders the Config through write_text into a file of its own, so that the preference file can
// still be compared with what the test put there.
std::string text_of(const Config& config) {
    test_support::TempFile file;
    config.write_text(file.get());
    return file.text();
}

TEST_F(ConfigFile, ReadsEveryChapterAsWritten) {
    struct Case {
        const char* file;
        std::string read_back;
    };
    // The file to read, then the text the resulting Config renders. Chapter names match in either
    // case, and chapters may share a line. 3.9 threads become 3, and 0 or 99 are brought to 1 or
    // 24. Window values -10 -20 300 -400 become 0 0 300 200. A font of size 0 is ignored, as are
    // [Foo] and [COLORS] with their values, while reading goes on behind them. A switch counts as
    // on when it is not 0, so [AUTOTRANSFER] 5 is written back as 1.
    const Case cases[] = {
        {"[window] 10 -5 100 100\n", defaults_with({{"[WINDOW] 0 0 200 200", "[WINDOW] 10 0 200 200"}})},
        {"[WINDOW] -10 -20 300 -400", defaults_with({{"[WINDOW] 0 0 200 200", "[WINDOW] 0 0 300 200"}})},
        {"[THREADS] 3.9", defaults_with({{"[THREADS] 4", "[THREADS] 3"}})},
        // A run has at least one worker and at most the thread limit.
        {"[THREADS] 0", defaults_with({{"[THREADS] 4", "[THREADS] 1"}})},
        {"[THREADS] -2", defaults_with({{"[THREADS] 4", "[THREADS] 1"}})},
        {"[THREADS] 99", defaults_with({{"[THREADS] 4", "[THREADS] 24"}})},
        {"[tHrEaDs] 6 [Defaultorder] 2", defaults_with({{"[THREADS] 4", "[THREADS] 6"}, {"[DEFAULTORDER] 3", "[DEFAULTORDER] 2"}})},
        {"[EDITFONT] 0 1 0 \"Mono\"", kDefaultText},
        {"[EDITFONT] 11 2 1 'Mono Bold'", defaults_with({{"[THREADS]", "[EDITFONT] 11 2 1 \"Mono Bold\"\n[THREADS]"}})},
        {"[EDITCOLORS] 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
         defaults_with({{"[THREADS]", "[EDITCOLORS]\n  1 2 3\n  4 5 6\n  7 8 9\n  10 11 12\n  13 14 15\n[THREADS]"}})},
        {"[RECENTFILES] 20 \"/a.pde\" \"/b.pde\" '/c.pde'", defaults_with({}, "", "\"/a.pde\"\n\"/b.pde\"\n\"/c.pde\"\n")},
        {"[Foo] 1 -2 \"x\" 3 [THREADS] 5", defaults_with({{"[THREADS] 4", "[THREADS] 5"}})},
        {"[COLORS] 3 1 2 3 4 5 6", kDefaultText},
        {"[ATAN2]\n[TRANSFERMESHTIME]\n", defaults_with({}, "[ATAN2]\n[TRANSFERMESHTIME]\n")},
        {"[CONSOLIDATE_OUTPUT] 0 [AUTOLOADMESH] 0 [AUTOTRANSFER] 5 [AUTOBACKUP] 0 [REMEMBERWINDOW] 0 [DIR] \"/data\"",
         defaults_with({{"[CONSOLIDATE_OUTPUT] 1", "[CONSOLIDATE_OUTPUT] 0"},
                        {"[REMEMBERWINDOW] 1", "[REMEMBERWINDOW] 0"},
                        {"[AUTOLOADMESH] 1", "[DIR] \"/data\"\n[AUTOLOADMESH] 0"},
                        {"[AUTOBACKUP] 1", "[AUTOBACKUP] 0"}})},
    };
    for (const auto& c : cases) {
        write_file(path(), c.file);
        // A new Config for each case, so that nothing read from an earlier file can appear in this
        // one.
        Config config;
        testing::internal::CaptureStdout();
        config.read_config();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.file;
        EXPECT_EQ(text_of(config), c.read_back) << c.file;
        EXPECT_EQ(read_file(path()), c.file) << "a sound file is not rewritten: " << c.file;
    }
}

TEST_F(ConfigFile, RecentFilesComeBackMostRecentFirst) {
    write_file(path(), "[RECENTFILES] 20 \"/a.pde\" \"/b.pde\" \"/c.pde\"");
    Config config;
    config.read_config();
    ASSERT_EQ(config.recent_files->length(), 3);
    // Positions count from 1, the most recent first, while the file lists the oldest first.
    // Reading a, b, c therefore puts c at 1 and a at 3, and writing the list again gives the same
    // file.
    EXPECT_STREQ(config.recent_files->at(1).c_str(), "/c.pde");
    EXPECT_STREQ(config.recent_files->at(3).c_str(), "/a.pde");
}

// A corrupt file is reported and rewritten from what was read before the fault.
TEST_F(ConfigFile, CorruptFileIsDiscardedAndRewritten) {
    struct Case {
        const char* file;
        const char* code;
        std::string rewritten;
    };
    // The code is the hexadecimal value of the offending character where one is named: 3d for =
    // and 2f for /. The other cases give ffff: a text that ends too early, a word without
    // brackets, a stray bracket. Chapters completed before the fault are kept, so THREADS stays 6,
    // but the three values of the unfinished WINDOW are not.
    const Case cases[] = {
        {"", "ffff", kDefaultText},
        {"[THREADS]\n", "ffff", kDefaultText},
        {"[THREADS] = 5\n", "3d", kDefaultText},
        {"[THREADS] 6\n[DEFAULTORDER] =\n", "3d", defaults_with({{"[THREADS] 4", "[THREADS] 6"}})},
        {"[THREADS] 6 [WINDOW] 1 2 3\n", "ffff", defaults_with({{"[THREADS] 4", "[THREADS] 6"}})},
        {"THREADS 6\n", "ffff", kDefaultText},
        {"[THREADS] 6 ]", "ffff", defaults_with({{"[THREADS] 4", "[THREADS] 6"}})},
        {"[DIR] \"/a\" /b", "2f", defaults_with({{"[AUTOLOADMESH]", "[DIR] \"/a\"\n[AUTOLOADMESH]"}})},
    };
    for (const auto& c : cases) {
        write_file(path(), c.file);
        Config config;
        test_support::ErrorFileCapture error_file;
        testing::internal::CaptureStdout();
        config.read_config();
        std::string printed = testing::internal::GetCapturedStdout();
        // One message goes three ways: to the output behind "Warning: Error: ", to the log and to
        // the error file.
        std::string message = "Preference File \"" + path() + "\" is Corrupt (err=" + c.code + ").\nIt will be discarded.";
        EXPECT_EQ(printed, "Warning: Error: " + message + "\n") << c.file;
        EXPECT_NE(log_.text().find(message + "\n"), std::string::npos) << c.file;
        EXPECT_EQ(error_file.text(), message + "\n") << c.file;
        EXPECT_EQ(read_file(path()), c.rewritten) << c.file;
    }
}

TEST_F(ConfigFile, MissingFileKeepsTheDefaultsAndWritesNothing) {
    Config config;
    // Set away from the default to show that read_config resets the Config before it finds that
    // there is no file. The absence is noted in the log, and unlike a corrupt file it leads to no
    // rewrite.
    config.threads = 9;
    config.read_config();
    EXPECT_EQ(config.threads, 4);
    EXPECT_NE(log_.text().find("Can't Open " + path() + "\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(ConfigFile, NamesWithQuotesSurviveARoundTrip) {
    Config written_config;
    written_config.last_folder = "/data/\"quoted\"";
    written_config.custom_font = true;
    written_config.font_size = 9;
    written_config.font_face = "Bob's Mono";
    // Pushed in this order, the second name is the more recent, so it must be at 1 after the write
    // and the read.
    for (const char* name : {"/a/it's.pde", "/a/say \"hi\".pde"}) written_config.recent_files->push(name, true);
    written_config.write_config();
    Config config;
    config.read_config();
    EXPECT_STREQ(config.last_folder.c_str(), "/data/\"quoted\"");
    EXPECT_STREQ(config.font_face.c_str(), "Bob's Mono");
    ASSERT_EQ(config.recent_files->length(), 2);
    EXPECT_STREQ(config.recent_files->at(1).c_str(), "/a/say \"hi\".pde");
    EXPECT_STREQ(config.recent_files->at(2).c_str(), "/a/it's.pde");
}

// Two programs writing at once (each with its own preferences) while a third reads:
// every read finds one whole file or the other, never a mixture or a truncated one.
TEST_F(ConfigFile, ConcurrentWritersNeverLeaveAPartialFile) {
    Config first;
    Config second;
    first.threads = 5;
    second.threads = 7;
    // Full lists make long files, which gives a partial write more chance to be seen. The names of
    // the second list all begin with /other, so a mixture equals neither text.
    for (int i = 0; i < Config::kRecentFiles; ++i) {
        std::string name = "/data/project/run" + std::to_string(i) + "/descriptor.pde";
        first.recent_files->push(name.c_str(), true);
        second.recent_files->push(("/other" + name).c_str(), true);
    }
    // Both texts are taken before the threads start. This also puts a whole file in place, so the
    // first read of the loop already has something valid to find.
    std::string first_text = written(first);
    std::string second_text = written(second);
    std::atomic<int> writers{2};
    auto writer = [&writers](Config* config) {
        for (int i = 0; i < 150; ++i) config->write_config();
        // Counted down after the last write, so the loop below keeps reading for as long as either
        // writer is busy.
        --writers;
    };
    std::thread a(writer, &first);
    std::thread b(writer, &second);
    int bad = 0;
    int reads = 0;
    while (writers.load() > 0) {
        std::string text = read_file(path());
        if (text != first_text && text != second_text) ++bad;
        ++reads;
    }
    a.join();
    b.join();
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
}

}  // namespace

// The main thread takes new editor fonts while a job thread writes the file: every file
// holds one font whole, never the face of one with the size of the other.
TEST_F(ConfigFile, AFontTakenWhileTheFileIsWrittenIsWrittenWhole) {
    // One short face and one much longer, so that the two differ in storage as well as in text.
    const BString faces[2] = {"Mono", "A Much Longer Font Face Name That Needs Its Own Storage"};
    const int sizes[2] = {9, 17};
    const std::string lines[2] = {"[EDITFONT] 9 400 0 \"Mono\"\n",
                                  "[EDITFONT] 17 700 1 \"A Much Longer Font Face Name That Needs Its Own Storage\"\n"};
    Config config;
    config.custom_font = true;
    // Set before the job starts, so that even its first file holds one of the two expected lines.
    config.set_font(faces[0], sizes[0], 400, 0);
    std::atomic<bool> writing{true};
    int torn = 0;
    int files = 0;
    // The job works on this function's locals by reference and is joined before they go. torn and
    // files need no atomics: the job alone changes them, and they are read after the join.
    std::thread job([&] {
        for (int i = 0; i < 300; ++i) {
            std::string text = written(config);
            if (text.find(lines[0]) == std::string::npos && text.find(lines[1]) == std::string::npos) ++torn;
            ++files;
        }
        writing = false;
    });
    // Even turns give Mono, 9, 400, 0 and odd turns the long face, 17, 700, 1, which are exactly
    // the two expected lines. The loop ends when the job clears the writing flag.
    for (int i = 0; writing.load(); ++i) config.set_font(faces[i % 2], sizes[i % 2], 400 + 300 * (i % 2), i % 2);
    job.join();
    EXPECT_EQ(torn, 0) << "of " << files << " files";
}
