/*
 * Opens a .npy file in two steps: the constructor reads and checks the header, and read then takes
 * the values behind it. Both go through one InputFile whose position moves forward, so the
 * constructor leaves it exactly at the first value. The header is searched as text for three keys
 * rather than parsed as a Python dictionary. Failed checks throw only a bare reason; the
 * constructor catches it and hands it to the file to report.
 */
#include "replay/npy.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <limits>

#include "core/errors.hpp"

namespace zoxsim::replay {
namespace {

constexpr unsigned char kMagic[6] = {0x93, 'N', 'U', 'M', 'P', 'Y'};
// NumPy writes headers of a few hundred bytes; anything far longer is not one of ours.
constexpr std::size_t kMaxHeader = 1 << 16;
constexpr std::size_t kMaxDimensions = 8;

[[noreturn]] void malformed(const std::string& what) { throw Failure(ErrorCode::FileError, what); }

// The text after `key` up to the delimiter that ends its value, e.g. 'descr': '<f8'.
std::string value_of(const std::string& header, const char* key) {
    // The quotes belong to the search, so a key matches only as a whole quoted word.
    const std::string quoted = std::string("'") + key + "'";
    const std::size_t at = header.find(quoted);
    if (at == std::string::npos) malformed(std::string("the header has no ") + key);
    std::size_t colon = header.find(':', at + quoted.size());
    if (colon == std::string::npos) malformed(std::string("the header's ") + key + " has no value");
    std::size_t begin = colon + 1;
    while (begin < header.size() && header[begin] == ' ') ++begin;
    if (begin >= header.size()) malformed(std::string("the header's ") + key + " has no value");
    std::size_t end;
    // Three forms of value: a tuple runs through its closing parenthesis, so the commas inside do
    // not end it; a string keeps its quotes, which is why the constructor compares with '<f8'
    // quotes included; a bare word such as False stops before the comma or brace.
    if (header[begin] == '(') {
        end = header.find(')', begin);
        if (end == std::string::npos) malformed("the header's shape does not end");
        ++end;
    } else if (header[begin] == '\'') {
        end = header.find('\'', begin + 1);
        if (end == std::string::npos) malformed(std::string("the header's ") + key + " does not end");
        ++end;
    } else {
        end = header.find_first_of(",}", begin);
        if (end == std::string::npos) end = header.size();
    }
    std::string value = header.substr(begin, end - begin);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

std::string shape_text(std::span<const std::size_t> shape) {
    std::string text = "(";
    for (std::size_t k = 0; k < shape.size(); ++k) text += (k ? ", " : "") + std::to_string(shape[k]);
    // One dimension gets Python's trailing comma: {5} gives "(5,)" and {2, 3} gives "(2, 3)".
    return text + (shape.size() == 1 ? ",)" : ")");
}

}  // namespace

std::vector<std::size_t> npy_shape(const std::string& header) {
    const std::string text = value_of(header, "shape");
    std::vector<std::size_t> shape;
    // Index 1 steps over the opening parenthesis. "()" gives an empty shape, which the constructor
    // counts as one value.
    std::size_t k = 1;
    while (k < text.size() && text[k] != ')') {
        while (k < text.size() && (text[k] == ' ' || text[k] == ',')) ++k;
        if (k >= text.size() || text[k] == ')') break;
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) malformed("the header's shape is not a tuple of sizes");
        std::size_t value = 0;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
            const std::size_t digit = static_cast<std::size_t>(text[k] - '0');
            // Tested before multiplying, since unsigned arithmetic would wrap silently: value * 10
            // + digit fits exactly when value is at most (max - digit) / 10, rounded down.
            if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) malformed("the header's shape overflows");
            value = value * 10 + digit;
            ++k;
        }
        shape.push_back(value);
        // Eight dimensions pass, the ninth throws.
        if (shape.size() > kMaxDimensions) malformed("the header's shape has too many dimensions");
    }
    return shape;
}

// The values are read in one request, straight into the caller's memory, so a small buffer serves the
// header; a recording's set_devices checks thousands of headers.
constexpr std::size_t kHeaderBuffer = 4096;

// The file is opened before the try block, so a failure to open it does not pass through the catch
// below.
NpyFile::NpyFile(const io::FilePart& part, std::span<const std::size_t> shape) : file_(part, kHeaderBuffer) {
    try {
        unsigned char lead[8];
        if (file_.length() < sizeof lead) malformed("the file is truncated");
        file_.read(lead, sizeof lead);
        if (std::memcmp(lead, kMagic, sizeof kMagic) != 0) malformed("it is not a NumPy .npy file");
        const int major = lead[6];
        if (major < 1 || major > 3) malformed("its .npy version " + std::to_string(major) + " is not 1, 2 or 3");
        std::size_t header_length = 0;
        if (major == 1) {
            unsigned char bytes[2];
            file_.read(bytes, 2);
            // Little-endian: the bytes 0x76 0x00 give 118.
            header_length = bytes[0] | (std::size_t{bytes[1]} << 8);
        } else {
            unsigned char bytes[4];
            file_.read(bytes, 4);
            // Also little-endian, so the loop starts at the highest byte and shifts it up.
            for (int b = 3; b >= 0; --b) header_length = (header_length << 8) | bytes[b];
        }
        // Checked before the string is allocated, so a damaged length cannot ask for gigabytes.
        if (header_length > kMaxHeader || header_length > file_.remaining())
            malformed("its header length " + std::to_string(header_length) + " does not fit the file");
        std::string header(header_length, '\0');
        file_.read(header.data(), header.size());
        if (value_of(header, "descr") != "'<f8'")
            malformed("it holds " + value_of(header, "descr") + " values, a recording's maps are float64 ('<f8')");
        if (value_of(header, "fortran_order") != "False") malformed("its values are in Fortran order, not C order");
        const std::vector<std::size_t> given = npy_shape(header);
        // The four-iterator form compares lengths too, so (2, 3) does not match (2, 3, 1).
        if (!std::equal(given.begin(), given.end(), shape.begin(), shape.end()))
            malformed("its shape is " + shape_text(given) + ", the manifest says " + shape_text(shape));
        std::size_t count = 1;
        for (std::size_t n : given) {
            // Dividing by 8 as well keeps the byte count below from overflowing. A zero dimension
            // skips the division and makes the count 0, where it stays.
            if (n != 0 && count > std::numeric_limits<std::size_t>::max() / 8 / n) malformed("its shape overflows");
            count *= n;
        }
        const std::uint64_t bytes = std::uint64_t{count} * 8;
        if (file_.remaining() != bytes)
            malformed(file_.remaining() < bytes ? "the file is truncated: its shape needs " + std::to_string(bytes) +
                                                      " bytes of values, it holds " + std::to_string(file_.remaining())
                                                : "the file holds more bytes than its shape needs");
        count_ = count;
    } catch (const Failure& failure) {
        const std::string message = failure.what();
        // InputFile's own messages already name the file.
        if (message.rfind("cannot read", 0) == 0) throw;
        file_.fail(message);
    }
}

void NpyFile::read(std::span<double> values) {
    // The match must be exact: a smaller span would leave values unread, a larger one would ask
    // for bytes past the end.
    if (values.size() != count_) throw Failure(ErrorCode::Internal, "a .npy read needs room for every value");
    // The file's bytes become doubles unchanged, with no swapping.
    static_assert(std::endian::native == std::endian::little, "a recording's .npy values are little-endian");
    file_.read(values.data(), values.size() * sizeof(double));
}

}  // namespace zoxsim::replay
