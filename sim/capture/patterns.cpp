#include "capture/patterns.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zoxsim::capture {

double EncodedImages::pattern_value(int pattern, double column) const {
    if (pattern == 0) return 1.0;
    if (pattern == 1) return -1.0;
    const double period = sequence.period_px;
    int k = pattern - 2;
    if (k < sequence.gray_bits) {
        double index = std::floor(column / period);
        auto n = static_cast<std::uint64_t>(std::clamp(index, 0.0, 1e15));
        std::uint64_t gray = n ^ (n >> 1);
        int bit = sequence.gray_bits - 1 - k;
        return (gray >> bit) & 1 ? 1.0 : -1.0;
    }
    k -= sequence.gray_bits;
    double shift = 2.0 * std::numbers::pi * k / sequence.phase_steps;
    return std::cos(2.0 * std::numbers::pi * column / period - shift);
}

void EncodedImages::render(int frame, int pattern, std::span<std::uint8_t> out) const {
    if (frame < 0 || frame >= frame_count) throw std::out_of_range("no such encoded image frame");
    if (pattern < 0 || pattern >= pattern_count()) throw std::out_of_range("no such pattern");
    const Frame& f = frames[frame];
    if (out.size() != f.column.size()) throw std::invalid_argument("encoded image buffer has the wrong size");
    for (std::size_t i = 0; i < out.size(); ++i) {
        double level = f.offset[i];
        if (!std::isnan(f.column[i])) level += f.amplitude[i] * pattern_value(pattern, f.column[i]);
        level = std::pow(std::clamp(level, 0.0, 1.0), static_cast<double>(gamma));
        out[i] = static_cast<std::uint8_t>(std::lround(255.0 * level));
    }
}

}  // namespace zoxsim::capture
