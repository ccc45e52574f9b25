#pragma once
// A recording made by zox's recorder, read for replay: a folder holding manifest.json and the
// files of each capture (PNG images, float64 .npy maps), or an uncompressed tar of that folder,
// whose members are read in place. See the README for the layout.
//
// Opening reads and checks the manifest and the header of every .npy file it names, and that
// every image file exists; the values themselves are read only by the capture that hands them
// out, straight into the camera's results. Every problem is a Failure (file error) naming the
// file, so a recording never allocates more than its files hold.

#include <ZOX/ZOX.h>

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/locks.hpp"
#include "io/input_file.hpp"

namespace zoxsim::replay {

// The results a capture may hold, in the order of the manifest's "files".
enum class Part { Image, ImageRight, Points, Normals, Depth, Confidence, Correspondence };
inline constexpr std::size_t kParts = 7;
const char* part_name(Part part);
// The shape of a map of that part over an image of `size` (rows first), as its .npy holds it.
std::vector<std::size_t> shape_of(Part part, ZOX::Size size);

struct RecordedCapture {
    bool three_d = true;
    double timestamp = 0.0;
    // The options the capture was made with; only the record of the recording's kind is read.
    ZOX::X1::CaptureOptions x1_options{};
    ZOX::X2::CaptureOptions x2_options{};
    // Full paths or members of the archive; an empty path where the capture has no such result.
    std::array<io::FilePart, kParts> files{};

    bool has(Part part) const { return !files[static_cast<std::size_t>(part)].path.empty(); }
    const io::FilePart& file(Part part) const { return files[static_cast<std::size_t>(part)]; }
};

// One camera's calibration as the SDK reported it (single precision).
struct RecordedCamera {
    bool known = false;
    std::array<float, 9> camera_matrix{};
    std::array<float, 5> distortion{};
};

// Which captures a request takes: 3-D captures in order, and 2-D captures in order per camera.
enum class Take { ThreeD, TwoDLeft, TwoDRight };

class Recording {
public:
    // Reads the recording in folder `path` (or the manifest file itself, or the tar of the
    // folder); throws a Failure.
    static std::shared_ptr<Recording> open(const std::string& path, bool loop);

    const std::string& manifest_path() const { return manifest_; }  // the archive's, for a tar
    bool two_cameras() const { return two_cameras_; }  // made as X2
    int view() const { return view_; }                 // the camera the maps follow: 0 left, 1 right
    bool loops() const { return loop_; }
    const ZOX::DeviceInfo& info() const { return info_; }
    ZOX::Size size() const { return size_; }
    ZOX::ImageType::Enum image_type() const { return image_type_; }
    const RecordedCamera& camera(int index) const { return cameras_[index]; }
    // X1 recordings: the recorded camera's camera-to-projector matrix; X2: left-to-right.
    const std::optional<std::array<float, 16>>& extrinsic() const { return extrinsic_; }
    const ZOX::X1::CustomTransformOptions& x1_transform() const { return x1_transform_; }
    const ZOX::X2::CustomTransformOptions& x2_transform() const { return x2_transform_; }
    const std::vector<RecordedCapture>& captures() const { return captures_; }
    bool has_any(Take take) const { return !order(take).empty(); }

    // The capture the next request of `take` hands out, or null at the end of a recording that
    // does not loop. Thread-safe; advance() moves on once it has been handed out.
    const RecordedCapture* next(Take take) const;
    void advance(Take take);

private:
    Recording() = default;
    const std::vector<std::size_t>& order(Take take) const { return orders_[static_cast<std::size_t>(take)]; }

    std::string manifest_;
    bool two_cameras_ = false;
    int view_ = 0;
    bool loop_ = false;
    ZOX::DeviceInfo info_{};
    ZOX::Size size_{};
    ZOX::ImageType::Enum image_type_ = ZOX::ImageType::Mono8;
    std::array<RecordedCamera, 2> cameras_{};
    std::optional<std::array<float, 16>> extrinsic_;
    ZOX::X1::CustomTransformOptions x1_transform_{};
    ZOX::X2::CustomTransformOptions x2_transform_{};
    std::vector<RecordedCapture> captures_;
    std::array<std::vector<std::size_t>, 3> orders_{};  // capture indices per Take

    mutable ObjectMutex mutex_;
    std::array<std::size_t, 3> position_{};  // guarded by mutex_
};

// The format version this reader writes and reads; a newer major version is refused.
inline constexpr int kFormatMajor = 1;
inline constexpr int kFormatMinor = 0;

}  // namespace zoxsim::replay
