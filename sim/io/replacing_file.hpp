#pragma once
// The one way the virtual SDK writes a file. The data goes to a temporary file beside the
// destination, and only a complete file takes the destination's place, so a failed save leaves
// an earlier file as it was:
// - a regular file is replaced atomically (rename), keeping its mode and, where the caller may
//   set it, its owner and group;
// - a regular file with several hard links is written in place once the new data is complete
//   beside it (with its space reserved first where the file system can), so that every name
//   keeps seeing the same file;
// - a symbolic link is followed: its target is written and the link stays;
// - anything that is not a regular file (a directory, a device, a FIFO, a socket), and a file
//   the caller may not write (no write permission, a read-only file system; a file without any
//   write bit counts as read-only for a privileged caller too) fails and is left alone.
// Temporary names are `.<name>~<hash>.zoxsave-<slot>`, the name shortened so that they fit
// wherever the destination's name fits, and the slot (00 to 63) one that no other save of the
// same destination uses at the time. A writer holds a lock on its temporary file; a temporary
// of the destination that nobody holds (left by a killed save) is removed by the next save of
// that file, which looks for it by name only.

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zoxsim::io {

// A file descriptor closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class ReplacingFile {
public:
    // Checks the destination and creates the temporary; throws a Failure (file error) for a null
    // or empty path, a destination that may not be written and a directory it cannot write in.
    explicit ReplacingFile(const char* path);
    // Removes the temporary unless commit() succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(const void* bytes, std::size_t count);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // For writers called back from C code, where nothing may throw: false on failure, with the
    // system's error number kept for fail_with_error().
    bool try_write(const void* bytes, std::size_t count) noexcept;
    [[noreturn]] void fail_with_error() const;
    // Flushes and puts the file in the destination's place; throws a Failure on any error.
    void commit();

    [[noreturn]] void fail(const std::string& what) const;

private:
    bool flush() noexcept;
    void check_destination();
    static constexpr int kSlots = 64;
    std::string slot_name(int slot) const;
    bool remove_if_abandoned(const std::string& name) const;
    void remove_leftovers() const;
    void create_temporary();
    void replace();
    void write_in_place();

    std::string path_;         // as the caller gave it, for messages
    std::string directory_path_;  // of the file finally written (a symbolic link's target)
    std::string name_;         // its name in that directory
    Descriptor directory_;     // the directory, opened for the *at calls
    Descriptor file_;          // the temporary, locked while it is written
    std::string temporary_;    // its name in the directory; empty once gone
    std::string prefix_;       // the temporaries of this destination start with it
    bool exists_ = false;      // the destination exists (then `existing_` describes it)
    struct stat existing_ {};
    std::vector<unsigned char> buffer_;
    std::size_t buffered_ = 0;
    std::size_t written_ = 0;  // bytes in the temporary
    int error_ = 0;            // errno of the last failed try_write
};

}  // namespace zoxsim::io
