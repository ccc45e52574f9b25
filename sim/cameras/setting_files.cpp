#include "cameras/setting_files.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cameras/calls.hpp"
#include "cameras/camera.hpp"
#include "cameras/frames.hpp"
#include "cameras/stored_options.hpp"
#include "capture/settings.hpp"
#include "core/records.hpp"
#include "io/input_file.hpp"
#include "io/json_value.hpp"
#include "io/replacing_file.hpp"
#include "maps/failure.hpp"

namespace zoxsim {
namespace cameras {
namespace {

struct WhiteBalance {
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
};

// What a setting file holds of a camera kind, described like the SDK's records. The white
// balance is kept only by kinds whose CameraKind says so.
template <class H>
struct KindSettings {
    OptionsOf<H> capture_options{};
    TransformOf<H> custom_transformation{};
    WhiteBalance white_balance;
    float bandwidth = 0.0f;
};

// "X1 settings", for messages about the document.
template <class H>
constexpr std::array<char, 32> settings_name() {
    std::array<char, 32> text{};
    std::size_t n = 0;
    for (const char* c = CameraKind<H>::name; *c; ++c) text[n++] = *c;
    for (const char* c = " settings"; *c; ++c) text[n++] = *c;
    return text;
}

}  // namespace
}  // namespace cameras

// The description drives encoding, decoding and the completeness check, so a field left out here
// is neither saved nor required. It has to stand in this namespace, where the Record template
// lives, and before the first use of the codec for the type.
template <>
struct Record<cameras::WhiteBalance> {
    using R = cameras::WhiteBalance;
    static constexpr const char* name = "white balance";
    static constexpr auto fields =
        std::make_tuple(field("red", &R::red), field("green", &R::green), field("blue", &R::blue));
};

template <class H>
struct Record<cameras::KindSettings<H>> {
    using R = cameras::KindSettings<H>;
    static constexpr std::array<char, 32> name_text = cameras::settings_name<H>();
    static constexpr const char* name = name_text.data();
    static constexpr auto fields = [] {
        if constexpr (cameras::CameraKind<H>::white_balance_in_setting_files) {
            return std::make_tuple(field("capture_options", &R::capture_options),
                                   field("custom_transformation", &R::custom_transformation),
                                   field("white_balance", &R::white_balance), field("bandwidth", &R::bandwidth));
        } else {
            return std::make_tuple(field("capture_options", &R::capture_options),
                                   field("custom_transformation", &R::custom_transformation),
                                   field("bandwidth", &R::bandwidth));
        }
    }();
};

namespace cameras {
namespace {

using Json = io::Json;
using io::to_value;

constexpr const char* kFormat = "ZOX camera settings";
constexpr int kVersion = 1;
// A setting file is a few kilobytes; a longer one is not one.
constexpr std::uint64_t kMaxFileBytes = 1 << 20;
// Counts the containers around a value. A number in settings, custom_transformation, transform
// lies in four of them (the document, two objects and the array), so real files stay well below
// the limit.
constexpr int kMaxNesting = 8;
// Each of these must be present; "settings" is accepted beside them in check_header and fetched
// later by read_settings.
const char* const kHeaderKeys[] = {"format", "version", "camera", "device", "serial_number"};

template <class Handle>
using SettingsOf = KindSettings<Handle>;

// Reports what is wrong with a file's content without its path, which read_settings puts in front.
// Being noreturn, it may end functions such as parse and member on the failing path without a
// return value.
[[noreturn]] void refuse(const std::string& problem) { throw Failure(ErrorCode::FileError, problem); }

// Values and JSON meet only here: the codec turns records into Values and back.
Json to_json(const Value& value, const std::string& where) {
    // The first kind that matches wins. Bytes has no branch, so a record with a text field would
    // end in the Internal failure at the bottom.
    if (auto b = value.get<bool>()) return *b;
    if (auto i = value.get<std::int64_t>()) return *i;
    if (auto u = value.get<std::uint64_t>()) return *u;
    if (auto d = value.get<double>()) {
        // JSON has no NaN or infinity, and the library would write null for them, which would not
        // load back as a number.
        if (!std::isfinite(*d))
            throw Failure(ErrorCode::InvalidState, where + " is not a finite number, which a setting file cannot hold");
        return *d;
    }
    if (auto list = value.get<List>()) {
        Json array = Json::array();
        // Items get the path of their list, so a failure names the list and not the position in
        // it.
        for (const Value& item : *list) array.push_back(to_json(item, where));
        return array;
    }
    if (auto fields = value.get<Fields>()) {
        Json object = Json::object();
        // The path grows with each level: "settings" becomes "settings.bandwidth" for that field.
        for (const auto& [name, item] : *fields) object[name] = to_json(item, where + "." + name);
        return object;
    }
    throw Failure(ErrorCode::Internal, where + " has no place in a setting file");
}

// Empty when `value` (already checked by the codec) names every field of T and gives every
// array all its values; the codec itself takes records in part.
template <class T>
std::string incomplete(const Value& value, const std::string& where) {
    if constexpr (is_record_v<T>) {
        // Dereferenced without a test, which is right only because decode_whole has run the
        // codec's check first.
        const Fields& fields = *value.get<Fields>();
        std::string problem;
        auto check = [&](const auto& f) {
            // The fold below visits every field, so this keeps the first problem from being
            // overwritten by a later one.
            if (!problem.empty()) return;
            using M = std::remove_cvref_t<decltype(std::declval<T&>().*(f.member))>;
            // The path given in is either empty or ends in a dot. With "custom_transformation."
            // and the field "transform" the name becomes "custom_transformation.transform", and
            // the dot is added again for the level below.
            const std::string name = where + f.name;
            for (const auto& [key, item] : fields)
                if (key == f.name) {
                    problem = incomplete<M>(item, name + ".");
                    return;
                }
            problem = "missing field '" + name + "'";
        };
        std::apply([&](const auto&... f) { (check(f), ...); }, Record<T>::fields);
        return problem;
    } else if constexpr (std::is_array_v<T>) {
        const std::size_t given = value.get<List>()->size();
        if (given == std::extent_v<T>) return "";
        // Drops the trailing dot. With 15 of 16 numbers the message reads: field
        // 'custom_transformation.transform' needs 16 values, the file gives 15.
        std::string name = where.substr(0, where.size() - 1);
        return "field '" + name + "' needs " + std::to_string(std::extent_v<T>) + " values, the file gives " +
               std::to_string(given);
    } else {
        return "";
    }
}

template <class T>
T decode_whole(const Json& json) {
    const Value value = to_value(json);
    // The order matters: incomplete reads lists and fields unchecked, and decode would leave
    // fields the file omits at their defaults without a word.
    if (std::string problem = Codec<T>::check(value); !problem.empty()) refuse(problem);
    if (std::string problem = incomplete<T>(value, ""); !problem.empty()) refuse(problem);
    T decoded{};
    Codec<T>::decode(value, decoded);
    return decoded;
}

std::string read_text(const char* path) {
    io::InputFile file(path);
    if (file.length() > kMaxFileBytes)
        file.fail("is " + std::to_string(file.length()) + " bytes long, too long for a setting file");
    std::string text(static_cast<std::size_t>(file.length()), '\0');
    file.read(text.data(), text.size());
    // The JSON parser takes a NUL byte for the end of its input, so it would read a file only up
    // to its first one; JSON text never holds one.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        file.fail("byte " + std::to_string(nul) + " is a NUL byte, which JSON text never holds");
    return text;
}

// The parser's messages quote what it last read, which in a damaged file need not be text;
// last error messages stay readable UTF-8.
std::string escaped(const std::string& text) {
    // Printable ASCII passes unchanged and every other byte becomes four characters: a line feed
    // turns into \x0A, the byte 255 into \xFF. The buffer of five holds those four and the closing
    // zero.
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        }
    }
    return out;
}

Json parse(const std::string& text) {
    auto limit_nesting = [](int depth, Json::parse_event_t, Json&) {
        // Thrown while the parser is still running, so neither a deep document nor the recursion
        // of to_value over it gets far. The Failure is no Json::exception and passes the catch
        // below unchanged.
        if (depth > kMaxNesting) refuse("the file nests its values too deeply to be a setting file");
        return true;
    };
    try {
        return Json::parse(text, limit_nesting);
    } catch (const Json::exception& error) {
        refuse("the file is not valid JSON: " + escaped(error.what()));
    }
}

// Returns a reference into the document, which must outlive its use. A document that is not an
// object has no members and is refused like one lacking the key.
const Json& member(const Json& document, const char* key) {
    auto found = document.find(key);
    if (found == document.end()) refuse(std::string("missing field '") + key + "'");
    return *found;
}

std::string text_member(const Json& document, const char* key) {
    const Json& value = member(document, key);
    if (!value.is_string()) refuse(std::string("field '") + key + "' must be a text");
    return value.get<std::string>();
}

// The header says what the file is; the settings are read only when it is this camera's kind.
template <class Handle>
void check_header(const Json& document) {
    if (!document.is_object()) refuse("the file holds no JSON object, so it is not a setting file");
    for (const auto& [key, value] : document.items()) {
        const bool header = std::find(std::begin(kHeaderKeys), std::end(kHeaderKeys), key) != std::end(kHeaderKeys);
        if (!header && key != "settings") refuse("unknown field '" + key + "'");
    }
    if (text_member(document, "format") != kFormat) refuse(std::string("field 'format' is not \"") + kFormat + "\"");
    const Json& version = member(document, "version");
    if (!version.is_number_integer()) refuse("field 'version' must be an integer");
    if (version.get<std::int64_t>() != kVersion)
        refuse("the file has format version " + version.dump() + "; this SDK reads version " +
               std::to_string(kVersion));
    const std::string kind = text_member(document, "camera");
    if (kind != CameraKind<Handle>::name)
        refuse("the file holds settings of camera kind '" + kind + "', this camera is an " + CameraKind<Handle>::name);
    text_member(document, "device");
    text_member(document, "serial_number");
}

// Whether the camera can use the settings; the problem names the field.
std::string bandwidth_problem(float bandwidth) {
    // NaN fails the comparison with zero and infinity fails the second test, so both are refused
    // along with zero and negative values.
    return bandwidth > 0.0f && std::isfinite(bandwidth) ? "" : "bandwidth must be a positive number of Mbit/s";
}

// The white balance as the capture takes it.
template <class H>
std::string white_balance_problem(const Camera& camera, const KindSettings<H>& s) {
    if constexpr (!CameraKind<H>::white_balance_in_setting_files) return "";
    capture::CaptureSettings settings = capture::settings_from(s.capture_options);
    settings.white_balance = {s.white_balance.red, s.white_balance.green, s.white_balance.blue};
    return capture::check_image_settings(settings, camera.model().sensor).message;
}

template <class H>
std::string settings_problem(const Camera& camera, const KindSettings<H>& s) {
    for (std::string problem : {options_problem<H>(camera, s.capture_options), transform_problem(s.custom_transformation),
                                white_balance_problem(camera, s), bandwidth_problem(s.bandwidth)})
        if (!problem.empty()) return problem;
    return "";
}

// The camera's state to and from the file's settings.
template <class H>
void take(State& state, const KindSettings<H>& s) {
    held<H>(state).options = s.capture_options;
    held<H>(state).transform = s.custom_transformation;
    if constexpr (CameraKind<H>::white_balance_in_setting_files)
        state.white_balance = {s.white_balance.red, s.white_balance.green, s.white_balance.blue};
    state.bandwidth = s.bandwidth;
}
template <class H>
void give(const State& state, KindSettings<H>& s) {
    s.capture_options = held<H>(state).options;
    s.custom_transformation = held<H>(state).transform;
    if constexpr (CameraKind<H>::white_balance_in_setting_files)
        s.white_balance = {state.white_balance.r, state.white_balance.g, state.white_balance.b};
    s.bandwidth = state.bandwidth;
}

// The size bounds the search for the closing zero, so a field filled to its last character is not
// read past its end.
std::string text_of(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

template <class Handle>
Json document_of(const Camera& camera, const SettingsOf<Handle>& settings) {
    Json document = Json::object();
    document["format"] = kFormat;
    document["version"] = kVersion;
    document["camera"] = CameraKind<Handle>::name;
    document["device"] = text_of(camera.info().name, sizeof camera.info().name);
    document["serial_number"] = text_of(camera.info().sn, sizeof camera.info().sn);
    document["settings"] = to_json(Codec<SettingsOf<Handle>>::encode(settings), "settings");
    return document;
}

std::string unusable(const char* path, const std::string& problem) {
    return "cannot use '" + std::string(path) + "' as a setting file: " + problem;
}

// The settings of a file, whole and of this camera kind; throws a Failure naming the problem.
template <class Handle>
SettingsOf<Handle> read_settings(const char* path) {
    const std::string text = read_text(path);  // its failures name the file already
    try {
        const Json document = parse(text);
        check_header<Handle>(document);
        return decode_whole<SettingsOf<Handle>>(member(document, "settings"));
    } catch (const Failure& failure) {
        // Keeps the error code and adds the path to the message.
        throw Failure(failure.code, unusable(path, failure.what()));
    }
}

template <class Handle>
bool save(const Handle& handle, const char* path) {
    const std::string caller = caller_name<Handle>();
    Json document;
    auto describe = [&](Camera& camera, State& state, const std::string&) {
        SettingsOf<Handle> settings;
        give(state, settings);
        try {
            document = document_of<Handle>(camera, settings);
        } catch (const Failure& failure) {
            return fail<bool>(failure.code, caller + ": " + failure.what());
        }
        return true;
    };
    if (!on_camera<bool>(handle, Need::Open, describe)) return false;
    try {
        io::ReplacingFile file(path);
        file.write(document.dump(2) + "\n");
        file.commit();
    } catch (const Failure& failure) {
        return fail<bool>(failure.code, caller + ": " + failure.what());
    }
    return true;
}

template <class Handle>
bool load(const Handle& handle, const char* path) {
    const std::string caller = caller_name<Handle>();
    if (!camera_of(handle, caller)) return false;
    const std::string unchanged = "; the camera's settings are unchanged";
    SettingsOf<Handle> settings;
    try {
        settings = read_settings<Handle>(path);
    } catch (const Failure& failure) {
        return fail<bool>(failure.code, caller + ": " + failure.what() + unchanged);
    }
    auto apply = [&](Camera& camera, State& state, const std::string&) {
        if (std::string problem = settings_problem(camera, settings); !problem.empty())
            return fail<bool>(ErrorCode::FileError, caller + ": " + unusable(path, problem) + unchanged);
        take(state, settings);
        return true;
    };
    return on_camera<bool>(handle, Need::Open, apply);
}

}  // namespace

template <CameraHandle H>
bool save_setting_file(const H& handle, const char* path) {
    return save(handle, path);
}
template <CameraHandle H>
bool load_setting_file(const H& handle, const char* path) {
    return load(handle, path);
}

#define ZOX_SETTING_FILES_FOR(H)                                     \
    template bool save_setting_file<H>(const H&, const char* path); \
    template bool load_setting_file<H>(const H&, const char* path);
ZOX_CAMERA_KINDS(ZOX_SETTING_FILES_FOR)
#undef ZOX_SETTING_FILES_FOR

}  // namespace cameras
}  // namespace zoxsim
