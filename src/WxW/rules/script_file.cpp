/*
 * Loads and saves whole files as raw bytes, checks UTF-8 and normalizes job paths. A save resolves
 * the link, writes and syncs a temporary file, then renames it over the target; that order
 * protects the old content. A failure at any step skips the later writing steps, but the close and
 * the clean-up still run.
 */
#include "WxW/rules/script_file.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a save replaces: the target of a symbolic link, else the path itself.
std::string replaced_file(const char* path) {
    char target[PATH_MAX];
    // realpath fails for a file that does not exist yet, and the path is then used as given.
    if (char* resolved = realpath(path, target)) return resolved;
    return path;
}

// The mode of an existing file; a new one gets what the user's umask allows.
mode_t file_mode(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) return status.st_mode & 07777;
    // The mask can only be read by setting it, so the second call puts it back. A mask of 022
    // gives a new file 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(descriptor, bytes.data(), bytes.size());
        // write may take only part of the bytes, hence the loop; a result of 0 counts as failure
        // so that it can't spin forever.
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

bool read_script_bytes(const char* path, std::string& bytes) {
    bytes.clear();
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
    // fread returns 0 both at the end and on an error; only ferror tells them apart. On false,
    // bytes may hold the part already read.
    bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

bool write_script_bytes(const char* path, std::string_view bytes) {
    std::string target = replaced_file(path);
    // In the target's own folder, so that the rename stays within one file system.
    std::string temporary = target + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return false;
    // mkstemp creates the file for its owner only, so the mode is set here.
    bool written = fchmod(descriptor, file_mode(target)) == 0 && write_all(descriptor, bytes) && fsync(descriptor) == 0;
    // close stands first so that it runs even after a failed write.
    written = close(descriptor) == 0 && written;
    written = written && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!written) unlink(temporary.c_str());
    return written;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned lead = static_cast<unsigned char>(bytes[i]);
        // Gives the number of following bytes. Leads 0x80 to 0xC1 are stray continuation bytes or
        // overlong forms, and those from 0xF5 up lie beyond Unicode.
        int follow = lead < 0x80 ? 0 : lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;
        if (follow < 0 || i + follow >= bytes.size()) return false;
        unsigned second = follow > 0 ? static_cast<unsigned char>(bytes[i + 1]) : 0x80;
        unsigned low = 0x80, high = 0xBF;
        // Only the second byte needs narrower bounds: E0 and F0 exclude overlong forms, ED the
        // surrogates, F4 anything above U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
        if (follow > 0 && (second < low || second > high)) return false;
        for (int k = 2; k <= follow; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += static_cast<size_t>(follow) + 1;
    }
    return true;
}

BString normal_job_path(const BString& path) {
    std::filesystem::path named(path.c_str());
    std::error_code failure;
    // If the working folder can't be read, current_path gives an empty path and the name stays
    // relative. From /work, "jobs/../a" becomes "/work/a".
    if (named.is_relative()) named = std::filesystem::current_path(failure) / named;
    return BString(named.lexically_normal().string().c_str());
}
