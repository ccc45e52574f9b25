#pragma once
// Memory of images and maps. An object either owns a block (fresh, or reused from the pool of
// blocks that Destroy with no_reuse false gave back) or uses its caller's memory in place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zoxsim::maps {

// The most memory one image or map may hold. Sizes are checked against it before anything is
// allocated, so a lying file or an absurd size never reaches the allocator.
inline constexpr std::uint64_t kMaxObjectBytes = std::uint64_t{2} << 30;  // 2 GiB

// An owned block of memory, aligned for any element type and for vector loads.
class Block {
public:
    Block() = default;
    explicit Block(std::size_t bytes);  // throws std::bad_alloc
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;

    std::byte* data() const { return data_; }
    std::size_t bytes() const { return bytes_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    static constexpr std::size_t kAlignment = 64;
    struct Free {
        void operator()(std::byte* p) const noexcept { ::operator delete(p); }
    };
    std::unique_ptr<std::byte, Free> allocation_;  // kAlignment - 1 bytes more than the block
    std::byte* data_ = nullptr;                    // inside it, aligned
    std::size_t bytes_ = 0;
};

// Blocks kept for a later object of the same byte size. Small and bounded: when full, the
// oldest block is freed to make room. zoxsim.reset() empties it.
class BlockPool {
public:
    static constexpr std::size_t kMaxBlocks = 4;
    static constexpr std::size_t kMaxBytes = std::size_t{512} << 20;

    // A kept block of exactly `bytes`, or an empty Block when there is none.
    Block take(std::size_t bytes);
    void give(Block block);
    void clear();
    std::size_t block_count() const;

private:
    void count_blocks() const;  // with the lock held

    mutable std::mutex mutex_;
    std::vector<Block> blocks_;  // oldest first
    std::size_t total_bytes_ = 0;
};

BlockPool& block_pool();

// The memory of one object.
class Storage {
public:
    Storage() = default;
    // Memory of its own, contents unspecified: a pooled block of that size if there is one.
    static Storage owned(std::size_t bytes);
    // The caller's memory, used in place; the caller keeps it alive.
    static Storage borrowed(void* memory, std::size_t bytes);

    std::byte* data() const { return data_; }
    std::size_t bytes() const { return bytes_; }
    // Hands an owned block to the pool instead of freeing it; borrowed memory is never kept.
    void recycle();

private:
    Block block_;
    std::byte* data_ = nullptr;
    std::size_t bytes_ = 0;
};

}  // namespace zoxsim::maps
