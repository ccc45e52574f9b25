/*
 * Drives each device's protective cover as a small state machine that keeps only the latest
 * movement's start, target and arrival time. A handle's command finds the device's CoverMachine
 * and calls it under the machine's mutex, where every new movement goes through begin(). The
 * waiting commands then loop in wait_for() until arrival or until another call changes the target.
 * Captures use the same machine through CoverWatch, which compares the movement's start with its
 * own. The readers call settle() first, because that is where a finished movement is marked as
 * over.
 */
#include "cameras/cover.hpp"

#include <algorithm>
#include <cmath>

#include "cameras/calls.hpp"
#include "cameras/camera.hpp"
#include "cameras/per_device.hpp"
#include "core/errors.hpp"
#include "core/reset.hpp"

namespace zoxsim::cameras {
namespace {

using End = CoverMachine::End;

double end_position(End end) { return end == End::Open ? 1.0 : 0.0; }

}  // namespace

// A negative travel is raised to zero. With zero travel begin() never sets moving_, so an initial
// Opening is Open at once and position_at() never divides by zero.
CoverMachine::CoverMachine(ZOX::ProtectiveCoverStatus initial, Clock::duration travel)
    : travel_(std::max(travel, Clock::duration::zero())) {
    const Clock::time_point now = Clock::now();
    switch (initial) {
        case ZOX::ProtectiveCoverStatus_Closed: known_ = true, target_ = End::Closed; break;
        case ZOX::ProtectiveCoverStatus_Open: known_ = true, target_ = End::Open; break;
        case ZOX::ProtectiveCoverStatus_Opening: begin(0.0, End::Open, now); break;
        case ZOX::ProtectiveCoverStatus_Closing: begin(1.0, End::Closed, now); break;
        default: break;  // Unknown
    }
}

// For example, with a travel of 2 s, a cover closing from 1.0 has travelled 0.25 after 500 ms, so
// it stands at 0.75. The clamp holds the result at the end once the time is up.
double CoverMachine::position_at(Clock::time_point now) const {
    if (!moving_) return end_position(target_);
    const double travelled = std::chrono::duration<double>(now - start_) / std::chrono::duration<double>(travel_);
    const double step = target_ == End::Open ? travelled : -travelled;
    return std::clamp(start_position_ + step, 0.0, 1.0);
}

void CoverMachine::settle(Clock::time_point now) {
    if (moving_ && now >= arrival_) moving_ = false;
}

// The time is the share of the way left: from 0.75 to Open with a 2 s travel is a distance of
// 0.25, so arrival is 0.5 s after `now`. A distance of zero counts as arrived immediately, with
// moving_ false.
void CoverMachine::begin(double from, End end, Clock::time_point now) {
    const double distance = std::abs(end_position(end) - from);
    const auto duration =
        std::chrono::duration_cast<Clock::duration>(distance * std::chrono::duration<double>(travel_));
    known_ = true;
    target_ = end;
    start_position_ = from;
    start_ = now;
    arrival_ = now + duration;
    moving_ = duration > Clock::duration::zero();
    arrived_.notify_all();  // waiters for the other end learn they were overtaken
}

ZOX::ProtectiveCoverStatus CoverMachine::status() {
    std::lock_guard lock(mutex_);
    settle(Clock::now());
    if (!known_) return ZOX::ProtectiveCoverStatus_Unknown;
    if (moving_) return target_ == End::Open ? ZOX::ProtectiveCoverStatus_Opening : ZOX::ProtectiveCoverStatus_Closing;
    return target_ == End::Open ? ZOX::ProtectiveCoverStatus_Open : ZOX::ProtectiveCoverStatus_Closed;
}

// The position must be worked out before begin() overwrites the start, the start position and the
// target it is derived from. From Unknown towards Open, `from` is 0.0, which gives the full
// travel.
void CoverMachine::head_for(End end, Clock::time_point now) {
    settle(now);
    // From an unknown place the whole way, as if from the other end.
    const double from = known_ ? position_at(now) : end_position(end == End::Open ? End::Closed : End::Open);
    begin(from, end, now);
}

void CoverMachine::start(End end) {
    std::lock_guard lock(mutex_);
    head_for(end, Clock::now());
}

// A unique_lock is needed here, since the wait has to release the mutex for status() and competing
// commands to get in.
std::string CoverMachine::move(End end) {
    std::unique_lock lock(mutex_);
    head_for(end, Clock::now());
    return wait_for(end, lock);
}

// Goes past head_for() on purpose of the full drive: `from` is 1.0 whatever the real position, so
// even a closed cover takes the whole travel.
std::string CoverMachine::home() {
    std::unique_lock lock(mutex_);
    begin(end_position(End::Open), End::Closed, Clock::now());
    return wait_for(End::Closed, lock);
}

// Looks at the start of the latest movement, so a cover that was closed and reopened after `since`
// fails the test although it is open again. A cover that began Open has never been through begin()
// and still holds the default start_.
bool CoverMachine::open_since(Clock::time_point since) {
    std::lock_guard lock(mutex_);
    settle(Clock::now());
    return known_ && !moving_ && target_ == End::Open && start_ <= since;
}

// The target is tested before moving_: a redirected cover may already have stopped at the other
// end, and the opposite order would report that as an arrival. Looping also covers spurious
// wake-ups and an arrival_ changed by a later command to the same end.
std::string CoverMachine::wait_for(End end, std::unique_lock<std::mutex>& lock) {
    for (;;) {
        settle(Clock::now());
        if (target_ != end)
            return std::string("another call sent the cover ") + (target_ == End::Open ? "open" : "closed") +
                   " before it had " + (end == End::Open ? "opened" : "closed");
        if (!moving_) return "";
        arrived_.wait_until(lock, arrival_);
    }
}

namespace {

// The table is allocated once and never deleted, so no destructor runs at exit while other static
// objects might still use it.
PerDevice<CoverMachine>& covers() {
    static PerDevice<CoverMachine>& table = *new PerDevice<CoverMachine>;
    return table;
}

// The comma expression only gives the registration a value to initialise a static with. Machines
// still held by a CoverWatch outlive the clear() through their shared pointers.
const bool reset_registered = (on_reset([] { covers().clear(); }), true);

std::shared_ptr<CoverMachine> cover_of(const Camera& camera) {
    return covers().of(camera.device(), [&] {
        const DeviceProperties properties = camera.device()->description().properties;
        return std::make_shared<CoverMachine>(properties.cover, std::chrono::milliseconds(properties.cover_travel_ms));
    });
}

const char* status_name(ZOX::ProtectiveCoverStatus status) {
    switch (status) {
        case ZOX::ProtectiveCoverStatus_Closed: return "closed";
        case ZOX::ProtectiveCoverStatus_Open: return "open";
        case ZOX::ProtectiveCoverStatus_Closing: return "closing";
        case ZOX::ProtectiveCoverStatus_Opening: return "opening";
        default: return "in an unknown position (never driven to an end)";
    }
}

// The cover of the open camera behind `handle`, or null with the last error set.
template <class Handle>
std::shared_ptr<CoverMachine> cover_for(const Handle& handle, const std::string& caller) {
    std::shared_ptr<Camera> camera = camera_of(handle, caller);
    if (!camera) return nullptr;
    if (!camera->info().support_protective_cover)
        return fail<std::shared_ptr<CoverMachine>>(
            ErrorCode::NotSupported, caller + ": device " + camera->info().sn + " has no protective cover");
    return cover_of(*camera);
}

// Open, Close and Reset block the caller until the cover arrives or is redirected. The Async forms
// leave `problem` empty and so report success as soon as the movement has started.
template <class Handle>
bool command(const Handle& handle, CoverCommand command) {
    const std::string caller = caller_name<Handle>();
    std::shared_ptr<CoverMachine> cover = cover_for(handle, caller);
    if (!cover) return false;
    std::string problem;
    switch (command) {
        case CoverCommand::Open: problem = cover->move(End::Open); break;
        case CoverCommand::Close: problem = cover->move(End::Closed); break;
        case CoverCommand::Reset: problem = cover->home(); break;
        case CoverCommand::OpenAsync: cover->start(End::Open); break;
        case CoverCommand::CloseAsync: cover->start(End::Closed); break;
    }
    if (!problem.empty()) return fail<bool>(ErrorCode::InvalidState, caller + ": " + problem);
    return true;
}

template <class Handle>
bool status(const Handle& handle, ZOX::ProtectiveCoverStatus& status) {
    std::shared_ptr<CoverMachine> cover = cover_for(handle, caller_name<Handle>());
    if (!cover) return false;
    status = cover->status();
    return true;
}

}  // namespace

// Members initialise in declaration order, so the machine exists before start_ is read. A movement
// begun by building the machine here therefore does not count as later than the watch.
CoverWatch::CoverWatch(const Camera& camera)
    : cover_(camera.info().support_protective_cover ? cover_of(camera) : nullptr),
      start_(CoverMachine::Clock::now()) {}

bool CoverWatch::open_now() const { return !cover_ || cover_->open_since(CoverMachine::Clock::now()); }

std::string CoverWatch::moved() const {
    if (!cover_ || cover_->open_since(start_)) return "";
    return std::string("the protective cover moved during the capture (it is ") + status_name(cover_->status()) +
           " now); capture again";
}

// An Open status at this point can mean that a movement begun after the watch has already arrived.
// Advice to open the cover would make no sense then, so moved() supplies the message.
std::string CoverWatch::blocked() const {
    if (!cover_ || cover_->open_since(start_)) return "";
    const ZOX::ProtectiveCoverStatus now = cover_->status();
    if (now == ZOX::ProtectiveCoverStatus_Open) return moved();
    if (now == ZOX::ProtectiveCoverStatus_Closed)
        return "the protective cover is closed; call OpenProtectiveCover first";
    return std::string("the protective cover is ") + status_name(now) + ", not open; call OpenProtectiveCover first";
}

template <CameraHandle H>
bool command_cover(const H& handle, CoverCommand c) { return command(handle, c); }
template <CameraHandle H>
bool cover_status(const H& handle, ZOX::ProtectiveCoverStatus& s) { return status(handle, s); }

// The template bodies are visible only in this source file, so each kind has to be instantiated
// here for callers elsewhere to link.
#define ZOX_INSTANTIATE(H) \
    template bool command_cover<H>(const H& handle, CoverCommand c); \
    template bool cover_status<H>(const H& handle, ZOX::ProtectiveCoverStatus& s);
ZOX_CAMERA_KINDS(ZOX_INSTANTIATE)
#undef ZOX_INSTANTIATE

}  // namespace zoxsim::cameras
