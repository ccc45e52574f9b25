#include "native.hpp"

namespace zoxsim_native {

void bind_maps(py::module_&) {}

}  // namespace zoxsim_native
