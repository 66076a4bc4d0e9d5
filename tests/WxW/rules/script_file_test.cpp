/*
 * Checks saving a script to disk, telling UTF-8 text from other bytes, and reducing typed job
 * paths to one form. The save tests work on real files in a temporary folder and look at inode,
 * mode, links and leftovers as well as the text.
 */
#include "WxW/rules/script_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_text.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

struct stat status_of(const std::string& path) {
    struct stat status {};
    // lstat reports on a link itself rather than its target. If it fails, the zeroed struct is
    // returned.
    lstat(path.c_str(), &status);
    return status;
}

TEST(ScriptSave, AReplacedScriptIsANewFileWithTheOldMode) {
    TempFolder folder;
    std::string script = folder.write("plate.pde", "TITLE 'old'\n");
    chmod(script.c_str(), 0640);
    ino_t before = status_of(script).st_ino;
    ASSERT_TRUE(write_script_bytes(script.c_str(), "TITLE 'new'\n"));
    // A new inode number shows that the file was replaced rather than overwritten in place. The
    // old number has to be read before the save.
    EXPECT_NE(status_of(script).st_ino, before);
    EXPECT_EQ(status_of(script).st_mode & 07777, 0640u);
    EXPECT_EQ(test_support::read_file(script), "TITLE 'new'\n");
    // One entry in the folder means no temporary file is left beside the script.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path("")), fs::directory_iterator()), 1);
}

TEST(ScriptSave, ALinkedScriptIsWrittenThroughItsLink) {
    TempFolder folder;
    std::string target = folder.write("real.pde", "old\n");
    std::string link = folder.path("plate.pde");
    fs::create_symlink(target, link);
    ASSERT_TRUE(write_script_bytes(link.c_str(), "new\n"));
    // Replacing the link itself would leave a plain file here and the old text in the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test_support::read_file(target), "new\n");
}

TEST(ScriptSave, AFailedSaveLeavesNoFileBehind) {
    TempFolder folder;
    // A plain file where the script's folder was: nothing can be made beside the
    // script, whoever runs the test.
    std::string blocker = folder.write("jobs", "not a folder");
    std::string script = blocker + "/plate.pde";
    EXPECT_FALSE(write_script_bytes(script.c_str(), "TITLE\n"));
    EXPECT_EQ(test_support::read_file(blocker), "not a folder");
}

TEST(ScriptEncoding, OnlyWellFormedUtf8CountsAsUtf8) {
    struct Case {
        const char* bytes;
        bool utf8;
    };
    // The rejected cases are a lone continuation byte, a cut-off sequence, an overlong form, a
    // surrogate and a code point above U+10FFFF. Empty text counts as UTF-8.
    const Case cases[] = {
        {"plain ascii", true},   {"deg \xC2\xB0", true},      {"deg \xB0", false},       {"\xE2\x82\xAC", true},
        {"\xE2\x82", false},     {"\xC0\xAF", false},         {"\xED\xA0\x80", false},   {"\xF4\x90\x80\x80", false},
        {"\xF0\x9F\x98\x80", true}, {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_utf8(c.bytes), c.utf8) << c.bytes;
}

TEST(JobPath, OneFileIsOnePathHoweverItIsTyped) {
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    std::string here = folder;
    struct Case {
        const char* typed;
        std::string path;
    };
    // Dot parts and doubled slashes are removed, and a relative path is joined to the working
    // directory, so "x/../plate.pde" and "plate.pde" give the same result.
    const Case cases[] = {
        {"/a/b/case.pde", "/a/b/case.pde"},
        {"/a/x/../b/./case.pde", "/a/b/case.pde"},
        {"/a//b/case.pde", "/a/b/case.pde"},
        {"x/../plate.pde", here + "/plate.pde"},
        {"plate.pde", here + "/plate.pde"},
    };
    for (const Case& c : cases) EXPECT_STREQ(normal_job_path(c.typed).c_str(), c.path.c_str()) << c.typed;
}

}  // namespace
