#include "maps/storage.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

#include "core/live.hpp"
#include "core/reset.hpp"

namespace zoxsim::maps {

namespace {

// Large maps are backed by transparent huge pages where the system offers them on request: a
// full-resolution point map then takes a few dozen page faults to fill instead of tens of
// thousands. It is only advice, so a refusal changes nothing.
void advise_huge_pages(std::byte* data, std::size_t bytes) {
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    if (bytes < 4 * huge_page) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(huge_page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

// Aligned by hand inside a plain allocation: glibc serves aligned allocations of map sizes by
// splitting chunks that it then never reuses, so making and destroying maps in turn grew the
// heap by about a map per cycle although nothing was leaked.
Block::Block(std::size_t bytes)
    : allocation_(static_cast<std::byte*>(::operator new(bytes + kAlignment - 1))), bytes_(bytes) {
    const auto address = reinterpret_cast<std::uintptr_t>(allocation_.get());
    data_ = allocation_.get() + ((kAlignment - address % kAlignment) % kAlignment);
    advise_huge_pages(data_, bytes);
}

Block::Block(Block&& other) noexcept
    : allocation_(std::move(other.allocation_)),
      data_(std::exchange(other.data_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)) {}

Block& Block::operator=(Block&& other) noexcept {
    allocation_ = std::move(other.allocation_);
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    return *this;
}

Block BlockPool::take(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
        if (it->bytes() != bytes) continue;
        Block block = std::move(*it);
        blocks_.erase(std::next(it).base());
        total_bytes_ -= bytes;
        count_blocks();
        return block;
    }
    return {};
}

void BlockPool::give(Block block) {
    if (!block || block.bytes() > kMaxBytes) return;
    std::vector<Block> evicted;  // freed after the lock
    std::lock_guard lock(mutex_);
    while (!blocks_.empty() && (blocks_.size() >= kMaxBlocks || total_bytes_ + block.bytes() > kMaxBytes)) {
        total_bytes_ -= blocks_.front().bytes();
        evicted.push_back(std::move(blocks_.front()));
        blocks_.erase(blocks_.begin());
    }
    total_bytes_ += block.bytes();
    blocks_.push_back(std::move(block));
    count_blocks();
}

void BlockPool::clear() {
    std::vector<Block> evicted;
    std::lock_guard lock(mutex_);
    evicted.swap(blocks_);
    total_bytes_ = 0;
    count_blocks();
}

void BlockPool::count_blocks() const { set_live_count(LiveKind::PooledBlock, static_cast<std::int64_t>(blocks_.size())); }

std::size_t BlockPool::block_count() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

BlockPool& block_pool() {
    // Never destroyed: objects that die while the process exits may still give blocks back.
    static BlockPool& pool = *new BlockPool;
    return pool;
}

namespace {
const bool pool_reset_registered = (on_reset([] { block_pool().clear(); }), true);
}

Storage Storage::owned(std::size_t bytes) {
    Storage storage;
    storage.block_ = block_pool().take(bytes);
    if (!storage.block_) storage.block_ = Block(bytes);
    storage.data_ = storage.block_.data();
    storage.bytes_ = bytes;
    return storage;
}

Storage Storage::borrowed(void* memory, std::size_t bytes) {
    Storage storage;
    storage.data_ = static_cast<std::byte*>(memory);
    storage.bytes_ = bytes;
    return storage;
}

void Storage::recycle() {
    if (block_) block_pool().give(std::move(block_));
    data_ = nullptr;
    bytes_ = 0;
}

}  // namespace zoxsim::maps
