// Buffer descriptions of the image and map classes.

#include "maps/views.hpp"

#include <cstdint>
#include <optional>

namespace pyzox {
namespace {

struct Extents {
    py::ssize_t rows;
    py::ssize_t cols;
};

// The extents the SDK's answer describes, or none when it describes no memory: a null pointer,
// an extent of zero or less, or more bytes than a buffer length can count (no SDK buffer is
// that large, and the consumer's length computation would overflow).
std::optional<Extents> extents_of(const void* data, ZOX::Size size, py::ssize_t cell_bytes) {
    const std::int64_t rows = size.height;  // widened before any product
    const std::int64_t cols = size.width;
    if (!data || rows <= 0 || cols <= 0) return std::nullopt;
    if (rows * cols > PY_SSIZE_T_MAX / cell_bytes) return std::nullopt;
    return Extents{rows, cols};
}

// Row-major description of `values` items of type T per cell; one value gives two dimensions.
template <class T>
py::buffer_info grid_buffer(T* data, Extents extents, py::ssize_t values) {
    const py::ssize_t item = sizeof(T);
    if (values == 1) return py::buffer_info(data, {extents.rows, extents.cols}, {extents.cols * item, item});
    return py::buffer_info(data, {extents.rows, extents.cols, values},
                           {extents.cols * values * item, values * item, item});
}

// Bytes per pixel shown by the view; 0 for a type without pixels or one the module does not know,
// whose memory it cannot describe.
py::ssize_t channels_of(ZOX::ImageType::Enum type) {
    switch (type) {
        case ZOX::ImageType::Mono8: return 1;
        case ZOX::ImageType::RGB8:
        case ZOX::ImageType::BGR8: return 3;
        default: return 0;
    }
}

}  // namespace

py::buffer_info image_view(const ZOX::Image& image) {
    const ZOX::Size size = image.GetSize();
    const py::ssize_t channels = channels_of(image.GetType());
    if (channels == 0 || size.width <= 0 || size.height <= 0) return py::buffer_info();
    unsigned char* data = image.GetDataPtr();
    std::optional<Extents> extents = extents_of(data, size, channels);
    if (!extents) return py::buffer_info();
    return grid_buffer(data, *extents, channels);
}

py::buffer_info grid_view(double* data, ZOX::Size size, py::ssize_t values_per_cell) {
    const py::ssize_t cell_bytes = values_per_cell * static_cast<py::ssize_t>(sizeof(double));
    std::optional<Extents> extents = extents_of(data, size, cell_bytes);
    return grid_buffer(data, extents.value_or(Extents{0, 0}), values_per_cell);
}

}  // namespace pyzox
