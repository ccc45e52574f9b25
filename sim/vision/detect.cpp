// DetectCodedCircleMarker.

#include <algorithm>
#include <limits>

#include "maps/failure.hpp"
#include "vision/markers.hpp"
#include "vision/tools.hpp"

namespace zoxsim::vision {

// Searches a grey copy of the image for coded markers and fills the caller's array with their
// centres and codes, all inside reported.
void detect_coded_circle_markers(const ZOX::Image& image, const ZOX::CodedCircleMarkerType& type, int* count,
                                 ZOX::CodedCircleMarker* markers) {
    reported<void>([&] {
        // Zeroed before anything can throw, so a null marker area or a failed search leaves a
        // count of 0.
        if (count) *count = 0;
        if (!count || !markers)
            throw Failure(ErrorCode::InvalidArgument, "the marker count and the marker area must not be null");
        const std::vector<FoundMarker> found = find_markers(gray_copy(image), type);
        // Caps only the writes: the count below still takes the full number found.
        const std::size_t written = std::min(found.size(), kMaxMarkers);
        for (std::size_t k = 0; k < written; ++k)
            markers[k] = ZOX::CodedCircleMarker{found[k].centre.x(), found[k].centre.y(), found[k].code};
        *count = static_cast<int>(std::min<std::size_t>(found.size(), std::numeric_limits<int>::max()));
    });
}

}  // namespace zoxsim::vision
