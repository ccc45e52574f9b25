#pragma once
// Counter-based random numbers: each value is a pure function of (seed, pixel, stream), so a
// capture is the same whatever order or thread computes its pixels, and holds no generator
// state at all.

#include <cmath>
#include <cstdint>

namespace zoxsim::capture {

// Streams: one per use of randomness within a capture.
enum class Stream : std::uint64_t {
    DepthNoise = 1,
    MixedPixel = 2,
    MixedDepth = 3,
    Trueness = 4,  // once per device: its calibration error
    WrongOrder = 5,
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

// The standard normal quantile of u in (0, 1), by Acklam's rational approximation (relative
// error below 1.2e-9); most values need no logarithm, which keeps noise cheap per pixel.
inline double normal_quantile(double u) {
    constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                            1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                            6.680131188771972e+01,  -1.328068155288572e+01};
    constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                            -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                            3.754408661907416e+00};
    constexpr double low = 0.02425;
    if (u >= low && u <= 1.0 - low) {
        double q = u - 0.5, r = q * q;
        return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
               (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    }
    double q = std::sqrt(-2.0 * std::log(u < low ? u : 1.0 - u));
    double x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    return u < low ? x : -x;
}

// Standard normal.
inline double gaussian(std::uint64_t seed, std::uint64_t index, Stream stream, std::uint64_t offset = 0) {
    std::uint64_t bits = random_bits(seed, index, static_cast<std::uint64_t>(stream) + offset);
    return normal_quantile((static_cast<double>(bits >> 11) + 0.5) * 0x1.0p-53);  // strictly inside (0, 1)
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
