// libpng reports errors by longjmp. Every libpng call therefore happens inside the small
// functions below that call setjmp; they hold no object with a destructor, and no exception
// ever passes through libpng's frames: errors come back as false with the message kept in
// the State, and the C++ callers throw from there.

#include "io/png.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "io/replacing_file.hpp"
#include "maps/failure.hpp"

namespace zoxsim::io {

// libpng's structures for one file, released with it. Only pointers to it enter the
// functions that call setjmp.
struct PngReader::State {
    explicit State(bool for_writing) : writing(for_writing) {}
    ~State() {
        if (writing) png_destroy_write_struct(&png, info ? &info : nullptr);
        else if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const bool writing;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[256] = {};
};

namespace {

using State = PngReader::State;

// Larger sides are refused before any pixel memory is considered.
constexpr png_uint_32 kMaxSide = 1u << 16;
// Deflate cannot expand data by more than about 1032 times, so a file claiming more raw
// pixel data than that (with some slack for a small file) is lying about its dimensions.
constexpr std::uint64_t kMaxInflation = 1100;
constexpr std::uint64_t kInflationSlack = 1u << 16;

void keep_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<State*>(png_get_error_ptr(png));
    std::strncpy(state->error, message ? message : "unknown libpng error", sizeof state->error - 1);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::uint64_t raw_row_bytes = 0;  // as stored, before any transformation
    int channels = 0;                 // after the transformations
    std::uint64_t row_bytes = 0;
    bool colour = false;
};

bool read_header(State* state, std::FILE* file, Header* header) {
    if (setjmp(png_jmpbuf(state->png))) return false;
    png_init_io(state->png, file);
    png_set_user_limits(state->png, kMaxSide, kMaxSide);
    png_set_crc_action(state->png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);  // a damaged chunk is an error
    png_read_info(state->png, state->info);

    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(state->png, state->info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr, nullptr);
    header->width = width;
    header->height = height;
    header->raw_row_bytes = png_get_rowbytes(state->png, state->info);
    header->colour = (colour_type & PNG_COLOR_MASK_COLOR) != 0;

    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state->png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(state->png);
    if (bit_depth == 16) png_set_scale_16(state->png);
    // Transparency (tRNS) is never expanded into alpha, so stripping alpha drops it too.
    if (colour_type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(state->png);
    if (header->colour) png_set_bgr(state->png);
    png_set_interlace_handling(state->png);
    png_read_update_info(state->png, state->info);

    header->channels = png_get_channels(state->png, state->info);
    header->row_bytes = png_get_rowbytes(state->png, state->info);
    return true;
}

bool read_rows(State* state, png_bytepp rows) {
    if (setjmp(png_jmpbuf(state->png))) return false;
    png_read_image(state->png, rows);
    png_read_end(state->png, nullptr);
    return true;
}

bool write_rows(State* state, std::FILE* file, png_uint_32 width, png_uint_32 height, int colour_type, bool bgr,
                png_bytepp rows) {
    if (setjmp(png_jmpbuf(state->png))) return false;
    png_init_io(state->png, file);
    png_set_IHDR(state->png, state->info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state->png, state->info);
    if (bgr) png_set_bgr(state->png);
    png_write_image(state->png, rows);
    png_write_end(state->png, state->info);
    return true;
}

// Row pointers into packed pixels. libpng copies each row before transforming it, so the
// pixels it is given to write are never changed.
std::vector<png_bytep> row_pointers(const unsigned char* pixels, ZOX::Size size, std::size_t row_bytes) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(size.height));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(pixels + y * row_bytes);
    return rows;
}

}  // namespace

PngReader::PngReader(const char* path) : file_(path), state_(std::make_unique<State>(false)) {
    png_byte signature[8] = {};
    if (file_.length() < sizeof signature) file_.fail("the file is too short to be PNG");
    file_.read(signature, sizeof signature);
    if (png_sig_cmp(signature, 0, sizeof signature) != 0) file_.fail("it is not a PNG file");

    state_->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state_.get(), keep_error, ignore_warning);
    if (!state_->png || !(state_->info = png_create_info_struct(state_->png))) throw std::bad_alloc();
    png_set_sig_bytes(state_->png, sizeof signature);

    Header header;
    if (!read_header(state_.get(), file_.stream(), &header)) file_.fail(std::string("damaged PNG: ") + state_->error);
    if (header.raw_row_bytes * header.height > kMaxInflation * file_.length() + kInflationSlack)
        file_.fail("its header claims " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                   " pixels, more than the file can hold");
    const int expected_channels = header.colour ? 3 : 1;
    if (header.channels != expected_channels ||
        header.row_bytes != std::uint64_t{header.width} * static_cast<std::uint64_t>(expected_channels))
        file_.fail("unsupported PNG layout");
    type_ = header.colour ? ZOX::ImageType::BGR8 : ZOX::ImageType::Mono8;
    size_ = {static_cast<int>(header.width), static_cast<int>(header.height)};
}

PngReader::~PngReader() = default;

void PngReader::read_pixels(unsigned char* pixels) {
    const std::size_t row_bytes = static_cast<std::size_t>(size_.width) * (type_ == ZOX::ImageType::Mono8 ? 1 : 3);
    std::vector<png_bytep> rows = row_pointers(pixels, size_, row_bytes);
    if (!read_rows(state_.get(), rows.data())) file_.fail(std::string("damaged PNG: ") + state_->error);
}

void write_png(const char* path, ZOX::ImageType::Enum type, ZOX::Size size, const unsigned char* pixels) {
    const bool colour = type == ZOX::ImageType::RGB8 || type == ZOX::ImageType::BGR8;
    if (!colour && type != ZOX::ImageType::Mono8)
        throw Failure(ErrorCode::InvalidArgument, "only Mono8, RGB8 and BGR8 images can be saved as PNG");
    const std::size_t row_bytes = static_cast<std::size_t>(size.width) * (colour ? 3 : 1);
    std::vector<png_bytep> rows = row_pointers(pixels, size, row_bytes);

    ReplacingFile file(path);
    State state(true);
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, keep_error, ignore_warning);
    if (!state.png || !(state.info = png_create_info_struct(state.png))) throw std::bad_alloc();
    const bool written = write_rows(&state, file.stream(), static_cast<png_uint_32>(size.width),
                                    static_cast<png_uint_32>(size.height),
                                    colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, type == ZOX::ImageType::BGR8,
                                    rows.data());
    if (!written) throw Failure(ErrorCode::FileError, "cannot write '" + std::string(path) + "': " + state.error);
    file.commit();
}

}  // namespace zoxsim::io
