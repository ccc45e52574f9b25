// Image types, ImageCreate, ImageDestroy and the Image class with its array view.

#include <ZOX/Maps.h>

#include "maps/handles.hpp"
#include "maps/views.hpp"
#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

// The SDK provides the pixel memory: no data of ours, copy true.
ZOX::Image create_image(ZOX::ImageType::Enum type, const ZOX::Size& size) {
    return ZOX::Image::Create(type, size, nullptr, true);
}

// Taking the handle by value makes pybind11 refuse None before the SDK is reached. Unlike
// `destroy_without_reuse`, this passes the caller's flag on.
void destroy_image(ZOX::Image img, bool no_reuse) { ZOX::Image::Destroy(img, no_reuse); }

}  // namespace

void bind_ImageTypeToString(py::module_& m) {
    m.def("ImageTypeToString", &ZOX::ImageType::ToString, release_gil());
}

void bind_ImageTypeGetPixelSize(py::module_& m) {
    m.def("ImageTypeGetPixelSize", &ZOX::ImageType::GetPixelSize, release_gil());
}

// No argument names are given, so Python must pass type and size by position.
void bind_ImageCreate(py::module_& m) { m.def("ImageCreate", &create_image, release_gil()); }

void bind_ImageDestroy(py::module_& m) {
    // With the default, `ImageDestroy(img)` makes the same SDK call as `Image.Destroy(img)`; only
    // `no_reuse=False` differs.
    m.def("ImageDestroy", &destroy_image, "Destroy the image", py::arg("img"), py::arg("no_reuse") = true,
          release_gil());
}

void bind_Image(py::module_& m) {
    // `py::buffer_protocol()` is what allows `def_buffer` at the end. The view callback has no
    // lock release because it runs inside Python's buffer request. Arrays made from it share the
    // SDK's pixels, so writing to one changes the image.
    py::class_<ZOX::Image>(m, "Image", py::buffer_protocol())
        .def(py::init<>(), release_gil())
        .def_static("CreateFromFile", &ZOX::Image::CreateFromFile, release_gil())
        .def_static("Destroy", &destroy_without_reuse<ZOX::Image>, release_gil())
        .def("IsValid", method<&ZOX::Image::IsValid>, release_gil())
        .def("GetSize", method<&ZOX::Image::GetSize>, release_gil())
        .def("SaveImage", method<&ZOX::Image::SaveImage>, release_gil())
        .def("GetType", method<&ZOX::Image::GetType>, release_gil())
        .def("Clone", method<&ZOX::Image::Clone>, release_gil())
        .def_buffer(&image_view);
}

}  // namespace pyzox
