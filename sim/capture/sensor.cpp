#include "capture/sensor.hpp"

#include <cmath>

namespace zoxsim::capture {

const ModeTraits* mode_traits(ZOX::CaptureMode mode) {
    // Fewer, coarser fringes are faster and noisier; Robust uses fine fringes with a margin for
    // overexposure; the swept line of SwingLineScan is slow and precise.
    static constexpr ModeTraits fast{40.0, 4, 1.6, 1.0};
    static constexpr ModeTraits normal{20.0, 4, 1.0, 1.0};
    static constexpr ModeTraits ultra{20.0, 8, 0.65, 1.0};
    static constexpr ModeTraits robust{10.0, 6, 1.2, 1.3};
    static constexpr ModeTraits anti_inter_reflection{10.0, 8, 1.1, 1.0};
    static constexpr ModeTraits swing_line_scan{10.0, 16, 0.5, 1.0};
    switch (mode) {
        case ZOX::CaptureMode_Fast: return &fast;
        case ZOX::CaptureMode_Normal: return &normal;
        case ZOX::CaptureMode_Ultra: return &ultra;
        case ZOX::CaptureMode_Robust: return &robust;
        case ZOX::CaptureMode_AntiInterReflection: return &anti_inter_reflection;
        case ZOX::CaptureMode_SwingLineScan: return &swing_line_scan;
        default: return nullptr;
    }
}

PatternSequence pattern_sequence(const ModeTraits& traits, int projector_width) {
    PatternSequence sequence;
    sequence.period_px = traits.period_px;
    sequence.phase_steps = traits.phase_steps;
    double periods = std::ceil(projector_width / traits.period_px);
    sequence.gray_bits = periods > 1.0 ? static_cast<int>(std::ceil(std::log2(periods))) : 1;
    return sequence;
}

}  // namespace zoxsim::capture
