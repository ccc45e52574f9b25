/*
 * Recomputes camera images of the projected patterns from the column and levels stored per pixel.
 * `render` checks the frame, pattern, sequence and buffer size, then adds the swing times
 * `pattern_value` to the offset of each lit pixel and applies gamma and rounding. `pattern_value`
 * divides by the period and the number of phase steps and shifts by the bit count, so it relies on
 * those checks.
 */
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
        auto n = index > 0.0 ? static_cast<std::uint64_t>(std::min(index, 1e15)) : 0;  // NaN gives 0
        // Neighbouring periods differ in one bit of the code. With a period of 16, column 85 lies
        // in period 5, whose code is 5 ^ 2 = 7; with 4 bits the patterns show -1, 1, 1, 1.
        std::uint64_t gray = n ^ (n >> 1);
        int bit = sequence.gray_bits - 1 - k;
        return (gray >> bit) & 1 ? 1.0 : -1.0;
    }
    k -= sequence.gray_bits;
    double shift = 2.0 * std::numbers::pi * k / sequence.phase_steps;
    return std::cos(2.0 * std::numbers::pi * column / period - shift);
}

void EncodedImages::render(int frame, int pattern, std::span<std::uint8_t> out) const {
    if (frame < 0 || frame >= std::min(frame_count, static_cast<int>(frames.size())))
        throw std::out_of_range("no such encoded image frame");
    if (pattern < 0 || pattern >= pattern_count()) throw std::out_of_range("no such pattern");
    // The record is a plain struct: refuse a sequence no capture makes rather than divide by it.
    if (!(sequence.period_px > 0.0) || !std::isfinite(sequence.period_px) || sequence.gray_bits < 1 ||
        sequence.gray_bits > 62 || sequence.phase_steps < 1)
        throw std::invalid_argument("encoded images hold no valid pattern sequence");
    const Frame& f = frames[frame];
    if (out.size() != f.column.size()) throw std::invalid_argument("encoded image buffer has the wrong size");
    const bool phase_step = pattern >= 2 + sequence.gray_bits;
    const std::vector<float>& swing = phase_step && f.fringe.size() == f.amplitude.size() ? f.fringe : f.amplitude;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double level = f.offset[i];
        // An unlit pixel keeps its offset alone, in every pattern.
        if (!std::isnan(f.column[i])) level += swing[i] * pattern_value(pattern, f.column[i]);
        level = level > 0.0 ? std::pow(std::min(level, 1.0), static_cast<double>(gamma)) : 0.0;
        out[i] = level > 0.0 ? static_cast<std::uint8_t>(255.0 * std::min(level, 1.0) + 0.5) : 0;  // NaN gives 0
    }
}

}  // namespace zoxsim::capture
