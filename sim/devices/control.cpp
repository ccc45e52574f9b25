/*
 * Turns device dicts into descriptions and back for the control interface. set_devices decodes
 * each dict onto a starting description, taken from the template or from a recording, then applies
 * the keys given, validates the result, compares serial numbers across the set and replaces the
 * devices last. Problems in the dicts surface as std::invalid_argument thrown before that
 * replacement, so the earlier set stays. devices() goes the other way, joining both records into
 * one flat dict.
 */
#include "devices/control.hpp"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/properties.hpp"
#include "devices/system.hpp"
#include "devices/text.hpp"
#include "core/errors.hpp"
#include "replay/device.hpp"

namespace zoxsim {
namespace {

// A device that replays a recording names it; its other keys then change what the recording gives.
constexpr const char* kRecordingKey = "recording";
constexpr const char* kLoopKey = "loop";

// Compares the name with every field of the record's compile-time list; decode_key uses it to
// route a key to the right record.
template <class T>
bool has_field(const std::string& name) {
    return std::apply([&](const auto&... f) { return ((name == f.name) || ...); }, Record<T>::fields);
}

void append_fields(Fields& to, Value record) {
    for (auto& field : *record.get<Fields>()) to.push_back(std::move(field));
}

Value encode(const DeviceDescription& device) {
    Fields fields;
    append_fields(fields, Codec<ZOX::DeviceInfo>::encode(device.info));
    append_fields(fields, Codec<DeviceProperties>::encode(device.properties));
    if (const auto& recording = device.properties.recording) {
        fields.emplace_back(kRecordingKey, Value{Bytes{recording->manifest_path()}});
        fields.emplace_back(kLoopKey, Value{recording->loops()});
    }
    return Value{std::move(fields)};
}

// Writes one key of a device dict into `device`; the problem when it fits neither record.
template <class T>
std::string decode_key(const std::string& key, const Value& value, T& record) {
    // The key travels as a dict of its own, so the codec checks and writes this one field and the
    // record keeps its other values.
    Value single{Fields{{key, value}}};
    if (std::string problem = Codec<T>::check(single); !problem.empty()) return problem;
    Codec<T>::decode(single, record);
    return "";
}

std::string default_serial(std::size_t position) {
    char serial[32];
    // Counts from 1 while messages count from 0: device 0 gets SIM0001. The width is a minimum, so
    // position 9999 gives SIM10000.
    std::snprintf(serial, sizeof serial, "SIM%04zu", position + 1);
    return serial;
}

std::string decode_key(const std::string& key, const Value& value, DeviceDescription& device) {
    if (has_field<ZOX::DeviceInfo>(key)) return decode_key(key, value, device.info);
    if (has_field<DeviceProperties>(key)) return decode_key(key, value, device.properties);
    return "unknown key '" + key + "'";
}

const Value* find_key(const Fields& fields, const char* key) {
    for (const auto& [name, item] : fields)
        if (name == key) return &item;
    return nullptr;
}

// The description of a device that replays the recording at `path`. A recording that cannot be
// read leaves the file error as the last error, beside the ValueError.
DeviceDescription replayed(const Value& path, const Fields& fields, const std::string& where) {
    const Bytes* text = path.get<Bytes>();
    // A path ends at its first NUL once passed as a C string, so one inside could name a different
    // file.
    if (!text || text->data.empty() || text->data.find('\0') != std::string::npos)
        throw std::invalid_argument(where + "field 'recording': expected the path of a recording");
    bool loop = false;
    if (const Value* given = find_key(fields, kLoopKey)) {
        const bool* flag = given->get<bool>();
        if (!flag) throw std::invalid_argument(where + "field 'loop': expected True or False");
        loop = *flag;
    }
    // Reports the problem both ways and leaves by the exception; nothing after a call to it runs.
    auto refuse = [&](ErrorCode code, const std::string& problem) {
        set_last_error(code, problem);
        throw std::invalid_argument(where + "field 'recording': " + problem);
    };
    DeviceDescription device;
    try {
        device = replay::description_of(replay::Recording::open(text->data, loop));
    } catch (const Failure& failure) {
        refuse(failure.code, failure.what());
    }
    // What the manifest says of the device must make a device the simulator can run.
    if (std::string problem = check_description(device); !problem.empty())
        refuse(ErrorCode::FileError, "recording manifest '" + device.properties.recording->manifest_path() +
                                         "': its device: " + problem);
    return device;
}

DeviceDescription decode(const Value& value, std::size_t position,
                         std::shared_ptr<const scene::Scene> objects = nullptr) {
    std::string where = "device " + std::to_string(position) + ": ";
    const Fields* fields = value.get<Fields>();
    if (!fields) throw std::invalid_argument(where + "expected a dict, got " + kind_name(value));
    DeviceDescription device = device_template();
    // Set before the recording is looked at: a recording's description replaces the whole device,
    // serial included, and an "sn" key then overrides either.
    copy_text(device.info.sn, default_serial(position));
    if (const Value* recording = find_key(*fields, kRecordingKey)) device = replayed(*recording, *fields, where);
    for (const auto& [key, item] : *fields) {
        if (key == kRecordingKey || key == kLoopKey) continue;
        if (std::string problem = decode_key(key, item, device); !problem.empty())
            throw std::invalid_argument(where + problem);
    }
    // check_description demands that objects and the kind b"objects" go together, so they must be
    // in place before it runs.
    device.properties.objects = std::move(objects);
    // Checked once after the last key, since some rules join fields: raising workingdist_near_mm
    // above the template's far limit of 900 is fine if workingdist_far_mm is raised too, in
    // whichever order the keys come.
    if (std::string problem = check_description(device); !problem.empty())
        throw std::invalid_argument(where + problem);
    if (std::string problem = scene_problem(device); !problem.empty())
        throw std::invalid_argument(where + "field 'scene': " + problem);
    return device;
}

void refuse_duplicate_serials(const std::vector<DeviceDescription>& devices) {
    std::map<std::string, std::size_t> first_with;
    for (std::size_t k = 0; k < devices.size(); ++k) {
        // emplace keeps the first holder of a serial. A default can clash too: with [{sn:
        // SIM0002}, {}], device 1 becomes SIM0002 and is refused, naming device 0.
        auto [it, added] = first_with.emplace(devices[k].info.sn, k);
        if (!added)
            throw std::invalid_argument("device " + std::to_string(k) + ": field 'sn': serial number " +
                                        quoted_text(devices[k].info.sn, 32) + " is already used by device " +
                                        std::to_string(it->second));
    }
}

}  // namespace

namespace control {

List devices() {
    List result;
    for (const DeviceDescription& device : device_descriptions()) result.push_back(encode(device));
    return result;
}

void set_devices(const List& devices) { set_devices(devices, {}); }

void set_devices(const List& devices, const std::vector<std::shared_ptr<const scene::Scene>>& scenes) {
    std::vector<DeviceDescription> decoded;
    decoded.reserve(devices.size());
    // scenes may be shorter than devices; the devices past its end get no objects.
    for (std::size_t k = 0; k < devices.size(); ++k)
        decoded.push_back(decode(devices[k], k, k < scenes.size() ? scenes[k] : nullptr));
    refuse_duplicate_serials(decoded);
    replace_devices(decoded);
}

}  // namespace control
}  // namespace zoxsim
