// Coded circle markers: the marker type, a found marker, and their detection in an SDK image or
// in a NumPy array of pixels.

#include <ZOX/Maps.h>
#include <ZOX/Tools.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "module/bindings.hpp"
#include "module/described.hpp"
#include "module/conventions.hpp"
#include "tools/arguments.hpp"

namespace pyzox {
namespace {

// The SDK call carries no capacity: this area size is the contract with it.
constexpr int kMarkerArea = 1000;

// The markers the SDK reported, in its order: none for a count of zero or less, and never more
// than the area holds, whatever count it reports.
std::vector<ZOX::CodedCircleMarker> detect(const ZOX::Image& image, const ZOX::CodedCircleMarkerType& type) {
    std::vector<ZOX::CodedCircleMarker> area(kMarkerArea);  // each x 0.0, y 0.0, code 0
    int count = 0;
    ZOX::DetectCodedCircleMarker(image, type, &count, area.data());
    area.resize(std::clamp(count, 0, kMarkerArea));
    return area;
}

// How an array of pixels is shown to the SDK as an image.
struct PixelLayout {
    ZOX::ImageType::Enum type;
    ZOX::Size size;
};

int image_extent(py::ssize_t extent) {
    if (extent > INT_MAX)
        throw py::value_error("DetectCodedCircleMarker: an image side of " + std::to_string(extent) +
                              " pixels is more than an image can have");
    return static_cast<int>(extent);
}

// Rows by columns is Mono8, rows by columns by 1 too, rows by columns by 3 is BGR8. Any other
// shape would have the SDK read pixels the array does not hold, or mix up their channels.
PixelLayout pixel_layout(const byte_array& pixels) {
    const auto dims = static_cast<py::ssize_t>(pixels.shape.size());
    if (dims < 2 || dims > 3)
        throw py::value_error("DetectCodedCircleMarker: the image array needs 2 or 3 dimensions (rows, columns "
                              "and optionally 1 or 3 channels), got " +
                              std::to_string(dims));
    const py::ssize_t channels = dims == 3 ? pixels.shape[2] : 1;
    if (channels != 1 && channels != 3)
        throw py::value_error("DetectCodedCircleMarker: the image array needs 1 or 3 channels, got " +
                              std::to_string(channels));
    return {channels == 3 ? ZOX::ImageType::BGR8 : ZOX::ImageType::Mono8,
            ZOX::Size{image_extent(pixels.shape[1]), image_extent(pixels.shape[0])}};
}

bool is_empty_handle(const ZOX::Image& image) {
    const ZOX::Image empty;
    return std::memcmp(&image, &empty, sizeof image) == 0;
}

// An SDK image lying on the caller's pixels for the length of one call, destroyed afterwards.
// no_reuse is true: the memory is the caller's, never the SDK's to keep.
class BorrowedImage {
public:
    BorrowedImage(const PixelLayout& layout, unsigned char* pixels)
        : image_(ZOX::Image::Create(layout.type, layout.size, pixels, false)) {}
    ~BorrowedImage() {
        // Destroying a failed creation would only replace the last error that explains it.
        if (!is_empty_handle(image_)) ZOX::Image::Destroy(image_, true);
    }
    BorrowedImage(const BorrowedImage&) = delete;
    BorrowedImage& operator=(const BorrowedImage&) = delete;

    const ZOX::Image& image() const { return image_; }

private:
    ZOX::Image image_;
};

std::vector<ZOX::CodedCircleMarker> detect_in_image(const ZOX::Image& image, const ZOX::CodedCircleMarkerType& type) {
    return detect(image, type);
}

std::vector<ZOX::CodedCircleMarker> detect_in_array(const byte_array& pixels, const ZOX::CodedCircleMarkerType& type) {
    const PixelLayout layout = pixel_layout(pixels);
    // Detection only reads the pixels; the SDK's Create takes them without const.
    auto* data = const_cast<unsigned char*>(pixels.data);
    const BorrowedImage borrowed(layout, data);
    return detect(borrowed.image(), type);
}

}  // namespace

void bind_CodedCircleMarkerType(py::module_& m) {
    bound_class<ZOX::CodedCircleMarkerType> type(m, "CodedCircleMarkerType");
    type.def(py::init<>());
    bind_described_fields(type);
}

void bind_CodedCircleMarker(py::module_& m) {
    bound_class<ZOX::CodedCircleMarker> marker(m, "CodedCircleMarker");
    marker.def(py::init<>());
    bind_described_fields(marker);
}

void bind_DetectCodedCircleMarker_image(py::module_& m) {
    def(m, "DetectCodedCircleMarker", &detect_in_image);
}

void bind_DetectCodedCircleMarker_array(py::module_& m) { def(m, "DetectCodedCircleMarker", &detect_in_array); }

}  // namespace pyzox
