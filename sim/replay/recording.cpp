/*
 * Turns a recording's manifest, from a folder or a tar, into a Recording and hands its captures
 * out in turn. open() parses the JSON and checks it through small helpers that throw a bare
 * problem text; its catch block puts the manifest's path in front. Each accepted capture is stored
 * once and listed by index in the order of the Takes it can serve. next() only looks at a Take's
 * position and advance() moves it, so a request calls next() first and advance() once the capture
 * has been handed out. The positions are the state that changes after opening, and the mutex
 * guards them.
 */
#include "replay/recording.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "core/errors.hpp"
#include "core/records.hpp"
#include "io/input_file.hpp"
#include "io/json_value.hpp"
#include "replay/npy.hpp"
#include "replay/tar.hpp"

namespace zoxsim::replay {
namespace {

using io::Json;

constexpr const char* kFormat = "zox recording";
// A manifest of a long recording runs to a few megabytes; far longer is not one.
constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{256} << 20;
constexpr int kMaxNesting = 12;
// Bounds both sides of the image, so width times height is at most 2^30, which still fits an int.
constexpr int kMaxSide = 1 << 15;
// Listed in the order of enum Part: part_name() indexes it by a Part's value, and open() casts a
// found index back to a Part. A new part needs its name at the same place in both, and kParts
// raised.
constexpr const char* kPartNames[kParts] = {"image", "image_right", "points", "normals",
                                            "depth", "confidence", "correspondence"};

// Throws the problem alone, without the file's name; open() catches it and adds the manifest's
// path. Being noreturn, it lets callers use a value right after the check that refuses it.
[[noreturn]] void refuse(const std::string& problem) { throw Failure(ErrorCode::FileError, problem); }

std::string read_manifest(const io::FilePart& part) {
    io::InputFile file(part);
    // Tested before the string below is allocated, so the file's length cannot ask for more memory
    // than the limit.
    if (file.length() > kMaxManifestBytes) file.fail("it is too long for a recording's manifest");
    std::string text(static_cast<std::size_t>(file.length()), '\0');
    file.read(text.data(), text.size());
    // The parser ends its input at a NUL byte; JSON text never holds one.
    if (text.find('\0') != std::string::npos) file.fail("it holds a NUL byte, so it is not JSON");
    return text;
}

Json parse(const std::string& text) {
    // The parser calls this as it goes, so nesting that is too deep is refused before the whole
    // document has been read. The Failure it throws is not a Json::exception, so it passes the
    // handler below and reaches open() with its own message.
    auto limit_nesting = [](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxNesting) refuse("it nests its values too deeply to be a recording's manifest");
        return true;
    };
    try {
        return Json::parse(text, limit_nesting);
    } catch (const Json::exception& error) {
        std::string message;
        for (unsigned char c : std::string(error.what())) message += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        refuse("it is not valid JSON: " + message);
    }
}

// Returns a reference into `object`, so the parent document must outlive it; open() keeps
// `document` alive for as long as it uses such references. `where` is the parent's place in the
// manifest and serves only the error text.
const Json& member(const Json& object, const char* key, const std::string& where) {
    if (!object.is_object()) refuse(where + " must be an object");
    auto found = object.find(key);
    if (found == object.end()) refuse(where + " has no field '" + key + "'");
    return *found;
}

std::string text(const Json& object, const char* key, const std::string& where) {
    const Json& value = member(object, key, where);
    if (!value.is_string()) refuse(where + "." + key + " must be a text");
    return value.get<std::string>();
}

int integer(const Json& object, const char* key, const std::string& where, int low, int high) {
    const Json& value = member(object, key, where);
    // The range is tested on the 64-bit value, before the cast to int: 4294967297 is refused
    // rather than narrowed to 1. A number written with a fraction, such as 640.0, counts as a
    // float and is refused too.
    if (!value.is_number_integer() || value.get<std::int64_t>() < low || value.get<std::int64_t>() > high)
        refuse(where + "." + key + " must be an integer from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(value.get<std::int64_t>());
}

template <std::size_t N>
std::array<float, N> floats(const Json& value, const std::string& where) {
    // The length must match exactly, so a 3x3 matrix comes as 9 numbers in one flat list; nested
    // rows would give a size of 3 and be refused.
    if (!value.is_array() || value.size() != N) refuse(where + " must be a list of " + std::to_string(N) + " numbers");
    std::array<float, N> out{};
    for (std::size_t k = 0; k < N; ++k) {
        if (!value[k].is_number()) refuse(where + " must be a list of " + std::to_string(N) + " numbers");
        out[k] = static_cast<float>(value[k].get<double>());
    }
    return out;
}

// A record given in part by a JSON object: the fields it names, each checked by the codec.
template <class T>
void decode_record(const Json& json, T& record, const std::string& where) {
    const Value value = io::to_value(json);
    // Checked before decoding, so a refused value leaves `record` as it was.
    if (std::string problem = Codec<T>::check(value); !problem.empty()) refuse(where + ": " + problem);
    Codec<T>::decode(value, record);
}

// "1.0" -> refused when its major version is newer than this reader's.
void check_version(const Json& document) {
    const std::string version = text(document, "version", "the manifest");
    int major = 0, minor = 0;
    const char* end = version.data() + version.size();
    auto [dot, error] = std::from_chars(version.data(), end, major);
    // `dot == end` comes before `*dot` because a version such as "1" leaves no character to look
    // at.
    if (error != std::errc{} || dot == end || *dot != '.' || std::from_chars(dot + 1, end, minor).ptr != end)
        refuse("its version \"" + version + "\" is not MAJOR.MINOR");
    // Only the major number decides: "1.7" is read like "1.0", while "2.0" is refused here and
    // "0.9" by the check after this one.
    if (major > kFormatMajor)
        refuse("it is a recording of format version " + version + ", newer than this reader's " +
               std::to_string(kFormatMajor) + "." + std::to_string(kFormatMinor) +
               ": a newer PyZOX is needed to replay it");
    if (major < 1) refuse("its version \"" + version + "\" is not a version of the recording format");
}

// A path inside the recording's folder: relative, and not climbing out of it; in an archive, its
// member of that name.
io::FilePart inside(const std::filesystem::path& folder, const TarArchive* archive, const std::string& relative,
                    const std::string& where) {
    const std::filesystem::path given(relative);
    if (relative.empty() || given.is_absolute()) refuse(where + " must be a path relative to the recording's folder");
    // Compares whole components, so a file called "a..b" is accepted, while "maps/../a.npy" is
    // refused even though it would end up inside the folder.
    for (const auto& part : given)
        if (part == "..") refuse(where + " must not leave the recording's folder");
    if (archive) return archive->member(relative);
    return io::FilePart((folder / given).string());
}

// Tells the float64 .npy maps from the PNG images. It decides how open() checks a file, and which
// parts a 2-D capture may not hold.
bool is_map(Part part) { return part != Part::Image && part != Part::ImageRight; }

}  // namespace

const char* part_name(Part part) { return kPartNames[static_cast<std::size_t>(part)]; }

std::shared_ptr<Recording> Recording::open(const std::string& given, bool loop) {
    std::filesystem::path manifest(given);
    std::error_code ignored;
    // The overload with an error code does not throw. A path that cannot be examined counts as no
    // folder, and the attempt to read it below reports the problem.
    const bool folder_given = std::filesystem::is_directory(manifest, ignored);
    if (folder_given) manifest /= "manifest.json";
    // A bare "manifest.json" has an empty parent path, which stands for the current folder.
    const std::filesystem::path folder = manifest.parent_path().empty() ? "." : manifest.parent_path();
    // The constructor is private, so std::make_shared could not call it.
    auto recording = std::shared_ptr<Recording>(new Recording());
    Recording& r = *recording;
    r.manifest_ = manifest.string();
    r.loop_ = loop;
    // Lives only while open() runs; the captures keep the FileParts it hands out, not the archive.
    std::optional<TarArchive> archive;
    try {
        if (!folder_given && TarArchive::is_tar(given)) archive.emplace(given);
        const io::FilePart manifest_file = archive ? archive->member("manifest.json") : io::FilePart(r.manifest_);
        const Json document = parse(read_manifest(manifest_file));
        if (!document.is_object()) refuse("it holds no JSON object");
        if (text(document, "format", "the manifest") != kFormat)
            refuse(std::string("its format is not \"") + kFormat + "\"");
        check_version(document);

        const std::string kind = text(document, "kind", "the manifest");
        if (kind != "x1" && kind != "x2") refuse("its kind must be \"x1\" or \"x2\" (got \"" + kind + "\")");
        r.two_cameras_ = kind == "x2";
        const std::string camera = text(document, "camera", "the manifest");
        // An x2 recording must say "both", an x1 recording "left" or "right"; any other pairing is
        // refused.
        if (r.two_cameras_ ? camera != "both" : camera != "left" && camera != "right")
            refuse("its camera \"" + camera + "\" does not suit kind " + kind + " (left, right or both)");
        // For x2 the camera is "both", so the view is 0, the left one.
        r.view_ = camera == "right" ? 1 : 0;

        decode_record(member(document, "device", "the manifest"), r.info_, "the manifest's device");
        const Json& image = member(document, "image", "the manifest");
        r.size_ = {integer(image, "width", "image", 1, kMaxSide), integer(image, "height", "image", 1, kMaxSide)};
        const std::string format = text(image, "format", "image");
        if (format != "Mono8" && format != "BGR8") refuse("image.format must be \"Mono8\" or \"BGR8\"");
        r.image_type_ = format == "BGR8" ? ZOX::ImageType::BGR8 : ZOX::ImageType::Mono8;

        const Json& calibration = member(document, "calibration", "the manifest");
        const Json& cameras = member(calibration, "cameras", "calibration");
        for (int index = 0; index < 2; ++index) {
            const char* name = index == 0 ? "left" : "right";
            // A camera may be absent and then stays marked as not known; one that is present must
            // bring both its matrix and its distortion.
            if (!cameras.contains(name)) continue;
            const std::string where = std::string("calibration.cameras.") + name;
            RecordedCamera& c = r.cameras_[index];
            c.known = true;
            c.camera_matrix = floats<9>(member(cameras[name], "camera_matrix", where), where + ".camera_matrix");
            c.distortion = floats<5>(member(cameras[name], "distortion", where), where + ".distortion");
        }
        // The two kinds store different transforms under different keys. Without the key,
        // extrinsic_ stays empty and the recording still opens.
        const char* extrinsic = r.two_cameras_ ? "left_to_right" : "camera_to_projector";
        if (calibration.contains(extrinsic))
            r.extrinsic_ = floats<16>(calibration[extrinsic], std::string("calibration.") + extrinsic);
        if (document.contains("custom_transformation")) {
            if (r.two_cameras_)
                decode_record(document["custom_transformation"], r.x2_transform_, "custom_transformation");
            else
                decode_record(document["custom_transformation"], r.x1_transform_, "custom_transformation");
        }

        const Json& captures = member(document, "captures", "the manifest");
        if (!captures.is_array()) refuse("its captures must be a list");
        r.captures_.reserve(captures.size());
        for (std::size_t k = 0; k < captures.size(); ++k) {
            const std::string where = "capture " + std::to_string(k);
            const Json& item = captures[k];
            RecordedCapture capture;
            const std::string type = text(item, "type", where);
            if (type != "3d" && type != "2d") refuse(where + ": type must be \"3d\" or \"2d\"");
            capture.three_d = type == "3d";
            const Json& timestamp = member(item, "timestamp", where);
            if (!timestamp.is_number()) refuse(where + ": timestamp must be a number");
            capture.timestamp = timestamp.get<double>();
            if (r.two_cameras_)
                decode_record(member(item, "options", where), capture.x2_options, where + " options");
            else
                decode_record(member(item, "options", where), capture.x1_options, where + " options");
            const Json& files = member(item, "files", where);
            if (!files.is_object()) refuse(where + ": files must be an object");
            // A name outside kPartNames is an error rather than ignored. Parts not named keep an
            // empty path, which is what has() tests.
            for (const auto& [name, value] : files.items()) {
                const auto* found = std::find_if(std::begin(kPartNames), std::end(kPartNames),
                                                 [&](const char* part) { return name == part; });
                if (found == std::end(kPartNames)) refuse(where + ": unknown result '" + name + "'");
                if (!value.is_string()) refuse(where + ": files." + name + " must be a path");
                const Part part = static_cast<Part>(found - std::begin(kPartNames));
                capture.files[static_cast<std::size_t>(part)] =
                    inside(folder, archive ? &*archive : nullptr, value.get<std::string>(), where + ": files." + name);
            }
            // Both results need a second camera, so only an X2 recording may hold them.
            const bool right = capture.has(Part::ImageRight) || capture.has(Part::Correspondence);
            if (right && !r.two_cameras_) refuse(where + ": an X1 recording holds no right image or correspondence");
            if (capture.three_d && !capture.has(Part::Points)) refuse(where + ": a 3-D capture needs its points");
            if (!capture.three_d && !capture.has(Part::Image)) refuse(where + ": a 2-D capture needs its image");
            // Runs after every file of the capture is known, and opens each one in turn. A map
            // whose header does not suit the image size therefore stops the opening here, not a
            // later request.
            for (std::size_t p = 0; p < kParts; ++p) {
                if (!capture.has(static_cast<Part>(p))) continue;
                const Part part = static_cast<Part>(p);
                if (!capture.three_d && is_map(part)) refuse(where + ": a 2-D capture holds images only");
                // Map headers are checked now; an image is decoded by the capture that needs it.
                if (is_map(part))
                    NpyFile(capture.files[p], shape_of(part, r.size_));
                else
                    io::InputFile(capture.files[p], 1);  // opened, to know it is there
            }
            // Taken before the push_back below, so it is the index this capture is about to get.
            const std::size_t index = r.captures_.size();
            // A 3-D capture joins only this order, even when it also holds images; 2-D requests
            // never receive it.
            if (capture.three_d) r.orders_[0].push_back(index);
            if (!capture.three_d) {
                // Orders 1 and 2 are TwoDLeft and TwoDRight. An X1 recording of the right camera
                // has view_ 1, so its image goes to order 1 + 1 = 2. In an X2 recording the image
                // goes to order 1, and a right image adds the same capture to order 2 as well.
                if (capture.has(Part::Image)) r.orders_[r.two_cameras_ ? 1 : 1 + r.view_].push_back(index);
                if (capture.has(Part::ImageRight)) r.orders_[2].push_back(index);
            }
            r.captures_.push_back(std::move(capture));
        }
    } catch (const Failure& failure) {
        // The choice below rests on the first words of the message; TarArchive::member() begins
        // its own with "cannot read", so changing that wording changes which prefix is used.
        const std::string message = failure.what();
        // Problems of a capture's own file name that file; the others are the manifest's.
        if (message.rfind("cannot read", 0) == 0) throw Failure(ErrorCode::FileError, "recording '" + r.manifest_ + "': " + message);
        throw Failure(ErrorCode::FileError, "recording manifest '" + r.manifest_ + "': " + message);
    }
    return recording;
}

// Rows come before columns: a 640 by 480 image gives {480, 640, 3} for points and {480, 640} for
// depth or confidence. open() asks only for maps, so the default case is not reached with an image
// there.
std::vector<std::size_t> shape_of(Part part, ZOX::Size size) {
    const std::size_t h = static_cast<std::size_t>(size.height), w = static_cast<std::size_t>(size.width);
    switch (part) {
        case Part::Points:
        case Part::Normals: return {h, w, 3};
        case Part::Correspondence: return {h, w, 2};
        default: return {h, w};
    }
}


// Does not move the position, so repeated calls give the same capture until advance() is called.
// The pointer leads into captures_, which is not changed after open(), so it stays valid without
// the lock while the Recording lives.
const RecordedCapture* Recording::next(Take take) const {
    std::lock_guard lock(mutex_);
    const std::vector<std::size_t>& indices = order(take);
    std::size_t at = position_[static_cast<std::size_t>(take)];
    if (at >= indices.size()) {
        // The test for an empty order also keeps the modulo below from dividing by zero when a
        // looping recording has no capture for this Take.
        if (!loop_ || indices.empty()) return nullptr;
        at %= indices.size();
    }
    return &captures_[indices[at]];
}

// Each Take has its own position, so taking a 3-D capture does not skip a 2-D one. The lock covers
// one call, not the pair of next() and advance().
void Recording::advance(Take take) {
    std::lock_guard lock(mutex_);
    std::size_t& at = position_[static_cast<std::size_t>(take)];
    const std::size_t count = order(take).size();
    // With 3 captures, position 2 goes to 0 when looping; otherwise it goes to 3, and next() then
    // returns null. A count of zero skips the modulo.
    at = loop_ && count ? (at + 1) % count : at + 1;
}

}  // namespace zoxsim::replay
