// Compensator_FixedMarkers: markers fixed in the scene show how far the camera has drifted
// since a reference capture, and later point maps are moved back by that drift.

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "core/live.hpp"
#include "maps/failure.hpp"
#include "vision/marker_positions.hpp"
#include "vision/rigid.hpp"
#include "vision/tools.hpp"

namespace zoxsim::vision {

namespace {

// The SDK gives the compensator no marker type: it looks for the default one.
const ZOX::CodedCircleMarkerType kFixedMarkerType{};

// A rigid motion needs 3 points at least, whatever the caller asks for.
constexpr int kLeastMarkers = 3;

class FixedMarkerCompensator {
public:
    void initialize(const ZOX::PointMap& pointmap, const ZOX::Image& image, int min_markers) {
        const int needed = std::max(min_markers, kLeastMarkers);
        std::map<int, Vec3> reference = marker_positions(pointmap, image, kFixedMarkerType);
        if (static_cast<long>(reference.size()) < needed)
            throw Failure(ErrorCode::NotFound, std::to_string(reference.size()) + " fixed markers found; at least " +
                                                   std::to_string(needed) + " are needed");
        std::lock_guard lock(mutex_);
        reference_ = std::move(reference);
        needed_ = needed;
        drift_ = Motion::Identity();
    }

    // The RMS residual of the fitted drift, millimetres.
    double update(const ZOX::PointMap& pointmap, const ZOX::Image& image) {
        std::map<int, Vec3> reference;
        int needed;
        {
            std::lock_guard lock(mutex_);
            if (!drift_) throw not_initialized();
            reference = reference_;
            needed = needed_;
        }
        const MatchedPositions matched = match_codes(reference, marker_positions(pointmap, image, kFixedMarkerType));
        if (static_cast<long>(matched.first.size()) < needed)
            throw Failure(ErrorCode::NotFound, std::to_string(matched.first.size()) +
                                                   " of the reference markers found again; at least " +
                                                   std::to_string(needed) + " are needed");
        const RigidFit fit = fit_rigid(matched.first, matched.second);
        std::lock_guard lock(mutex_);
        drift_ = fit.motion;
        return fit.rms * 1000.0;
    }

    void apply(const ZOX::PointMap& pointmap) const {
        Motion back;
        {
            std::lock_guard lock(mutex_);
            if (!drift_) throw not_initialized();
            back = drift_->inverse();
        }
        move_point_map(pointmap, back.linear(), back.translation());
    }

private:
    static Failure not_initialized() {
        return Failure(ErrorCode::InvalidState, "the compensator has no reference markers: call Initialize first");
    }

    mutable std::mutex mutex_;
    std::map<int, Vec3> reference_;
    int needed_ = kLeastMarkers;
    std::optional<Motion> drift_;  // current = drift * reference; empty before Initialize succeeds
    LiveToken live_{LiveKind::Compensator};
};

FixedMarkerCompensator& compensator(void* state) {
    if (!state)
        throw Failure(ErrorCode::InvalidState, "this compensator was not constructed: its state is missing");
    return *static_cast<FixedMarkerCompensator*>(state);
}

}  // namespace

void* create_compensator() { return new FixedMarkerCompensator; }

void destroy_compensator(void* state) { delete static_cast<FixedMarkerCompensator*>(state); }

int compensator_initialize(void* state, const ZOX::PointMap& pointmap, const ZOX::Image& image, int min_markers) {
    return reported<int>([&] {
        compensator(state).initialize(pointmap, image, min_markers);
        return 0;
    });
}

// Update and Apply answer with a flag, nonzero for success.
int compensator_update(void* state, const ZOX::PointMap& pointmap, const ZOX::Image& image, double& error) {
    return reported<bool>([&] {
        error = compensator(state).update(pointmap, image);
        return true;
    });
}

int compensator_apply(void* state, ZOX::PointMap& pointmap) {
    return reported<bool>([&] {
        compensator(state).apply(pointmap);
        return true;
    });
}

}  // namespace zoxsim::vision
