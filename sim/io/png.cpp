// libpng reports errors by longjmp. Every libpng call therefore happens inside the small
// functions below that call setjmp; they hold no object with a destructor, and no exception
// ever passes through libpng's frames: errors come back as false with the message kept in
// the State, and the C++ callers throw from there.

#include "io/png.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "io/path.hpp"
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

// One interlace pass, or the whole image when there is none: its size and where its pixels go.
struct PngReader::Pass {
    png_uint_32 columns, rows;
    png_uint_32 first_column, first_row;
    int column_shift, row_shift;
};

// Rows of the passes in the order they decode, in blocks allocated as the rows arrive: memory
// grows with what the file really holds, never with what its header claims.
class PngReader::DecodedRows {
public:
    // Decoded rows are kept in blocks of at most this size (or one row) until the whole image has
    // decoded.
    static constexpr std::size_t kBlockBytes = std::size_t{8} << 20;

    explicit DecodedRows(std::uint64_t total_bytes) : left_(total_bytes) {}

    unsigned char* next(std::size_t row_bytes) {
        if (blocks_.empty() || used_ + row_bytes > block_bytes_) {
            block_bytes_ = static_cast<std::size_t>(std::max<std::uint64_t>(row_bytes, std::min<std::uint64_t>(kBlockBytes, left_)));
            blocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(block_bytes_));
            left_ -= std::min<std::uint64_t>(left_, block_bytes_);
            used_ = 0;
        }
        unsigned char* row = blocks_.back().get() + used_;
        used_ += row_bytes;
        rows_.push_back(row);
        return row;
    }
    const std::vector<unsigned char*>& rows() const { return rows_; }

private:
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::vector<unsigned char*> rows_;
    std::uint64_t left_;  // bytes of the rows still to come
    std::size_t block_bytes_ = 0;
    std::size_t used_ = 0;
};

namespace {

using State = PngReader::State;
using Pass = PngReader::Pass;
using DecodedRows = PngReader::DecodedRows;

// Larger sides are refused before any pixel memory is considered.
constexpr png_uint_32 kMaxSide = 1u << 16;
// Deflate cannot expand data by more than about 1032 times, so a file claiming more raw
// pixel data than that (with some slack for a small file) is lying about its dimensions.
constexpr std::uint64_t kMaxInflation = 1100;
constexpr std::uint64_t kInflationSlack = 1u << 16;
// Ancillary chunks (text, profiles, unknown ones) are never needed: bounded in size, count
// and decompressed size by libpng itself.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kMaxCachedChunks = 1000;
// Every known ancillary chunk but tRNS, as libpng lists chunk names: four letters and a NUL.
constexpr png_byte kSkippedChunks[] = "bKGD\0cHRM\0cICP\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
                                      "sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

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
    bool interlaced = false;
};

// Through the input file, so that a member of an archive is read within its own bytes.
void read_data(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<InputFile*>(png_get_io_ptr(png));
    if (const char* problem = file->try_read(data, length)) png_error(png, problem);
}

bool read_header(State* state, InputFile* file, Header* header) {
    if (setjmp(png_jmpbuf(state->png))) return false;
    png_set_read_fn(state->png, file, read_data);
    png_set_user_limits(state->png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(state->png, kMaxChunkBytes);
    png_set_chunk_cache_max(state->png, kMaxCachedChunks);
    png_set_crc_action(state->png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);  // a damaged chunk is an error
    // libpng allocates (and clears) a buffer of the length an ancillary chunk claims before it
    // reads the chunk, however short the file; chunks that are skipped are read in small
    // pieces instead. Only the transparency of the ancillary chunks is ever used.
    png_set_keep_unknown_chunks(state->png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(state->png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, sizeof kSkippedChunks / 5);
    png_read_info(state->png, state->info);

    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(state->png, state->info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr, nullptr);
    header->width = width;
    header->height = height;
    header->raw_row_bytes = png_get_rowbytes(state->png, state->info);
    header->colour = (colour_type & PNG_COLOR_MASK_COLOR) != 0;
    header->interlaced = interlace != PNG_INTERLACE_NONE;

    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state->png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(state->png);
    if (bit_depth == 16) png_set_scale_16(state->png);
    // Alpha, whether stored or made from a palette's transparency (tRNS), is dropped.
    png_set_strip_alpha(state->png);
    if (header->colour) png_set_bgr(state->png);
    // No interlace handling: the passes arrive as the small images they are, each row as it
    // decodes, and are put in place once the whole file has decoded.
    png_read_update_info(state->png, state->info);

    header->channels = png_get_channels(state->png, state->info);
    header->row_bytes = png_get_rowbytes(state->png, state->info);
    return true;
}

std::vector<Pass> passes_of(png_uint_32 width, png_uint_32 height, bool interlaced) {
    if (!interlaced) return {{width, height, 0, 0, 0, 0}};
    std::vector<Pass> passes;
    for (int pass = 0; pass < 7; ++pass) {
        const Pass p{PNG_PASS_COLS(width, pass),      PNG_PASS_ROWS(height, pass),     PNG_PASS_START_COL(pass),
                     PNG_PASS_START_ROW(pass),        PNG_PASS_COL_SHIFT(pass),        PNG_PASS_ROW_SHIFT(pass)};
        if (p.columns != 0 && p.rows != 0) passes.push_back(p);  // libpng skips empty passes too
    }
    return passes;
}

// libpng writes a whole image row's bytes for every row, even a pass's shorter one, so rows of
// a pass decode into `scratch` (one image row) and only their pixels are kept. Only our own
// code (the row blocks' allocation) may throw here, never from inside libpng.
bool read_rows(State* state, const std::vector<Pass>* passes, int channels, png_uint_32 width, unsigned char* scratch,
               DecodedRows* rows) {
    if (setjmp(png_jmpbuf(state->png))) return false;
    for (const Pass& pass : *passes) {
        const std::size_t row_bytes = std::size_t{pass.columns} * static_cast<std::size_t>(channels);
        const bool whole_rows = pass.columns == width;
        for (png_uint_32 y = 0; y < pass.rows; ++y) {
            unsigned char* row = rows->next(row_bytes);
            png_read_row(state->png, whole_rows ? row : scratch, nullptr);
            if (!whole_rows) std::memcpy(row, scratch, row_bytes);
        }
    }
    png_read_end(state->png, nullptr);
    return true;
}

// Writes go through the replacing file, so a failure names the system's reason for it.
struct Sink {
    ReplacingFile* file;
    bool failed = false;
};

void write_data(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (!sink->file->try_write(data, length)) {
        sink->failed = true;
        png_error(png, "write error");
    }
}

void flush_data(png_structp) {}

bool write_rows(State* state, Sink* sink, png_uint_32 width, png_uint_32 height, int colour_type, bool bgr,
                png_bytepp rows) {
    if (setjmp(png_jmpbuf(state->png))) return false;
    png_set_write_fn(state->png, sink, write_data, flush_data);
    png_set_IHDR(state->png, state->info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Camera images are noisy: zlib's default search finds few matches in them and is slow.
    // The left-neighbour difference and run-length matching give smaller files many times
    // faster; the compression level then only sizes zlib's tables.
    png_set_filter(state->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_strategy(state->png, Z_RLE);
    png_set_compression_level(state->png, 1);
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

PngReader::PngReader(const char* path) : PngReader(FilePart(file_name(path))) {}

PngReader::PngReader(const FilePart& part) : file_(part), state_(std::make_unique<State>(false)) {
    png_byte signature[8] = {};
    if (file_.length() < sizeof signature) file_.fail("the file is too short to be PNG");
    file_.read(signature, sizeof signature);
    if (png_sig_cmp(signature, 0, sizeof signature) != 0) file_.fail("it is not a PNG file");

    state_->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state_.get(), keep_error, ignore_warning);
    if (!state_->png || !(state_->info = png_create_info_struct(state_->png))) throw std::bad_alloc();
    png_set_sig_bytes(state_->png, sizeof signature);

    Header header;
    if (!read_header(state_.get(), &file_, &header)) file_.fail(std::string("damaged PNG: ") + state_->error);
    if (header.raw_row_bytes * header.height > kMaxInflation * file_.length() + kInflationSlack)
        file_.fail("its header claims " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                   " pixels, more than the file can hold");
    const int expected_channels = header.colour ? 3 : 1;
    if (header.channels != expected_channels ||
        header.row_bytes != std::uint64_t{header.width} * static_cast<std::uint64_t>(expected_channels))
        file_.fail("unsupported PNG layout");
    type_ = header.colour ? ZOX::ImageType::BGR8 : ZOX::ImageType::Mono8;
    size_ = {static_cast<int>(header.width), static_cast<int>(header.height)};

    passes_ = passes_of(header.width, header.height, header.interlaced);
    std::uint64_t total_bytes = 0;
    for (const Pass& pass : passes_) total_bytes += std::uint64_t{pass.columns} * pass.rows * static_cast<std::uint64_t>(expected_channels);
    auto decoded = std::make_unique<DecodedRows>(total_bytes);
    std::vector<unsigned char> scratch(static_cast<std::size_t>(header.row_bytes));
    if (!read_rows(state_.get(), &passes_, expected_channels, header.width, scratch.data(), decoded.get()))
        file_.fail(std::string("damaged PNG: ") + state_->error);
    decoded_ = std::move(decoded);
}

PngReader::~PngReader() = default;

void PngReader::read_pixels(unsigned char* pixels) const {
    const std::size_t channels = type_ == ZOX::ImageType::Mono8 ? 1 : 3;
    const std::size_t row_bytes = static_cast<std::size_t>(size_.width) * channels;
    const std::vector<unsigned char*>& rows = decoded_->rows();
    std::size_t next = 0;
    for (const Pass& pass : passes_) {
        for (png_uint_32 r = 0; r < pass.rows; ++r) {
            const unsigned char* in = rows[next++];
            unsigned char* out = pixels + (std::size_t{pass.first_row} + (std::size_t{r} << pass.row_shift)) * row_bytes;
            if (pass.column_shift == 0) {
                std::memcpy(out, in, std::size_t{pass.columns} * channels);
                continue;
            }
            for (png_uint_32 c = 0; c < pass.columns; ++c)
                std::memcpy(out + (std::size_t{pass.first_column} + (std::size_t{c} << pass.column_shift)) * channels,
                            in + std::size_t{c} * channels, channels);
        }
    }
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
    Sink sink{&file};
    const bool written = write_rows(&state, &sink, static_cast<png_uint_32>(size.width),
                                    static_cast<png_uint_32>(size.height),
                                    colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, type == ZOX::ImageType::BGR8,
                                    rows.data());
    if (sink.failed) file.fail_with_error();
    if (!written) file.fail(state.error);
    file.commit();
}

}  // namespace zoxsim::io
