#pragma once
// A file written beside its destination under a temporary name and renamed over the
// destination only once it is complete, so a failed save leaves an earlier file as it was.

#include <cstddef>
#include <cstdio>
#include <string>

namespace zoxsim::io {

class ReplacingFile {
public:
    // Creates the temporary in the destination's directory; throws a Failure for a null or
    // empty path and a directory it cannot write in.
    explicit ReplacingFile(const char* path);
    // Removes the temporary unless commit() succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The open temporary, for writers that take a stdio stream (libpng).
    std::FILE* stream() const { return stream_; }
    void write(const void* bytes, std::size_t count);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Flushes, closes and renames over the destination; throws a Failure on any error.
    void commit();

private:
    [[noreturn]] void fail(const std::string& what) const;

    std::string path_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

}  // namespace zoxsim::io
