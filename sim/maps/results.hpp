#pragma once
// Result objects that a producer such as a camera owns and rewrites on every capture:
//
//     maps::Result<ZOX::PointMap> points;   // a member of the camera, one per result
//     ZOX::PointMap handle = points.write(ZOX::PointMapType::PointsOnly, size,
//                                         [&](const auto& view) { render(view.data, view.count); });
//     points.handle();                      // GetPointMap: the same handle capture after capture
//     points.release();                     // when the camera is destroyed; the destructor does it too
//
// - write() makes the object and its handle on first use and fills them before anyone can see
//   them. Later writes of the same format and size go into the same memory, so arrays a script
//   took on it stay valid and show the new capture. A new format or size gets new memory
//   (blank, then filled); arrays on the old memory are then stale.
// - If the handle has gone stale meanwhile (a script destroyed the image a camera returned,
//   zoxsim.reset()), the next write makes a new object and handle.
// - write() holds the object's write lock while `fill` runs, so a Clone or Save of the same
//   object waits for the capture to finish, and a capture waits for them. `fill` must not call
//   SDK functions on that object. A producer writing several results at once (a capture
//   rendering every map in one pass) nests their writes in one fixed order, a point map before
//   the other maps and images last, the order in which readers holding two objects' locks
//   (a point map saved with an image's colours) take them too.
// - write() throws a Failure (invalid argument) for a format or size the kind refuses, and
//   std::bad_alloc; the producer's entry reports both.
// - handle() is the empty handle before the first write and after release(). Thread-safe.

#include <memory>
#include <mutex>

#include "core/locks.hpp"
#include "maps/lifecycle.hpp"
#include "maps/objects.hpp"

namespace zoxsim::maps {

template <class H>
class Result {
public:
    using View = typename MapObject<H>::template View<ElementOf<H>>;

    Result() = default;
    ~Result() { release(); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    // fill(const View&) writes the values: view.count of them, row after row.
    template <class Fill>
    H write(FormatOf<H> format, ZOX::Size size, Fill&& fill) {
        std::lock_guard lock(mutex_);
        if (object_ && table<H>().find(handle_) == object_) {
            object_->write(format, size, fill);
            return handle_;
        }
        auto object = MapObject<H>::blank(format, size);
        object->write(format, size, fill);
        handle_ = publish<H>(object);
        object_ = std::move(object);
        return handle_;
    }

    H handle() const {
        std::lock_guard lock(mutex_);
        return handle_;
    }

    // Leaves everything as it is when a fork lost the lock: the state may be half written.
    void release() {
        if (!mutex_.lock_unless_lost()) return;
        std::lock_guard lock(mutex_, std::adopt_lock);
        if (object_) table<H>().erase(handle_);
        object_.reset();
        handle_ = H{};
    }

private:
    mutable ObjectMutex mutex_;
    std::shared_ptr<MapObject<H>> object_;
    H handle_{};
};

}  // namespace zoxsim::maps
