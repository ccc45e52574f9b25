#pragma once
// NumPy .npy files of float64 values, as recordings keep their maps: version 1, 2 or 3 headers,
// little-endian '<f8' data in C order. A header is checked against the shape the caller expects
// and against the file's length before a single value is read, so a damaged or truncated file
// fails with a file error naming it and nothing is allocated for what it merely claims.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/input_file.hpp"

namespace zoxsim::replay {

class NpyFile {
public:
    // Opens the file (or archive member) and checks its header: the dtype, C order, exactly `shape`, and a length
    // that holds header and values exactly. Throws a Failure (file error) naming the file.
    NpyFile(const io::FilePart& part, std::span<const std::size_t> shape);

    std::size_t count() const { return count_; }
    // Reads every value into `values`, which must hold count() of them.
    void read(std::span<double> values);

private:
    io::InputFile file_;
    std::size_t count_ = 0;
};

// The shape a header gives ("(1536, 2048, 3)"), for tests and messages; throws on a malformed one.
std::vector<std::size_t> npy_shape(const std::string& header);

}  // namespace zoxsim::replay
