#pragma once
// Images as PNG files, through libpng. Mono8 is stored as 8-bit grey, RGB8 and BGR8 as 8-bit
// RGB colour with the channels in their right order. Reading gives Mono8 for grey files and
// BGR8 (the cameras' colour type) for colour ones; palettes are expanded, 16-bit samples
// scaled to 8 bits, and alpha (or transparency) dropped.

#include <ZOX/Types.h>

#include <memory>
#include <string>

#include "io/input_file.hpp"

namespace zoxsim::io {

// Reads in two steps, so the caller allocates the pixels only once the header is known good.
class PngReader {
public:
    // Opens the file and reads its header; throws a Failure for a missing or unreadable file, a
    // file that is not PNG, a damaged header, or dimensions the file's length cannot hold.
    explicit PngReader(const char* path);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    ZOX::ImageType::Enum type() const { return type_; }
    ZOX::Size size() const { return size_; }
    // Decodes every row into `pixels`, row after row without gaps; throws a Failure for a
    // truncated or damaged file.
    void read_pixels(unsigned char* pixels);

    struct State;

private:
    InputFile file_;
    std::unique_ptr<State> state_;
    ZOX::ImageType::Enum type_ = ZOX::ImageType::None;
    ZOX::Size size_;
};

// Writes pixels of a Mono8, RGB8 or BGR8 image as a PNG file, replacing any earlier file only
// when complete; throws a Failure.
void write_png(const char* path, ZOX::ImageType::Enum type, ZOX::Size size, const unsigned char* pixels);

}  // namespace zoxsim::io
