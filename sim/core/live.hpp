#pragma once
// Counts of the simulator's live objects per kind: whatever holds memory or a handle slot.
// zoxsim.live_objects() reports them, so tests can show that every object a call makes ends
// again, on failure paths too.
//
//     class MapObject { LiveToken live_{LiveKind::Image}; ... };   // counted while it exists

#include <ZOX/ZOX.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zoxsim {

enum class LiveKind : std::size_t {
    Image,
    PointMap,
    DepthMap,
    ConfidenceMap,
    CorrespondMap,
    Device,  // handles handed out: the devices themselves are the system's permanent state
    X1Camera,
    X2Camera,
    Compensator,
    PooledBlock,  // memory that Destroy with no_reuse false kept for a later object
};
inline constexpr std::size_t kLiveKindCount = 10;

void count_created(LiveKind kind);
void count_ended(LiveKind kind);
// For kinds whose owner knows the exact number (a pool), rather than one event at a time.
void set_live_count(LiveKind kind, std::int64_t count);
std::int64_t live_count(LiveKind kind);
// Every kind by its name ("images", "point_maps", ...), in LiveKind order.
std::vector<std::pair<std::string, std::int64_t>> live_counts();

// The kind of the objects behind each handle class.
template <class H>
inline constexpr LiveKind live_kind_of = [] {
    static_assert(sizeof(H) == 0, "not a handle class of the SDK");
    return LiveKind::Image;
}();
template <> inline constexpr LiveKind live_kind_of<ZOX::Image> = LiveKind::Image;
template <> inline constexpr LiveKind live_kind_of<ZOX::PointMap> = LiveKind::PointMap;
template <> inline constexpr LiveKind live_kind_of<ZOX::DepthMap> = LiveKind::DepthMap;
template <> inline constexpr LiveKind live_kind_of<ZOX::ConfidenceMap> = LiveKind::ConfidenceMap;
template <> inline constexpr LiveKind live_kind_of<ZOX::CorrespondMap> = LiveKind::CorrespondMap;
template <> inline constexpr LiveKind live_kind_of<ZOX::Device> = LiveKind::Device;
template <> inline constexpr LiveKind live_kind_of<ZOX::X1> = LiveKind::X1Camera;
template <> inline constexpr LiveKind live_kind_of<ZOX::X2> = LiveKind::X2Camera;

// A member that counts its owner as live for exactly as long as the owner exists.
class LiveToken {
public:
    explicit LiveToken(LiveKind kind) : kind_(kind) { count_created(kind_); }
    LiveToken(const LiveToken& other) : kind_(other.kind_) { count_created(kind_); }
    LiveToken& operator=(const LiveToken&) = delete;
    ~LiveToken() { count_ended(kind_); }

private:
    const LiveKind kind_;
};

}  // namespace zoxsim
