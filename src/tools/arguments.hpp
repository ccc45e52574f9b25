#pragma once
// Array and list arguments of the tools. The SDK takes them as bare pointers and reads as many
// values as its documentation says, so each one is checked against that count before any SDK
// call, and reaches the SDK as memory whose values lie one after the other in row-major order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "module/arrays.hpp"
#include "module/conventions.hpp"

namespace pyzox {

using byte_array = array_argument<std::uint8_t>;
using double_array = array_argument<double>;

// Values the SDK reads from a camera's calibration lists, as X1::GetIntrinsicParameters gives
// them: the 3 x 3 camera matrix row after row, and five distortion coefficients.
inline constexpr std::size_t kIntrinsicValues = 9;
inline constexpr std::size_t kDistortionValues = 5;

// Raises ValueError naming the argument, the count the SDK reads and the count given.
inline void require_values(const char* what, std::size_t needed, std::size_t given) {
    if (given < needed)
        throw py::value_error(std::string(what) + " needs " + std::to_string(needed) + " values, got " +
                              std::to_string(given));
}

// The array's memory, once it is known to hold the `needed` values the SDK reads.
template <class T>
const T* values_of(const array_argument<T>& array, std::size_t needed, const char* what) {
    require_values(what, needed, array.size);
    return array.data;
}

// A list's storage for the SDK: null for an empty list, which the SDK takes as "not given";
// otherwise it must hold the `needed` values the SDK reads.
template <class T>
const T* values_of(const std::vector<T>& list, std::size_t needed, const char* what) {
    if (list.empty()) return nullptr;
    require_values(what, needed, list.size());
    return list.data();
}

}  // namespace pyzox
