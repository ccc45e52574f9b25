#pragma once
// A file opened for reading, with its length known up front so that readers can check the
// sizes a header claims against what the file can hold before they allocate anything.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace zoxsim::io {

// Where a reader's bytes lie: a whole file, or `length` bytes from `offset` of one (a member of
// an uncompressed archive), named in messages as "archive:member".
struct FilePart {
    FilePart() = default;
    FilePart(std::string path) : path(std::move(path)) {}  // NOLINT: a whole file is a part
    FilePart(std::string archive, std::string member, std::uint64_t offset, std::uint64_t length)
        : path(std::move(archive)), member(std::move(member)), offset(offset), length(length) {}

    bool whole() const { return member.empty(); }
    std::string name() const { return whole() ? path : path + ":" + member; }

    std::string path;
    std::string member;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // of a member only
};

class InputFile {
public:
    // Opens a regular file; throws a Failure (file error) for a null or empty path, a missing or
    // unreadable file and anything that is not a regular file (a directory, say). `buffer` bytes
    // are read ahead: 0 for the large sequential default, less for readers of a header only.
    explicit InputFile(const char* path, std::size_t buffer = 0);
    // A member reads as a file of its own: its length, and every read bounded by its end.
    explicit InputFile(const FilePart& part, std::size_t buffer = 0);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    std::FILE* stream() const { return stream_; }
    std::uint64_t length() const { return length_; }
    std::uint64_t remaining() const;

    // Reads exactly `count` bytes; a short read throws a Failure saying the file is truncated.
    void read(void* bytes, std::size_t count);
    // The same without throwing (for C callbacks): null, or why the read failed.
    const char* try_read(void* bytes, std::size_t count);
    // The next byte, or EOF at the end.
    int get() { return member_ && remaining() == 0 ? EOF : getc_unlocked(stream_); }  // one reader per file
    // A line without its line ending (LF or CR LF); throws when none ends within `max_length`.
    std::string read_line(std::size_t max_length);

    [[noreturn]] void fail(const std::string& what) const;

private:
    void open(const char* path, std::size_t buffer);

    std::string path_;
    std::FILE* stream_ = nullptr;
    std::uint64_t length_ = 0;
    std::uint64_t start_ = 0;  // of a member, in its archive
    bool member_ = false;
};

}  // namespace zoxsim::io
