// X1_CustomTransformOptions and X2_CustomTransformOptions: a coordinate selection and a 4 x 4
// matrix that Python sets from a NumPy array and cannot read back.

#include <ZOX/X1.h>
#include <ZOX/X2.h>


#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>

#include "module/arrays.hpp"
#include "module/bindings.hpp"
#include "module/described.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

// Any float64 array, and anything NumPy casts to one. A strided or Fortran-ordered view is copied
// into a contiguous row-major buffer first, so the values are read row after row and never from
// beyond the array's storage.

template <class Options>
void set_transform(Options& options, const array_argument<double>& matrix) {
    constexpr auto needed = static_cast<py::ssize_t>(std::extent_v<decltype(Options::transform)>);
    if (matrix.size < static_cast<std::size_t>(needed)) {
        throw py::value_error("SetTransform needs " + std::to_string(needed) +
                              " values (a 4 x 4 matrix), got " + std::to_string(matrix.size));
    }
    std::copy_n(matrix.data, needed, options.transform);
}

template <class Options>
void bind_custom_transform_options(py::module_& m, const char* name) {
    bound_class<Options> options(m, name);
    options.def(py::init<>());
    bind_described_fields(options).def("SetTransform", &set_transform<Options>);
}

}  // namespace

void bind_X1_CustomTransformOptions(py::module_& m) {
    bind_custom_transform_options<ZOX::X1::CustomTransformOptions>(m, "X1_CustomTransformOptions");
}

void bind_X2_CustomTransformOptions(py::module_& m) {
    bind_custom_transform_options<ZOX::X2::CustomTransformOptions>(m, "X2_CustomTransformOptions");
}

}  // namespace pyzox
