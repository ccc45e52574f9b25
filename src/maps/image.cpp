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

// The handle comes by value, so None fails argument conversion before the SDK is called. Unlike
// destroy_without_reuse, this passes on the caller's no_reuse.
void destroy_image(ZOX::Image img, bool no_reuse) { ZOX::Image::Destroy(img, no_reuse); }

}  // namespace

void bind_ImageTypeToString(py::module_& m) {
    def(m, "ImageTypeToString", &ZOX::ImageType::ToString);
}

void bind_ImageTypeGetPixelSize(py::module_& m) {
    def(m, "ImageTypeGetPixelSize", &ZOX::ImageType::GetPixelSize);
}

void bind_ImageCreate(py::module_& m) { def(m, "ImageCreate", &create_image); }

void bind_ImageDestroy(py::module_& m) {
    // The default of true makes ImageDestroy(img) do the same as Image.Destroy(img); only this
    // binding lets Python pass false.
    def(m, "ImageDestroy", &destroy_image, "Destroy the image", py::arg("img"), py::arg("no_reuse") = true);
}

void bind_Image(py::module_& m) {
    // pybind11 needs the buffer_protocol tag here, or def_buffer below fails at registration. A
    // 640 x 480 RGB8 image then shows as shape (480, 640, 3) with strides (1920, 3, 1), a Mono8
    // one as (480, 640) with strides (640, 1).
    bound_class<ZOX::Image>(m, "Image", py::buffer_protocol())
        .def(py::init<>())
        .def_static("CreateFromFile", &ZOX::Image::CreateFromFile)
        .def_static("Destroy", &destroy_without_reuse<ZOX::Image>)
        .def("IsValid", method<&ZOX::Image::IsValid>)
        .def("GetSize", method<&ZOX::Image::GetSize>)
        .def("SaveImage", method<&ZOX::Image::SaveImage>)
        .def("GetType", method<&ZOX::Image::GetType>)
        .def("Clone", method<&ZOX::Image::Clone>)
        .def_buffer(&image_view);
}

}  // namespace pyzox
