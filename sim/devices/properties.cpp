#include "devices/properties.hpp"

#include <utility>

#include "devices/network.hpp"
#include "devices/text.hpp"

namespace zoxsim {
namespace {

constexpr int kMaxImageSide = 8192;

NetworkSettings settings(ZOX::NetworkType type, const char* ip, const char* mask, const char* gateway,
                         int mtu) {
    NetworkSettings s;
    s.type = type;
    copy_text(s.ip_address, ip);
    copy_text(s.subnet_mask, mask);
    copy_text(s.gateway, gateway);
    s.mtu = mtu;
    return s;
}

// A unit of the default GigE device's subnet.
NetworkSettings static_unit(const char* ip, int mtu) {
    return settings(ZOX::NetworkType_STATIC, ip, "255.255.255.0", "192.168.10.1", mtu);
}

// Units of a device that is not networked still carry valid settings, so that every
// description passes the same checks and a device switched to GigE has working defaults.
NetworkUnits unconfigured_units() {
    return {settings(ZOX::NetworkType_DHCP, "169.254.10.10", "255.255.0.0", "169.254.0.1", 1500),
            settings(ZOX::NetworkType_DHCP, "169.254.10.11", "255.255.0.0", "169.254.0.1", 1500),
            settings(ZOX::NetworkType_DHCP, "169.254.10.12", "255.255.0.0", "169.254.0.1", 1500)};
}

// Bit sets of the enumerations that have one bit per member.
ZOX::CaptureMode capture_modes(unsigned bits) { return static_cast<ZOX::CaptureMode>(bits); }
ZOX::ProjectorColor colours(unsigned bits) { return static_cast<ZOX::ProjectorColor>(bits); }

DeviceDescription dual_usb_mono() {
    return {.info = {.name = "ZOX Duo M",
                     .sn = "ZXD2M2304001",
                     .factroydate = "2023-04-18",
                     .port = "USB3 bus 2 port 1",
                     .type = ZOX::PortType_USB,
                     .cameraid = ZOX::CameraID_Both,
                     .boardmodel = 2,
                     .support_x2 = true,
                     .support_color = ZOX::ProjectorColor_White,
                     .workingdist_near_mm = 300,
                     .workingdist_far_mm = 900,
                     .support_capture_mode = capture_modes(ZOX::CaptureMode_Fast | ZOX::CaptureMode_Normal |
                                                           ZOX::CaptureMode_Ultra | ZOX::CaptureMode_Robust |
                                                           ZOX::CaptureMode_AntiInterReflection),
                     .support_x1 = true,
                     .support_protective_cover = false},
            .properties = {.image_size = {1280, 1024},
                           .network = unconfigured_units(),
                           .cover = ZOX::ProtectiveCoverStatus_Unknown}};
}

DeviceDescription gige_colour_with_cover() {
    return {.info = {.name = "ZOX Duo C Pro",
                     .sn = "ZXD2C2401002",
                     .factroydate = "2024-01-09",
                     .port = "GigE port 1",
                     .type = ZOX::PortType_GIGE,
                     .cameraid = ZOX::CameraID_Both,
                     .boardmodel = 3,
                     .support_x2 = true,
                     .support_color = colours(ZOX::ProjectorColor_Red | ZOX::ProjectorColor_Green |
                                              ZOX::ProjectorColor_Blue | ZOX::ProjectorColor_White),
                     .workingdist_near_mm = 500,
                     .workingdist_far_mm = 1500,
                     .support_capture_mode = capture_modes(ZOX::CaptureMode_Fast | ZOX::CaptureMode_Normal |
                                                           ZOX::CaptureMode_Ultra | ZOX::CaptureMode_Robust |
                                                           ZOX::CaptureMode_AntiInterReflection |
                                                           ZOX::CaptureMode_FixedLineScan),
                     .support_x1 = true,
                     .support_protective_cover = true},
            .properties = {
                .image_size = {2048, 1536},
                .network = {static_unit("192.168.10.20", 1500), static_unit("192.168.10.21", 9000),
                            static_unit("192.168.10.22", 9000)},
                .cover = ZOX::ProtectiveCoverStatus_Closed}};
}

DeviceDescription single_usb_mono() {
    return {.info = {.name = "ZOX Solo M",
                     .sn = "ZXS1M2211003",
                     .factroydate = "2022-11-02",
                     .port = "USB3 bus 1 port 3",
                     .type = ZOX::PortType_USB,
                     .cameraid = ZOX::CameraID_Left,
                     .boardmodel = 1,
                     .support_x2 = false,
                     .support_color = ZOX::ProjectorColor_Blue,
                     .workingdist_near_mm = 200,
                     .workingdist_far_mm = 600,
                     .support_capture_mode = capture_modes(ZOX::CaptureMode_Fast | ZOX::CaptureMode_Normal |
                                                           ZOX::CaptureMode_Robust),
                     .support_x1 = true,
                     .support_protective_cover = false},
            .properties = {.image_size = {1440, 1080},
                           .network = unconfigured_units(),
                           .cover = ZOX::ProtectiveCoverStatus_Unknown}};
}

template <std::size_t N>
std::string check_text(const char* key, const char (&text)[N]) {
    // The codec zero-fills after the given bytes; a text filling the field has no NUL left.
    if (text[N - 1] != '\0')
        return std::string("field '") + key + "': at most " + std::to_string(N - 1) +
               " bytes (the field keeps a terminating NUL)";
    return "";
}

std::string check_info(const ZOX::DeviceInfo& info) {
    for (const std::string& problem : {check_text("name", info.name), check_text("sn", info.sn),
                                       check_text("factroydate", info.factroydate),
                                       check_text("port", info.port)})
        if (!problem.empty()) return problem;
    if (info.sn[0] == '\0') return "field 'sn': a device needs a serial number";
    if (info.type != ZOX::PortType_USB && info.type != ZOX::PortType_GIGE)
        return "field 'type': expected PortType_USB (1) or PortType_GIGE (2), got " +
               std::to_string(static_cast<unsigned>(info.type));
    if (info.workingdist_near_mm <= 0 || info.workingdist_far_mm <= info.workingdist_near_mm)
        return "fields 'workingdist_near_mm' and 'workingdist_far_mm': expected 0 < near < far, got " +
               std::to_string(info.workingdist_near_mm) + " and " + std::to_string(info.workingdist_far_mm);
    return "";
}

std::string check_properties(const DeviceProperties& properties) {
    const ZOX::Size& size = properties.image_size;
    if (size.width < 1 || size.width > kMaxImageSide || size.height < 1 || size.height > kMaxImageSide)
        return "field 'image_size': width and height must be 1 to " + std::to_string(kMaxImageSide) +
               ", got " + std::to_string(size.width) + " x " + std::to_string(size.height);
    if (static_cast<unsigned>(properties.cover) > ZOX::ProtectiveCoverStatus_Opening)
        return "field 'cover': expected a ProtectiveCoverStatus from 0 to 4, got " +
               std::to_string(static_cast<unsigned>(properties.cover));
    std::string problem;
    auto check_unit = [&](const auto& unit) {
        if (!problem.empty()) return;
        problem = check_network_settings(properties.network.*(unit.member));
        if (!problem.empty()) problem = std::string("field 'network': field '") + unit.name + "': " + problem;
    };
    std::apply([&](const auto&... unit) { (check_unit(unit), ...); }, Record<NetworkUnits>::fields);
    return problem;
}

}  // namespace

std::vector<DeviceDescription> default_devices() {
    return {dual_usb_mono(), gige_colour_with_cover(), single_usb_mono()};
}

DeviceDescription device_template() { return dual_usb_mono(); }

NetworkSettings* network_unit(NetworkUnits& units, ZOX::CameraID cameras, ZOX::NetworkDevice unit) {
    return const_cast<NetworkSettings*>(network_unit(std::as_const(units), cameras, unit));
}

bool has_network_unit(ZOX::CameraID cameras, ZOX::NetworkDevice unit) {
    switch (unit) {
        case ZOX::NetworkDevice_LightMachine: return true;
        case ZOX::NetworkDevice_LeftCamera: return cameras & ZOX::CameraID_Left;
        case ZOX::NetworkDevice_RightCamera: return cameras & ZOX::CameraID_Right;
    }
    return false;
}

const NetworkSettings* network_unit(const NetworkUnits& units, ZOX::CameraID cameras, ZOX::NetworkDevice unit) {
    if (!has_network_unit(cameras, unit)) return nullptr;
    switch (unit) {
        case ZOX::NetworkDevice_LightMachine: return &units.light_machine;
        case ZOX::NetworkDevice_LeftCamera: return &units.left_camera;
        case ZOX::NetworkDevice_RightCamera: return &units.right_camera;
    }
    return nullptr;
}

const char* network_unit_name(ZOX::NetworkDevice unit) {
    // The record lists the units in the order of NetworkDevice.
    constexpr auto& units = Record<NetworkUnits>::fields;
    switch (unit) {
        case ZOX::NetworkDevice_LightMachine: return std::get<0>(units).name;
        case ZOX::NetworkDevice_LeftCamera: return std::get<1>(units).name;
        case ZOX::NetworkDevice_RightCamera: return std::get<2>(units).name;
    }
    return "an unknown unit";
}

std::string check_description(const DeviceDescription& device) {
    if (std::string problem = check_info(device.info); !problem.empty()) return problem;
    return check_properties(device.properties);
}

}  // namespace zoxsim
