// Compensator_FixedMarkers: the one SDK object that lives and dies with its Python object.
// pybind11 runs the SDK constructor in __init__ and the SDK destructor when the Python object
// is freed; the SDK class cannot be copied, so neither can the Python one.

#include <ZOX/Maps.h>
#include <ZOX/Tools.h>

#include <tuple>

#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

using Compensator = ZOX::Compensator_FixedMarkers;

// The residual reads 0.0 when the SDK does not write it.
std::tuple<bool, double> update(Compensator& self, const ZOX::PointMap& pointmap, const ZOX::Image& image) {
    return with_outs<double>([&](double* error) { return self.Update(pointmap, image, *error) != 0; });
}

// The SDK works on the argument's own handle, so a handle it replaces shows in the argument too;
// the result is a second object holding the handle as the call left it.
std::tuple<bool, ZOX::PointMap> apply(Compensator& self, ZOX::PointMap& pointmap) {
    const bool status = self.Apply(pointmap) != 0;
    return {status, pointmap};
}

}  // namespace

void bind_Compensator_FixedMarkers(py::module_& m) {
    bound_class<Compensator>(m, "Compensator_FixedMarkers")
        .def(py::init<>())
        .def("Initialize", method<&Compensator::Initialize>)
        .def("Update", &update)
        .def("Apply", &apply);
}

}  // namespace pyzox
