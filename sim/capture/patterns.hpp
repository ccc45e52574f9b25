#pragma once
// The encoded images of a capture: the camera frames of the projected pattern sequence. A
// capture keeps, per camera pixel, where the pixel sees the projector image and how strongly
// the pattern shows there; any frame of the sequence is rendered from that on request, so a
// capture does not pay for frames nobody asks for.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "capture/sensor.hpp"

namespace zoxsim::capture {

class EncodedImages {
public:
    // What one camera saw. Levels are fractions of full scale, before gamma.
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<float> column;     // projector column seen by each pixel; NaN where unlit
        std::vector<float> offset;     // mean level under the pattern
        std::vector<float> amplitude;  // how far the flat frames and the Gray code swing the level either way
        std::vector<float> fringe;     // the same for the phase steps, whose fine fringes the projector's
                                       // defocus softens; empty: as amplitude
    };

    PatternSequence sequence;
    float gamma = 1.0f;
    int frame_count = 0;  // 1, or 2 with the partner camera's frame
    std::array<Frame, 2> frames;

    int pattern_count() const { return frame_count > 0 ? sequence.count() : 0; }

    // Renders pattern `pattern` (0 projector full, 1 dark, then the Gray code bits from the most
    // significant one, then the phase steps) as seen by camera frame `frame`, as 8-bit grey
    // levels row after row. Throws std::out_of_range for a frame or pattern that does not
    // exist, and std::invalid_argument when `out` does not hold exactly one byte per pixel or
    // the sequence is not one a capture makes.
    void render(int frame, int pattern, std::span<std::uint8_t> out) const;

    // The pattern value in [-1, 1] that projector column `column` shows in pattern `pattern`.
    double pattern_value(int pattern, double column) const;
};

}  // namespace zoxsim::capture
