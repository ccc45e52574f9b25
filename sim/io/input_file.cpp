/*
 * Opens a regular file, or one member inside an archive, and reads it as a stream with a known
 * end. Both constructors set path_ before calling open(), since fail() quotes it in its message.
 * For a member, start_ and length_ then narrow the stream to a window, and the reading methods
 * stop at that window's end by asking remaining().
 */
#include "io/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/path.hpp"
#include "maps/failure.hpp"

namespace zoxsim::io {
InputFile::InputFile(const char* path, std::size_t buffer) {
    path_ = file_name(path);
    open(path, buffer);
}

InputFile::InputFile(const FilePart& part, std::size_t buffer) {
    if (part.whole()) {
        path_ = file_name(part.path.c_str());
        open(part.path.c_str(), buffer);
        return;
    }
    path_ = part.name();
    // open() sets length_ to the size of the whole archive, which the check below needs; only
    // afterwards does it become the member's length. With 100 bytes, offset 90 and length 20, 20 >
    // 10 fails.
    open(part.path.c_str(), buffer);
    // The archive may have changed since its members were listed.
    if (part.offset > length_ || part.length > length_ - part.offset) fail("the archive ends before this member does");
    if (::fseeko(stream_, static_cast<off_t>(part.offset), SEEK_SET) != 0) fail(error_text(errno));
    start_ = part.offset;
    length_ = part.length;
    member_ = true;
}

void InputFile::open(const char* path, std::size_t buffer) {
    // Non-blocking, so that opening a FIFO by mistake fails below instead of waiting for a writer.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail(error_text(errno));
    // Zeroed, so that a failed fstat is not taken for a directory below.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool is_directory = S_ISDIR(info.st_mode);
        ::close(fd);
        fail(is_directory ? "it is a directory" : "it is not a regular file");
    }
    stream_ = ::fdopen(fd, "rb");
    if (!stream_) {
        // close() may overwrite errno, so it is kept first.
        const int error = errno;
        ::close(fd);
        fail(error_text(error));
    }
    std::setvbuf(stream_, nullptr, _IOFBF, buffer ? buffer : kStreamBuffer);
    length_ = static_cast<std::uint64_t>(info.st_size);
}

InputFile::~InputFile() {
    if (stream_) std::fclose(stream_);
}

// For a member of 100 bytes at 512 with the stream at 580, 100 - 68 = 32 bytes are left. An
// unknown position, or one outside the window, counts as none left.
std::uint64_t InputFile::remaining() const {
    const off_t at = ::ftello(stream_);
    if (at < 0 || static_cast<std::uint64_t>(at) < start_) return 0;
    const std::uint64_t position = static_cast<std::uint64_t>(at) - start_;
    return position > length_ ? 0 : length_ - position;
}

const char* InputFile::try_read(void* bytes, std::size_t count) {
    // fread would run on into the archive's following bytes, so a member's end has to be checked
    // beforehand.
    if (member_ && count > remaining()) return "the file is truncated";
    if (std::fread(bytes, 1, count, stream_) != count)
        return std::ferror(stream_) ? "read error" : "the file is truncated";
    return nullptr;
}

void InputFile::read(void* bytes, std::size_t count) {
    if (const char* problem = try_read(bytes, count)) fail(problem);
}

std::string InputFile::read_line(std::size_t max_length) {
    std::string line;
    for (;;) {
        const int c = get();
        if (c == EOF) fail("the file is truncated");
        if (c == '\n') break;
        if (line.size() >= max_length) fail("a header line is too long");
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void InputFile::fail(const std::string& what) const {
    throw Failure(ErrorCode::FileError, "cannot read '" + path_ + "': " + what);
}

}  // namespace zoxsim::io
