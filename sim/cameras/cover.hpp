#pragma once
// The protective cover in front of a device's optics: one motor-driven shutter per device,
// shared by every camera opened on it.
//
// The cover travels at a constant speed between its two ends, taking `travel` for the whole
// way (the device property cover_travel_ms). Its status is Closed or Open at an end, Closing or
// Opening while it moves, and Unknown until it has been driven to an end once (a device may
// start that way). A movement towards an end from somewhere in between takes the share of the
// travel still to go, so reversing a half-open cover takes half the travel; from Unknown it
// takes the whole travel, since the controller cannot tell where it starts. Reset homes the
// cover: it drives it the whole way to the closed end, whatever the status was.
//
// The waiting calls (open, close, reset) return once the cover has arrived, and fail when
// another call sent it elsewhere meanwhile. Time is read from a steady clock; nothing runs in
// the background: the status is worked out from the movement's start when asked.

#include <ZOX/ZOX.h>

#include "cameras/kinds.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/locks.hpp"

namespace zoxsim::cameras {

class CoverMachine {
public:
    using Clock = std::chrono::steady_clock;

    enum class End { Closed, Open };

    // `initial` Opening or Closing starts that movement now, from the other end.
    CoverMachine(ZOX::ProtectiveCoverStatus initial, Clock::duration travel);

    ZOX::ProtectiveCoverStatus status();

    // Sends the cover towards `end` and returns at once.
    void start(End end);
    // Sends the cover towards `end` and waits until it is there. Empty on arrival, otherwise why
    // it did not arrive (another call redirected it).
    std::string move(End end);
    // Drives the cover the whole way to the closed end and waits; as move().
    std::string home();

    // Whether the cover stands open now and has not moved since `since`: what the optics need
    // to see out for a whole exposure.
    bool open_since(Clock::time_point since);

private:
    // Where the cover is, 0 closed to 1 open; meaningful when known_.
    double position_at(Clock::time_point now) const;
    // Ends a movement whose time is up. Called with the lock held.
    void settle(Clock::time_point now);
    // Sends the cover from where it is towards `end`. Called with the lock held.
    void head_for(End end, Clock::time_point now);
    // Starts a movement from `from` towards `end` and wakes the waiters. Called with the lock held.
    void begin(double from, End end, Clock::time_point now);
    // Waits until the cover is at `end`; called with the lock held.
    std::string wait_for(End end, std::unique_lock<std::mutex>& lock);

    const Clock::duration travel_;
    std::mutex mutex_;
    ObjectCondition arrived_;
    bool known_ = false;
    bool moving_ = false;
    double start_position_ = 0.0;
    End target_ = End::Closed;
    Clock::time_point start_{};
    Clock::time_point arrival_{};
};

// The cover of the device behind a camera handle, for the cover's SDK functions. Every call
// needs an open camera on a device with a cover (NotSupported otherwise).
class Camera;

// A device's cover blocks the view unless it stands Open for the whole of a capture. A watch
// starts when a capture does; `blocked()` then says why the capture saw nothing but the inside
// of the cover ("" when the device has no cover, or its cover was Open throughout). Captures
// fail with InvalidState on that, rather than returning a dark image and no points.
class CoverWatch {
public:
    explicit CoverWatch(const Camera& camera);
    std::string blocked() const;
    // After a capture whose start blocked() passed: "" when the cover stayed open throughout,
    // else that it moved meanwhile.
    std::string moved() const;
    // Whether the optics see out at this moment, for captures that go on over time.
    bool open_now() const;

private:
    std::shared_ptr<CoverMachine> cover_;  // null for devices without a cover
    CoverMachine::Clock::time_point start_;
};

enum class CoverCommand { Open, Close, Reset, OpenAsync, CloseAsync };

template <CameraHandle H>
bool command_cover(const H& handle, CoverCommand command);
template <CameraHandle H>
bool cover_status(const H& handle, ZOX::ProtectiveCoverStatus& status);

}  // namespace zoxsim::cameras
