#pragma once
// Array views of the image and map classes: buffer descriptions lying on the SDK's own memory,
// nothing copied. Rows follow each other without gaps and the values of one cell lie next to
// each other, as the SDK stores them. Descriptions are never read-only.

#include <ZOX/Maps.h>

#include <functional>

#include "module/conventions.hpp"

namespace pyzox {

// uint8 of shape (height, width) for Mono8 and (height, width, 3) for RGB8 and BGR8. An image
// with no pixels to show (a size of zero or less, a type without pixels, a null data pointer)
// gives the empty description: no dimensions, item size 0, empty format.
py::buffer_info image_view(const ZOX::Image& image);

// float64 of shape (height, width) for one value per cell, else (height, width, values). A null
// data pointer or a size that describes no memory gives zero rows and columns, never an array
// over a null pointer.
py::buffer_info grid_view(double* data, ZOX::Size size, py::ssize_t values_per_cell);

// The view of a result map or point map: asks the SDK for the size, then for the data.
template <class Map, class DataPtr>
py::buffer_info map_view(Map& map, DataPtr data_ptr, py::ssize_t values_per_cell) {
    ZOX::Size size = map.GetSize();
    return grid_view(std::invoke(data_ptr, map), size, values_per_cell);
}

}  // namespace pyzox
