#pragma once
// Counter-based random numbers: each value is a pure function of (seed, pixel, stream), so a
// capture is the same whatever order or thread computes its pixels, and holds no generator
// state at all.

#include <cmath>
#include <cstdint>
#include <numbers>

namespace zoxsim::capture {

// Streams: one per use of randomness within a capture.
enum class Stream : std::uint64_t {
    DepthNoise = 1,
    MixedPixel = 2,
    MixedDepth = 3,
    ImageNoise = 16,  // + camera * 4 + channel
};

inline std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

inline std::uint64_t random_bits(std::uint64_t seed, std::uint64_t index, std::uint64_t stream) {
    return mix64(mix64(seed + 0x9e3779b97f4a7c15ULL * (stream + 1)) ^ (index * 0xd1b54a32d192ed03ULL + stream));
}

// Uniform in [0, 1).
inline double uniform(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

inline double uniform(std::uint64_t seed, std::uint64_t index, Stream stream, std::uint64_t offset = 0) {
    return uniform(random_bits(seed, index, static_cast<std::uint64_t>(stream) + offset));
}

// Standard normal (Box-Muller).
inline double gaussian(std::uint64_t seed, std::uint64_t index, Stream stream, std::uint64_t offset = 0) {
    std::uint64_t bits = random_bits(seed, index, static_cast<std::uint64_t>(stream) + offset);
    double u1 = (static_cast<double>(bits >> 11) + 1.0) * 0x1.0p-53;  // (0, 1]
    double u2 = uniform(mix64(bits));
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// Approximately standard normal and four times cheaper: the sum of four uniforms (tails cut at
// 3.5 sigma), good enough for sensor grain.
inline double rough_gaussian(std::uint64_t seed, std::uint64_t index, Stream stream, std::uint64_t offset = 0) {
    std::uint64_t bits = random_bits(seed, index, static_cast<std::uint64_t>(stream) + offset);
    double sum = static_cast<double>(bits & 0xffff) + static_cast<double>((bits >> 16) & 0xffff) +
                 static_cast<double>((bits >> 32) & 0xffff) + static_cast<double>(bits >> 48);
    return (sum / 65536.0 - 2.0) * 1.7320508075688772;  // variance of the sum is 1/3
}

}  // namespace zoxsim::capture
