#pragma once
// Handles are a slot index and a generation. Destroying an object bumps its slot's generation,
// so stale copies of a handle are recognised instead of reaching freed or reused state.

#include <ZOX/ZOX.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/live.hpp"
#include "core/locks.hpp"
#include "core/value.hpp"

namespace zoxsim {

template <class T>
inline constexpr bool is_handle_v = false;
template <> inline constexpr bool is_handle_v<ZOX::Device> = true;
template <> inline constexpr bool is_handle_v<ZOX::X1> = true;
template <> inline constexpr bool is_handle_v<ZOX::X2> = true;
template <> inline constexpr bool is_handle_v<ZOX::Image> = true;
template <> inline constexpr bool is_handle_v<ZOX::PointMap> = true;
template <> inline constexpr bool is_handle_v<ZOX::DepthMap> = true;
template <> inline constexpr bool is_handle_v<ZOX::ConfidenceMap> = true;
template <> inline constexpr bool is_handle_v<ZOX::CorrespondMap> = true;

// The one place that reads and writes the words the SDK declarations keep private.
struct HandleAccess {
    template <class H>
    static Words words(const H& handle) {
        return {handle.words_[0], handle.words_[1]};
    }
    template <class H>
    static H make(Words words) {
        H handle;
        handle.words_[0] = words.first;
        handle.words_[1] = words.second;
        return handle;
    }
};

// Handle kinds whose slots are what a caller can leak, so the table counts them (LiveKind):
// a device is permanent state of the system, its handles come and go. Other kinds count their
// objects themselves, which also catches an object kept alive after its handle ended.
template <class H>
inline constexpr bool counts_handle_slots = std::is_same_v<H, ZOX::Device>;

// A thread-safe table of live objects addressed by handles. Lookups hand out shared
// ownership, so an object stays alive for a call that is using it while another thread
// destroys its handle.
template <class Object>
class HandleTable {
public:
    template <class H>
    H insert(std::shared_ptr<Object> object) {
        std::lock_guard lock(mutex_);
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        Slot& slot = slots_[index];
        bump(slot);
        slot.object = std::move(object);
        if constexpr (counts_handle_slots<H>) {
            slot.counted = live_kind_of<H>;
            count_created(live_kind_of<H>);
        }
        return HandleAccess::make<H>({index, slot.generation});
    }

    template <class H>
    std::shared_ptr<Object> find(const H& handle) const {
        std::lock_guard lock(mutex_);
        Words words = HandleAccess::words(handle);
        return is_live(words) ? slots_[words.first].object : nullptr;
    }

    // Ends the object behind the handle; false when the handle was not live.
    template <class H>
    bool erase(const H& handle) {
        std::shared_ptr<Object> doomed;  // released after the lock, in case its destructor is slow
        std::lock_guard lock(mutex_);
        Words words = HandleAccess::words(handle);
        if (!is_live(words)) return false;
        Slot& slot = slots_[words.first];
        doomed = std::move(slot.object);
        end(slot);
        free_.push_back(words.first);
        return true;
    }

    void clear() {
        std::vector<std::shared_ptr<Object>> doomed;
        std::lock_guard lock(mutex_);
        for (std::uint32_t index = 0; index < slots_.size(); ++index) {
            Slot& slot = slots_[index];
            if (!slot.object) continue;
            doomed.push_back(std::move(slot.object));
            end(slot);
            free_.push_back(index);
        }
    }

private:
    struct Slot {
        std::uint32_t generation = 0;
        std::shared_ptr<Object> object;
        std::optional<LiveKind> counted;  // the kind its handle is counted as, if any
    };

    static void end(Slot& slot) {
        bump(slot);
        if (slot.counted) count_ended(*std::exchange(slot.counted, std::nullopt));
    }

    // Generation 0 never names a live object, so the all-zero handle is always empty.
    static void bump(Slot& slot) {
        if (++slot.generation == 0) slot.generation = 1;
    }

    bool is_live(Words words) const {
        return words.first < slots_.size() && slots_[words.first].object &&
               slots_[words.first].generation == words.second;
    }

    mutable ProcessMutex mutex_;  // tables belong to singletons that are never destroyed
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

}  // namespace zoxsim
