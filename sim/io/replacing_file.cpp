#include "io/replacing_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <tuple>

#include "io/path.hpp"
#include "maps/failure.hpp"

namespace zoxsim::io {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows when it resolves a path
constexpr char kMarker[] = ".zoxsave-";
constexpr std::size_t kSlotLength = 2;  // the temporaries of one destination: ...-00 to ...-63

// FNV-1a: stable across runs and builds, so a later save recognises an earlier one's leftovers.
std::uint64_t name_hash(const std::string& name) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

// The first `limit` bytes of `text` at most, never cutting a UTF-8 character.
std::string leading_bytes(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool write_all(int fd, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return false;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

// Copies `size` bytes from the start of one file over the start of another; 0 or the errno.
int copy_over(int from_fd, int to_fd, off_t size) {
    loff_t from = 0, to = 0;
    while (from < size) {
        const ssize_t copied = ::copy_file_range(from_fd, &from, to_fd, &to, static_cast<std::size_t>(size - from), 0);
        if (copied > 0) continue;
        if (copied < 0 && errno == EINTR) continue;
        if (copied == 0) return EIO;
        if (errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
        // A file system without copy_file_range: through a buffer.
        std::vector<unsigned char> block(kStreamBuffer);
        while (from < size) {
            const ssize_t got = ::pread(from_fd, block.data(), std::min<std::size_t>(block.size(), size - from), from);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return got == 0 ? EIO : errno;
            for (ssize_t put = 0; put < got;) {
                const ssize_t done = ::pwrite(to_fd, block.data() + put, static_cast<std::size_t>(got - put), to);
                if (done < 0 && errno == EINTR) continue;
                if (done <= 0) return done == 0 ? EIO : errno;
                put += done;
                to += done;
            }
            from += got;
        }
    }
    return 0;
}

// The directory part and the name part of a path ("." for a bare name).
std::pair<std::string, std::string> split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

ReplacingFile::ReplacingFile(const char* path) : path_(file_name(path)) {
    check_destination();
    directory_ = Descriptor(::open(directory_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory_.valid()) fail("cannot open its directory: " + error_text(errno));
    long name_max = ::fpathconf(directory_.get(), _PC_NAME_MAX);
    if (name_max <= 0) name_max = 255;
    const std::string hash = [&] {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(name_hash(name_)));
        return std::string(text);
    }();
    const std::size_t fixed = 2 + hash.size() + sizeof kMarker - 1 + kSlotLength;
    const std::size_t room = static_cast<std::size_t>(name_max) > fixed ? static_cast<std::size_t>(name_max) - fixed : 0;
    prefix_ = "." + leading_bytes(name_, room) + "~" + hash + kMarker;
    buffer_.resize(kStreamBuffer);
    remove_leftovers();
    create_temporary();  // the last step: nothing after it may fail
}

// The name goes first, so no other save can take the temporary for a killed save's leftover.
ReplacingFile::~ReplacingFile() {
    if (!temporary_.empty()) ::unlinkat(directory_.get(), temporary_.c_str(), 0);
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// Follows symbolic links to the file finally written and checks that it may be written.
void ReplacingFile::check_destination() {
    std::string current = path_;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (::lstat(current.c_str(), &link) != 0) {
            if (errno != ENOENT) fail(error_text(errno));
            break;  // a new file (or a link to one)
        }
        if (!S_ISLNK(link.st_mode)) {
            exists_ = true;
            existing_ = link;
            break;
        }
        if (hops == kMaxLinkHops) fail(error_text(ELOOP));
        std::vector<char> target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 4095) + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) fail(error_text(errno));
        if (static_cast<std::size_t>(length) == target.size()) fail("its symbolic link changes while it is read");
        std::string resolved(target.data(), static_cast<std::size_t>(length));
        if (resolved.empty()) fail(error_text(ENOENT));
        current = resolved.front() == '/' ? resolved : split(current).first + "/" + resolved;
    }
    std::tie(directory_path_, name_) = split(current);
    if (name_.empty() || name_ == "." || name_ == "..") fail("it is a directory; it was left as it is");
    if (!exists_) return;
    if (S_ISDIR(existing_.st_mode)) fail("it is a directory; it was left as it is");
    if (!S_ISREG(existing_.st_mode)) fail("it is not a regular file; it was left as it is");
    // access() answers for the effective user, whom the kernel lets write anything; a file that
    // nobody may write is read-only on purpose, so it is refused to a privileged caller as well.
    if (::faccessat(AT_FDCWD, current.c_str(), W_OK, AT_EACCESS) != 0)
        fail(error_text(errno) + "; it was left as it is");
    if ((existing_.st_mode & 0222) == 0) fail("it is read-only; it was left as it is");
}

std::string ReplacingFile::slot_name(int slot) const {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", slot);
    return prefix_ + digits;
}

// Removes the temporary of a slot when no writer holds it: a save that was killed left it.
// The name is removed while its lock is held, so a writer that took the slot meanwhile sees its
// name gone once its own lock is granted.
bool ReplacingFile::remove_if_abandoned(const std::string& name) const {
    const int fd = ::openat(directory_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {}, named {};
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                         S_ISREG(opened.st_mode) &&
                         ::fstatat(directory_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         same_file(opened, named) && ::unlinkat(directory_.get(), name.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

void ReplacingFile::remove_leftovers() const {
    for (int slot = 0; slot < kSlots; ++slot) remove_if_abandoned(slot_name(slot));
}

// Each save of the destination at the same time takes a free slot, locking its temporary.
void ReplacingFile::create_temporary() {
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::string name = slot_name(slot);
        // A new file is created as an ordinary open would create it (umask and default ACLs
        // apply); a replacement is private until it gets the replaced file's mode.
        const mode_t mode = exists_ ? 0600 : 0666;
        const int fd = ::openat(directory_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;  // another save's
            fail("cannot create a file beside it: " + error_text(errno));
        }
        struct stat opened {}, named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 &&
            ::fstatat(directory_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named)) {
            file_ = Descriptor(fd);
            temporary_ = name;
            return;
        }
        ::close(fd);
    }
    fail("cannot create a file beside it: " + std::to_string(kSlots) + " other saves of it are under way");
}

bool ReplacingFile::flush() noexcept {
    if (buffered_ == 0) return true;
    if (!write_all(file_.get(), buffer_.data(), buffered_)) {
        error_ = errno;
        return false;
    }
    written_ += buffered_;
    buffered_ = 0;
    return true;
}

bool ReplacingFile::try_write(const void* bytes, std::size_t count) noexcept {
    const auto* data = static_cast<const unsigned char*>(bytes);
    if (buffered_ + count <= buffer_.size()) {
        std::copy_n(data, count, buffer_.data() + buffered_);
        buffered_ += count;
        return true;
    }
    if (!flush()) return false;
    if (count < buffer_.size()) return try_write(bytes, count);
    // Large blocks go to the file without a copy.
    if (!write_all(file_.get(), data, count)) {
        error_ = errno;
        return false;
    }
    written_ += count;
    return true;
}

void ReplacingFile::write(const void* bytes, std::size_t count) {
    if (!try_write(bytes, count)) fail_with_error();
}

void ReplacingFile::fail_with_error() const { fail("write error: " + error_text(error_)); }

void ReplacingFile::commit() {
    if (!flush()) fail_with_error();
    // The destination may have changed since the save began: check it again, as it is now.
    struct stat now {};
    if (::fstatat(directory_.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(now.st_mode)) fail("it is no longer a regular file; it was left as it is");
        if (!exists_ || !same_file(now, existing_)) {
            exists_ = true;
            existing_ = now;
        }
    } else if (errno == ENOENT) {
        exists_ = false;
    } else {
        fail(error_text(errno));
    }
    if (exists_ && existing_.st_nlink > 1) write_in_place();
    else replace();
}

void ReplacingFile::replace() {
    if (exists_) {
        // Whether the owner can be kept is the kernel's decision; keeping the group alone is
        // the next best. chown clears set-user-ID bits, so the mode comes after it.
        if (::fchown(file_.get(), existing_.st_uid, existing_.st_gid) != 0) (void)::fchown(file_.get(), static_cast<uid_t>(-1), existing_.st_gid);
        if (::fchmod(file_.get(), existing_.st_mode & 07777) != 0) fail("cannot keep its permissions: " + error_text(errno));
    }
    if (::renameat(directory_.get(), temporary_.c_str(), directory_.get(), name_.c_str()) != 0)
        fail("cannot replace it: " + error_text(errno));
    temporary_.clear();
}

// Every hard link sees the new data. The complete data lies in the temporary, so a failure
// before the first byte changes leaves the file as it was; space is reserved before that.
void ReplacingFile::write_in_place() {
    const int target = ::openat(directory_.get(), name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0) fail("cannot open it: " + error_text(errno));
    struct stat opened {};
    auto close_and_fail = [&](const std::string& what) {
        ::close(target);
        fail(what);
    };
    if (::fstat(target, &opened) != 0 || !same_file(opened, existing_)) close_and_fail("it changed while it was saved");
    const auto size = static_cast<off_t>(written_);
    if (size > opened.st_size && ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        close_and_fail("cannot make room for the new data: " + error_text(errno) + "; it was left as it is");
    if (const int error = copy_over(file_.get(), target, size); error != 0) {
        const std::string kept = directory_path_ + "/" + temporary_;
        temporary_.clear();  // the only complete copy now: a later save of the file removes it
        close_and_fail("writing it in place failed: " + error_text(error) + "; the complete new data is in '" + kept +
                       "'");
    }
    if (::ftruncate(target, size) != 0) close_and_fail("cannot set its length: " + error_text(errno));
    if (::close(target) != 0) fail("write error: " + error_text(errno));
    ::unlinkat(directory_.get(), temporary_.c_str(), 0);
    temporary_.clear();
}

void ReplacingFile::fail(const std::string& what) const {
    throw Failure(ErrorCode::FileError, "cannot write '" + path_ + "': " + what);
}

}  // namespace zoxsim::io
