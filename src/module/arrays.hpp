#pragma once
// NumPy arrays in and out of bindings that run without the interpreter lock. An array argument
// is read while the arguments are converted, with the lock held, so the binding sees only native
// values; a new array result is built after the lock is taken back.

#include <pybind11/numpy.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "module/conventions.hpp"

namespace pyzox {

// Arrays of element type T as the SDK takes them. An aligned, row-major ndarray of T is used as
// it is; any other array, view or array-like is converted by NumPy into a new one that is (a
// float array cast to uint8, a transposed or strided view copied), so the SDK never walks strides.
inline constexpr int kRowMajorAligned = int(py::array::c_style) | int(py::array::forcecast) |
                                         int(py::detail::npy_api::NPY_ARRAY_ALIGNED_);

template <class T>
using row_major_array = py::array_t<T, kRowMajorAligned>;

// An array argument: its values lie one after the other from `data`. The array stays alive until
// the call has returned.
template <class T>
struct array_argument {
    const T* data = nullptr;
    std::size_t size = 0;
    std::vector<py::ssize_t> shape;
};

// A float64 array result, copied into a new NumPy array once the lock is held.
struct double_array_result {
    std::vector<py::ssize_t> shape;
    std::vector<double> values;
};

}  // namespace pyzox

namespace pybind11::detail {

template <class T>
struct type_caster<pyzox::array_argument<T>> {
    using array = pyzox::row_major_array<T>;
    PYBIND11_TYPE_CASTER(pyzox::array_argument<T>, handle_type_name<array>::name);

    bool load(handle src, bool convert) {
        if (!convert && !array::check_(src)) return false;
        array converted = array::ensure(src);
        if (!converted) return false;
        value.data = converted.data();
        value.size = static_cast<std::size_t>(converted.size());
        value.shape.assign(converted.shape(), converted.shape() + converted.ndim());
        keep_ = std::move(converted);
        return true;
    }

private:
    object keep_;
};

template <>
struct type_caster<pyzox::double_array_result> {
    PYBIND11_TYPE_CASTER(pyzox::double_array_result, handle_type_name<array_t<double>>::name);

    bool load(handle, bool) { return false; }  // a result type only
    static handle cast(const pyzox::double_array_result& result, return_value_policy, handle) {
        return array_t<double>(result.shape, result.values.data()).release();
    }
};

}  // namespace pybind11::detail
