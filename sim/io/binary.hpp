#pragma once
// Numbers as they are stored in files: little-endian bytes, floats narrowed without undefined
// behaviour, and the shortest decimal text that reads back to the same value.

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zoxsim::io {

// A double outside a float's range becomes the infinity an IEEE conversion gives (a plain cast
// of such a value is undefined); NaN stays NaN.
inline float to_float(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    return value > largest ? infinity : value < -largest ? -infinity : static_cast<float>(value);
}

// out[k] = to_float(in[k] * scale) for n values. On x86-64 the processor's own conversion does
// it, two values at a time: it is defined for every input (beyond a float's range it gives the
// infinity, NaN stays NaN), so the loop needs no compare per value.
inline void to_floats(const double* in, std::size_t n, double scale, float* out) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128d factor = _mm_set1_pd(scale);
    for (; k + 2 <= n; k += 2) {
        const __m128 pair = _mm_cvtpd_ps(_mm_mul_pd(_mm_loadu_pd(in + k), factor));
        _mm_storel_pi(reinterpret_cast<__m64*>(out + k), pair);
    }
#endif
    for (; k < n; ++k) out[k] = to_float(in[k] * scale);
}

template <class T>
void put_little_endian(unsigned char* out, T value) {
    using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>;
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t k = 0; k < sizeof bits; ++k) out[k] = static_cast<unsigned char>(bits >> (8 * k));
}

// Appends the shortest text of `value` that reads back to it; "nan" for any NaN.
template <class F>
void append_number(std::string& out, F value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

}  // namespace zoxsim::io
