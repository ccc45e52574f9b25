/*
 * Turns an SDK image or a caller's Mono8 bytes into a GrayImage that owns its pixels. gray_copy
 * converts inside the image object's read callback, with luma for the colour formats, while
 * gray_from_bytes copies the bytes unchanged. Both leave one byte per pixel and no padding between
 * rows, which GrayImage::sample relies on when it steps to the next row by the width.
 */
#include "vision/gray_image.hpp"

#include <algorithm>
#include <string>

#include "maps/failure.hpp"
#include "maps/objects.hpp"

namespace zoxsim::vision {

namespace {

// Rec. 601 luma in 8-bit fixed point: the weights sum to 256.
std::uint8_t luma(unsigned red, unsigned green, unsigned blue) {
    // Adding 128 rounds to the nearest value instead of down. White gives (255 * 256 + 128) >> 8 =
    // 255, so the result fits a byte.
    return static_cast<std::uint8_t>((77 * red + 150 * green + 29 * blue + 128) >> 8);
}

}  // namespace

GrayImage gray_copy(const ZOX::Image& image) {
    auto object = maps::live(image);
    return object->read([](const auto& view) {
        GrayImage gray;
        gray.width = view.size.width;
        gray.height = view.size.height;
        const std::size_t pixels = static_cast<std::size_t>(gray.width) * static_cast<std::size_t>(gray.height);
        gray.pixels.resize(pixels);
        const unsigned char* in = view.data;
        switch (view.format) {
        case ZOX::ImageType::Mono8:
            std::copy_n(in, pixels, gray.pixels.begin());
            break;
        case ZOX::ImageType::RGB8:
            for (std::size_t k = 0; k < pixels; ++k, in += 3) gray.pixels[k] = luma(in[0], in[1], in[2]);
            break;
        case ZOX::ImageType::BGR8:
            // luma takes red first, so the channels are passed in reverse.
            for (std::size_t k = 0; k < pixels; ++k, in += 3) gray.pixels[k] = luma(in[2], in[1], in[0]);
            break;
        default:
            throw Failure(ErrorCode::InvalidArgument, "an image of type " + maps::Kind<ZOX::Image>::format_text(view.format) +
                                                          " cannot be read; Mono8, RGB8 or BGR8 is needed");
        }
        return gray;
    });
}

GrayImage gray_from_bytes(const unsigned char* pixels, int width, int height) {
    const std::size_t count = maps::value_count<ZOX::Image>(ZOX::ImageType::Mono8, ZOX::Size{width, height});
    if (!pixels) throw Failure(ErrorCode::InvalidArgument, "the image pixels are a null pointer");
    GrayImage gray;
    gray.width = width;
    gray.height = height;
    gray.pixels.assign(pixels, pixels + count);
    return gray;
}

}  // namespace zoxsim::vision
