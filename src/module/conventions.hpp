#pragma once
// Conventions shared by every binding.

#include <pybind11/pybind11.h>

namespace pyzox {

namespace py = pybind11;

// Arguments are converted with the interpreter lock held, the SDK is called without it, and
// results are converted once it is held again. The guard also destroys by-value parameters
// without the lock, so bindings take Python objects and arrays by const reference.
using release_gil = py::call_guard<py::gil_scoped_release>;

}  // namespace pyzox
