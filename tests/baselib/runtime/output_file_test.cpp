/*
 * An OutputFile is written under a temporary name beside its target and takes the real name only
 * at commit, so an earlier file survives until the new one is complete. The tests follow that path
 * from create through writing to commit, then break it at different points: a file never
 * committed, a path that cannot be created, a full device and a reported write error. Links,
 * devices and appends have rules of their own.
 */
#include "baselib/runtime/output_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;
namespace fs = std::filesystem;

// Success here means only that the stream took the text. It may still sit in the buffer, so a full
// device can go unnoticed until commit.
bool written(OutputFile& file, const char* text) {
    return std::fputs(text, file.stream()) >= 0;
}

TEST(OutputFile, TheFileTakesItsNameOnlyWhenCommitted) {
    TempFolder folder;
    const std::string path = folder.write("page.eps", "earlier");
    OutputFile file(path);
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(written(file, "new"));
    // Without the flush the text could still be in the stream's buffer, and reading the temporary
    // file would not show it.
    std::fflush(file.stream());
    EXPECT_EQ(read_file(path), "earlier");
    EXPECT_EQ(read_file(path + ".tmp"), "new");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(read_file(path), "new");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(OutputFile, AFileLeftUncommittedIsRemovedAndTheEarlierOneStays) {
    TempFolder folder;
    const std::string path = folder.write("table.tbl", "earlier");
    {
        // The inner block ends the object's life before the checks, since it is the destructor
        // that removes the temporary file.
        OutputFile file(path);
        ASSERT_TRUE(file.create());
        ASSERT_TRUE(written(file, "cut short"));
    }
    EXPECT_EQ(read_file(path), "earlier");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// Each way a file cannot be made or written: the reason is the system's, the earlier
// file stays and no temporary is left.
TEST(OutputFile, AFailureKeepsTheSystemsReason) {
    TempFolder folder;
    fs::create_directory(folder.path("folder.vtk"));
    // /dev/full accepts being opened but fails writes with ENOSPC, so this case passes create and
    // fails at commit, while the other two fail in create.
    fs::create_symlink("/dev/full", folder.path("full.p01"));
    struct Case {
        std::string path;
        bool created;
        const char* reason;
    } cases[] = {
        {folder.path("folder.vtk"), false, "Is a directory"},
        {folder.path("missing/x.vtk"), false, "No such file or directory"},
        {folder.path("full.p01"), true, "No space left on device"},
    };
    for (const Case& c : cases) {
        OutputFile file(c.path);
        const bool created = file.create();
        EXPECT_EQ(created, c.created) << c.path;
        if (created) {
            written(file, "text");
            EXPECT_FALSE(file.commit()) << c.path;
        }
        EXPECT_EQ(file.reason(), c.reason) << c.path;
        EXPECT_EQ(file.failure_text("Can't write"), "Can't write " + c.path + ": " + c.reason);
        EXPECT_FALSE(fs::exists(c.path + ".tmp")) << c.path;
    }
    EXPECT_TRUE(fs::is_directory(folder.path("folder.vtk")));
    EXPECT_TRUE(fs::is_symlink(folder.path("full.p01")));
}

TEST(OutputFile, AMissedWriteRefusesTheName) {
    TempFolder folder;
    const std::string path = folder.write("plot.pg8", "earlier");
    OutputFile file(path);
    ASSERT_TRUE(file.create());
    // Stands for a write that failed elsewhere: the disk has room, yet commit must refuse because
    // of the noted error and keep its reason.
    file.note_failure(ENOSPC);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.reason(), "No space left on device");
    EXPECT_EQ(read_file(path), "earlier");
    try {
        file.raise("Can't write");
        // Reached only if raise comes back; it must throw, and its message has the same form as
        // failure_text.
        FAIL() << "raise returned";
    } catch (const RTException& e) {
        EXPECT_EQ(e.category(), stop_exec);
        EXPECT_STREQ(e.message(), ("Can't write " + path + ": No space left on device").c_str());
    }
}

TEST(OutputFile, AnAppendStartsFromTheFileAndKeepsItsPermissions) {
    TempFolder folder;
    const std::string path = folder.write("merged.p01", "first\n");
    ::chmod(path.c_str(), 0600);
    OutputFile file(path);
    // With true, the temporary file begins with the target's present content, so the new text
    // follows it. The replacement also has to keep the 0600 mode set above instead of the default
    // for new files.
    ASSERT_TRUE(file.create(true));
    written(file, "second\n");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read_file(path), "first\nsecond\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A link names the file replaced, and stays a link; a device is written in place.
TEST(OutputFile, ALinkIsFollowedAndADeviceWrittenInPlace) {
    TempFolder folder;
    const std::string target = folder.write("real.xfr", "earlier");
    fs::create_symlink(target, folder.path("link.xfr"));
    // Renaming onto the link's own path would replace the link with a regular file, so the target
    // has to be resolved first.
    OutputFile linked(folder.path("link.xfr"));
    ASSERT_TRUE(linked.create());
    written(linked, "new");
    ASSERT_TRUE(linked.commit());
    EXPECT_TRUE(fs::is_symlink(folder.path("link.xfr")));
    EXPECT_EQ(read_file(target), "new");

    OutputFile device("/dev/null");
    ASSERT_TRUE(device.create());
    written(device, "nothing");
    EXPECT_TRUE(device.commit());
    // Had commit renamed a temporary file over the device, this path would no longer be a
    // character device.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(OutputFile, RemoveTemporariesTakesEveryFileStillBeingWritten) {
    TempFolder folder;
    OutputFile first(folder.path("a.vtk")), second(folder.path("b.vtk"));
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(second.create());
    // The call is static and receives no objects, so the class itself must keep track of the files
    // being written. Neither file was committed, so no final name may appear either.
    OutputFile::remove_temporaries();
    EXPECT_FALSE(fs::exists(folder.path("a.vtk.tmp")));
    EXPECT_FALSE(fs::exists(folder.path("b.vtk.tmp")));
    EXPECT_FALSE(fs::exists(folder.path("a.vtk")));
}

}  // namespace
