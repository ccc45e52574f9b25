/*
 * Writes a file through a uniquely named temporary beside the destination and renames it into
 * place at the end. The constructor creates and opens the temporary, write() or a writer using
 * stream() fills it, and commit() comes last and only once, because it closes the stream. The
 * destructor removes a temporary that was not renamed.
 */
#include "io/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "io/path.hpp"
#include "maps/failure.hpp"

namespace zoxsim::io {
namespace {

// The process's umask, read without changing it (umask() would race other threads).
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            std::string octal;
            status >> octal;
            return static_cast<mode_t>(std::strtoul(octal.c_str(), nullptr, 8));
        }
        // Skips the rest of the line, so that the next word read is a key again.
        status.ignore(4096, '\n');
    }
    // Without a Umask line, 022 gives new files 0666 & ~022 = 0644.
    return 022;
}

// New files get the permissions an ordinary open would give; a replaced file keeps its own.
mode_t mode_for(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) return existing.st_mode & 07777;
    return 0666 & ~current_umask();
}

}  // namespace

ReplacingFile::ReplacingFile(const char* path) : path_(file_name(path)) {
    std::vector<char> name(path_.begin(), path_.end());
    const char suffix[] = ".partial-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the NUL
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) fail("cannot create a file beside it: " + error_text(errno));
    temporary_.assign(name.data());
    // mkostemp creates the file as 0600, hence the fchmod. A throwing constructor runs no
    // destructor, so this branch cleans up itself, saving errno before close and unlink can change
    // it.
    if (::fchmod(fd, mode_for(path_)) != 0 || !(stream_ = ::fdopen(fd, "wb"))) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        fail("cannot open a file beside it: " + error_text(error));
    }
    std::setvbuf(stream_, nullptr, _IOFBF, kStreamBuffer);
}

ReplacingFile::~ReplacingFile() {
    if (stream_) std::fclose(stream_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingFile::write(const void* bytes, std::size_t count) {
    if (count != 0 && std::fwrite(bytes, 1, count, stream_) != count) fail("write error: " + error_text(errno));
}

void ReplacingFile::commit() {
    // ferror also catches earlier failed writes by users of stream().
    const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
    const int flush_error = errno;
    const bool closed = std::fclose(stream_) == 0;
    const int close_error = errno;
    // fclose ends the stream even when it fails, so the destructor must not close it again.
    stream_ = nullptr;
    if (!flushed) fail("write error: " + error_text(flush_error));
    if (!closed) fail("write error: " + error_text(close_error));
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot replace it: " + error_text(errno));
    committed_ = true;
}

void ReplacingFile::fail(const std::string& what) const {
    throw Failure(ErrorCode::FileError, "cannot write '" + path_ + "': " + what);
}

}  // namespace zoxsim::io
