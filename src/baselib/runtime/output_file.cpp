/*
 * Writes a file under a temporary name and renames it over the target at commit. create picks the
 * target and opens the descriptor, the caller writes through stream() or descriptor(), and commit
 * closes, checks and renames; discard undoes an unfinished attempt and also serves the destructor.
 * Errors met on the way are kept in the object, so that the first one decides the outcome of
 * commit. A registry shared by all threads and guarded by one mutex lists the temporaries for
 * removal at a sudden end.
 */
#include "baselib/runtime/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>

#include "baselib/runtime/platform.h"
#include "baselib/runtime/rt_exception.h"

namespace {

constexpr const char* kTemporarySuffix = ".tmp";
constexpr size_t kCopyBlock = 65536;

// The temporaries being written, so that a program made to end at once can remove them.
std::mutex& registry_lock() {
    static std::mutex lock;
    return lock;
}
std::multiset<std::string>& registry() {
    static std::multiset<std::string> names;
    return names;
}
void register_temporary(const std::string& name) {
    std::lock_guard<std::mutex> hold(registry_lock());
    registry().insert(name);
}
void unregister_temporary(const std::string& name) {
    std::lock_guard<std::mutex> hold(registry_lock());
    auto at = registry().find(name);
    // Erasing through the iterator drops a single entry; erasing by name would drop equal names
    // registered by other objects as well.
    if (at != registry().end()) registry().erase(at);
}

// Writes every byte, going on after partial writes; the error, or 0.
int write_all(int descriptor, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = ::write(descriptor, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes is reported as a full disk, since retrying it could loop forever.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

OutputFile::OutputFile(std::string path, unsigned mode) : path_(std::move(path)), mode_(mode) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(int error_number) {
    reason_ = platform::system_error_text(error_number);
    // Set last, because building the text may change errno. The constant false lets callers return
    // fail(...) directly.
    errno = error_number;
    return false;
}

bool OutputFile::create(bool append) {
    // Reusing the object drops an unfinished temporary and leaves temporary_ empty, so a file
    // written in place is never unlinked by discard.
    discard();
    reason_.clear();
    failure_ = 0;
    append_ = append;
    in_place_ = false;
    target_ = path_;
    struct stat status {};
    const bool exists = ::stat(path_.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) return fail(EISDIR);
    in_place_ = exists && !S_ISREG(status.st_mode);
    if (in_place_) {
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC));
        return descriptor_ >= 0 || fail(errno);
    }
    if (exists) {
        // Renaming onto the resolved name replaces the linked file and keeps the link. The
        // temporary then lies in that file's own folder, as rename cannot cross file systems.
        char resolved[PATH_MAX];
        if (::realpath(path_.c_str(), resolved)) target_ = resolved;
    }
    temporary_ = target_ + kTemporarySuffix;
    // Registered before the file exists, so that remove_temporaries cannot miss it; a failed open
    // takes the entry back.
    register_temporary(temporary_);
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode_);
    if (descriptor_ < 0) {
        int error = errno;
        unregister_temporary(temporary_);
        temporary_.clear();
        return fail(error);
    }
    // The file keeps the permissions it had.
    if (exists) ::fchmod(descriptor_, status.st_mode & 07777);
    if (append && exists && !copy_existing()) {
        // Saved because the close and unlink in discard may overwrite errno.
        int error = errno;
        discard();
        return fail(error);
    }
    return true;
}

bool OutputFile::copy_existing() {
    int source = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    char block[kCopyBlock];
    int error = 0;
    for (;;) {
        ssize_t n = ::read(source, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        // The copy leaves the descriptor's offset at the end, so the caller's writes follow the
        // old contents.
        error = write_all(descriptor_, block, static_cast<size_t>(n));
        if (error) break;
    }
    ::close(source);
    errno = error;
    return error == 0;
}

void OutputFile::create_or_raise(const char* refusal, bool append) {
    if (!create(append)) raise(refusal);
}

FILE* OutputFile::stream() {
    if (!stream_ && descriptor_ >= 0) {
        // fdopen with "w" does not truncate, so contents copied for append survive. From here on
        // the stream owns the descriptor, and fclose closes both.
        stream_ = ::fdopen(descriptor_, "w");
        if (!stream_) note_failure(errno);
    }
    return stream_;
}

void OutputFile::note_failure(int error_number) {
    // The first error wins, as later ones are often its consequences. A 0 becomes EIO, because 0
    // in failure_ means no failure.
    if (failure_ == 0) failure_ = error_number != 0 ? error_number : EIO;
}

void OutputFile::close_descriptor() {
    if (stream_) {
        if (std::fflush(stream_) != 0) note_failure(errno);
        // Catches a write that failed earlier, even when the final flush succeeds.
        if (std::ferror(stream_)) note_failure(EIO);
        if (std::fclose(stream_) != 0) note_failure(errno);
    } else if (descriptor_ >= 0 && ::close(descriptor_) != 0) {
        note_failure(errno);
    }
    stream_ = nullptr;
    descriptor_ = -1;
}

bool OutputFile::commit() {
    if (descriptor_ < 0) {
        // After a failed create its reason is kept; EBADF covers a commit with no create before
        // it, or a second commit.
        if (reason_.empty()) fail(EBADF);
        return false;
    }
    close_descriptor();
    // The rename comes after the close, whose errors can still reveal lost data, and is skipped
    // once any failure is noted.
    if (failure_ == 0 && !in_place_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) note_failure(errno);
    if (failure_ != 0) {
        int error = failure_;
        discard();
        return fail(error);
    }
    if (!temporary_.empty()) unregister_temporary(temporary_);
    // With the name cleared, the destructor's discard has nothing to unlink.
    temporary_.clear();
    return true;
}

void OutputFile::commit_or_raise(const char* failure) {
    if (!commit()) raise(failure ? failure : "Can't write");
}

void OutputFile::discard() {
    if (descriptor_ >= 0) {
        if (stream_) std::fclose(stream_);
        else ::close(descriptor_);
    }
    stream_ = nullptr;
    descriptor_ = -1;
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    unregister_temporary(temporary_);
    temporary_.clear();
}

std::string OutputFile::failure_text(const char* text) const {
    return format_text("%s %s: %s", text ? text : "", path_.c_str(), reason_.c_str());
}

void OutputFile::raise(const char* text) const { throw RTException(failure_text(text).c_str(), stop_exec); }

void OutputFile::remove_temporaries() {
    std::lock_guard<std::mutex> hold(registry_lock());
    // Only the names go: descriptors stay open, and the lock is held throughout so no thread
    // changes the set during the walk.
    for (const std::string& name : registry()) ::unlink(name.c_str());
    registry().clear();
}
