#pragma once
// Images as PNG files, through libpng. Mono8 is stored as 8-bit grey, RGB8 and BGR8 as 8-bit
// RGB colour with the channels in their right order. Reading gives Mono8 for grey files and
// BGR8 (the cameras' colour type) for colour ones; palettes are expanded, 16-bit samples
// scaled to 8 bits, and alpha (or transparency) dropped.

#include <ZOX/Types.h>

#include <memory>
#include <string>
#include <vector>

#include "io/input_file.hpp"

namespace zoxsim::io {

// Reads in two steps, so the caller allocates the pixels only once the whole file has decoded:
// what a load takes grows with the data the file really holds, not with what it claims.
class PngReader {
public:
    // Opens the file and decodes it; throws a Failure for a missing or unreadable file, a file
    // that is not PNG, a damaged or truncated file, or dimensions the file's length cannot hold.
    explicit PngReader(const char* path);
    explicit PngReader(const FilePart& part);  // a whole file or a member of an archive
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    ZOX::ImageType::Enum type() const { return type_; }
    ZOX::Size size() const { return size_; }
    // Copies the decoded image into `pixels`, row after row without gaps.
    void read_pixels(unsigned char* pixels) const;

    struct State;
    struct Pass;
    class DecodedRows;

private:
    InputFile file_;
    std::unique_ptr<State> state_;
    std::vector<Pass> passes_;
    std::unique_ptr<DecodedRows> decoded_;
    ZOX::ImageType::Enum type_ = ZOX::ImageType::None;
    ZOX::Size size_;
};

// Writes pixels of a Mono8, RGB8 or BGR8 image as a PNG file, replacing any earlier file only
// when complete; throws a Failure.
void write_png(const char* path, ZOX::ImageType::Enum type, ZOX::Size size, const unsigned char* pixels);

}  // namespace zoxsim::io
