#include "core/live.hpp"

#include <array>
#include <atomic>

namespace zoxsim {
namespace {

constexpr std::array<const char*, kLiveKindCount> kLiveKindNames = {
    "images",  "point_maps", "depth_maps",   "confidence_maps", "correspond_maps",
    "devices", "x1_cameras", "x2_cameras", "compensators",    "pooled_blocks",
};

// Constant-initialised, so objects made by other static initialisers are counted too; relaxed
// order is enough for counters that are read once the work they count has been joined.
constinit std::array<std::atomic<std::int64_t>, kLiveKindCount> counts{};

std::atomic<std::int64_t>& counter(LiveKind kind) { return counts[static_cast<std::size_t>(kind)]; }

}  // namespace

void count_created(LiveKind kind) { counter(kind).fetch_add(1, std::memory_order_relaxed); }
void count_ended(LiveKind kind) { counter(kind).fetch_sub(1, std::memory_order_relaxed); }
void set_live_count(LiveKind kind, std::int64_t count) { counter(kind).store(count, std::memory_order_relaxed); }
std::int64_t live_count(LiveKind kind) { return counter(kind).load(std::memory_order_relaxed); }

std::vector<std::pair<std::string, std::int64_t>> live_counts() {
    std::vector<std::pair<std::string, std::int64_t>> result;
    for (std::size_t k = 0; k < kLiveKindCount; ++k)
        result.emplace_back(kLiveKindNames[k], counts[k].load(std::memory_order_relaxed));
    return result;
}

}  // namespace zoxsim
