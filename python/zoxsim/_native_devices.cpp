#include "native.hpp"

namespace zoxsim_native {

void bind_devices(py::module_&) {}

}  // namespace zoxsim_native
