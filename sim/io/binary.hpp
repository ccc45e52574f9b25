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

namespace zoxsim::io {

// A double outside a float's range becomes the infinity an IEEE conversion gives (a plain cast
// of such a value is undefined); NaN stays NaN.
inline float to_float(double value) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return value > 0 ? infinity : -infinity;
    return static_cast<float>(value);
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
