#pragma once
// Images and maps as objects of the simulator: one class template for all five kinds. Each
// object owns its memory (or uses its caller's), laid out row after row without gaps, and
// guards it with its own reader-writer lock so that reads of the memory inside the SDK (Clone,
// Save) never race a write (a capture filling it, a reshape).
//
// The layout (format, size, where the memory is) has a lock of its own, held for a few steps
// only: the queries behind an array view (GetSize, GetType, the data pointer) run with the
// interpreter lock held, so they must never wait for a capture that writes for seconds.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "core/handles.hpp"
#include "core/live.hpp"
#include "core/locks.hpp"
#include "maps/failure.hpp"
#include "maps/kinds.hpp"
#include "maps/storage.hpp"

namespace zoxsim::maps {

inline std::string size_text(ZOX::Size size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

// The number of values of an object of that format and size. Throws a Failure (invalid
// argument) for a format that holds nothing, a size that is not positive, and a byte count
// that overflows or exceeds kMaxObjectBytes; computed in checked 64-bit arithmetic.
template <class H>
std::size_t value_count(typename Kind<H>::Format format, ZOX::Size size) {
    using K = Kind<H>;
    const std::size_t per_pixel = K::values_per_pixel(format);
    if (per_pixel == 0) {
        if constexpr (requires { K::format_text(format); })
            throw Failure(ErrorCode::InvalidArgument,
                          std::string(K::name) + " type " + K::format_text(format) + " holds nothing");
    }
    if (size.width <= 0 || size.height <= 0)
        throw Failure(ErrorCode::InvalidArgument,
                      std::string(K::name) + " size " + size_text(size) + " is not positive");
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    const bool overflow =
        __builtin_mul_overflow(static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), &count) ||
        __builtin_mul_overflow(count, static_cast<std::uint64_t>(per_pixel), &count) ||
        __builtin_mul_overflow(count, std::uint64_t{sizeof(typename K::Element)}, &bytes);
    if (overflow || bytes > kMaxObjectBytes)
        throw Failure(ErrorCode::InvalidArgument, std::string(K::name) + " of size " + size_text(size) +
                                                      " exceeds the limit of 2 GiB per object");
    return static_cast<std::size_t>(count);
}

template <class H>
class MapObject {
public:
    using Element = typename Kind<H>::Element;
    using Format = typename Kind<H>::Format;

    // The object's memory as seen under its lock; valid while that lock is held.
    template <class E>
    struct View {
        Format format;
        ZOX::Size size;
        E* data;
        std::size_t count;  // values, row after row
    };

    // Memory of its own with every value blank (see Kind).
    static std::shared_ptr<MapObject> blank(Format format, ZOX::Size size) {
        auto object = std::make_shared<MapObject>(format, size, owned_storage(format, size));
        std::fill_n(object->data_unlocked(), object->count_, Kind<H>::blank);
        return object;
    }

    // Memory of its own whose every value `fill` writes (a file being read, say), so without a
    // blank pass first. `fill` takes a View; when it throws, the object is never handed out.
    template <class Fill>
    static std::shared_ptr<MapObject> filled(Format format, ZOX::Size size, Fill&& fill) {
        auto object = std::make_shared<MapObject>(format, size, owned_storage(format, size));
        fill(View<Element>{format, size, object->data_unlocked(), object->count_});
        return object;
    }

    // Memory of its own holding a copy of `values` (value_count(format, size) of them).
    static std::shared_ptr<MapObject> copy(Format format, ZOX::Size size, const Element* values) {
        auto object = std::make_shared<MapObject>(format, size, owned_storage(format, size));
        std::copy_n(values, object->count_, object->data_unlocked());
        return object;
    }

    // The caller's memory, used in place: writes through either side are seen by the other.
    static std::shared_ptr<MapObject> wrap(Format format, ZOX::Size size, Element* values) {
        const std::size_t count = value_count<H>(format, size);
        return std::make_shared<MapObject>(format, size, Storage::borrowed(values, count * sizeof(Element)));
    }

    MapObject(Format format, ZOX::Size size, Storage storage)
        : format_(format), size_(size), count_(storage.bytes() / sizeof(Element)), storage_(std::move(storage)) {}

    ~MapObject() {
        if (recycle_.load(std::memory_order_acquire)) storage_.recycle();
    }

    MapObject(const MapObject&) = delete;
    MapObject& operator=(const MapObject&) = delete;

    // Format, size, memory and count as they stand, without waiting for a write in progress.
    View<Element> layout() const {
        std::lock_guard lock(layout_mutex_);
        return {format_, size_, data_unlocked(), count_};
    }
    Format format() const { return layout().format; }
    ZOX::Size size() const { return layout().size; }
    Element* data() const { return layout().data; }

    // Runs look(View<const Element>) with the memory held still.
    template <class Look>
    decltype(auto) read(Look&& look) const {
        std::shared_lock lock(mutex_);
        return look(View<const Element>{format_, size_, data_unlocked(), count_});
    }

    // Runs fill(View<Element>) with the memory to itself. While format and size stay the same
    // the memory is written in place, so pointers handed out earlier stay valid; otherwise the
    // object first gets new, blank memory of its own. Throws a Failure for a refused format or size.
    template <class Fill>
    void write(Format format, ZOX::Size size, Fill&& fill) {
        std::unique_lock lock(mutex_);
        if (format != format_ || size.width != size_.width || size.height != size_.height)
            relayout(format, size);
        fill(View<Element>{format_, size_, data_unlocked(), count_});
    }

    std::shared_ptr<MapObject> clone() const {
        return read([](const View<const Element>& view) { return copy(view.format, view.size, view.data); });
    }

    // Destroy with no_reuse false: the memory goes to the pool when the last user lets go.
    void recycle_on_release() { recycle_.store(true, std::memory_order_release); }

private:
    static Storage owned_storage(Format format, ZOX::Size size) {
        return Storage::owned(value_count<H>(format, size) * sizeof(Element));
    }

    // Gives the object new, blank memory of that format and size; with the write lock held. The
    // layout changes under its own lock too, so a query sees the old layout or the new one.
    void relayout(Format format, ZOX::Size size) {
        Storage fresh = owned_storage(format, size);
        std::fill_n(reinterpret_cast<Element*>(fresh.data()), fresh.bytes() / sizeof(Element), Kind<H>::blank);
        Storage old;  // freed after the layout lock
        std::lock_guard lock(layout_mutex_);
        old = std::exchange(storage_, std::move(fresh));
        format_ = format;
        size_ = size;
        count_ = storage_.bytes() / sizeof(Element);
    }

    Element* data_unlocked() const { return reinterpret_cast<Element*>(storage_.data()); }

    // The layout members change only with both locks held, so either lock alone reads them.
    mutable ObjectSharedMutex mutex_;  // the memory's contents, and the layout
    mutable ObjectMutex layout_mutex_;
    Format format_;
    ZOX::Size size_;
    std::size_t count_;
    Storage storage_;
    std::atomic<bool> recycle_{false};
    LiveToken live_{live_kind_of<H>};
};

// The live objects of each kind, addressed by their handles. Never destroyed: result objects
// owned by other static state (cameras) may still release their handles while the process exits.
template <class H>
HandleTable<MapObject<H>>& table() {
    static HandleTable<MapObject<H>>& objects = *new HandleTable<MapObject<H>>;
    return objects;
}

// The object behind a live handle. Throws a Failure (invalid handle) for the empty handle and
// for handles whose object has been destroyed.
template <class H>
std::shared_ptr<MapObject<H>> live(const H& handle) {
    if (auto object = table<H>().find(handle)) return object;
    const Words words = HandleAccess::words(handle);
    if (words.first == 0 && words.second == 0)
        throw Failure(ErrorCode::InvalidHandle, std::string("the empty ") + Kind<H>::name + " handle names no " +
                                                    Kind<H>::name);
    throw Failure(ErrorCode::InvalidHandle, std::string("no ") + Kind<H>::name + " is behind handle (" +
                                                std::to_string(words.first) + ", " +
                                                std::to_string(words.second) + "): destroyed or never made");
}

template <class H>
H publish(std::shared_ptr<MapObject<H>> object) {
    return table<H>().template insert<H>(std::move(object));
}

}  // namespace zoxsim::maps
