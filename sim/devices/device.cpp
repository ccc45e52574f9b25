/*
 * Renders a device description as text for people to read, one property or group per line.
 * device_summary writes the lines in a fixed order, with small helpers that turn enum values and
 * flag sets into words and fixed-size char fields into strings. Values without a name of their own
 * fall back to a general word, so an unexpected enum value still yields a line. Network lines
 * follow for GigE devices only.
 */
#include "devices/device.hpp"

#include <cstring>
#include <sstream>

namespace zoxsim {
namespace {

// strnlen stops at the end of the array, so a field filled to its last byte needs no terminator: a
// char[4] holding ABCD gives four characters, and one holding AB and two zero bytes gives two.
std::string text_of(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// Takes the size from the array type, so caller and field cannot disagree about it. It accepts
// real arrays only, not pointers.
template <std::size_t N>
std::string text_of(const char (&field)[N]) {
    return text_of(field, N);
}

const char* yes_no(bool value) { return value ? "yes" : "no"; }

const char* port_name(ZOX::PortType type) {
    switch (type) {
        case ZOX::PortType_USB: return "USB";
        case ZOX::PortType_GIGE: return "GigE";
        case ZOX::PortType_NONE: break;
    }
    // Reached for PortType_NONE and also for a value outside the enumerators.
    return "none";
}

const char* cameras_name(ZOX::CameraID cameras) {
    switch (static_cast<unsigned>(cameras)) {
        case ZOX::CameraID_Left: return "left";
        case ZOX::CameraID_Right: return "right";
        case ZOX::CameraID_Both: return "left and right";
        case ZOX::CameraID_NONE: return "none";
    }
    // A value that matches no label reads "other", which keeps it apart from a device with no
    // camera.
    return "other";
}

// The names of the bits set in `bits`, comma-separated; "none" for the empty set.
template <std::size_t N>
std::string bit_names(unsigned bits, const std::pair<unsigned, const char*> (&names)[N]) {
    // The order follows the table and not the bit values: red and blue set gives "red, blue". Bits
    // that the table does not name are left out, so a set made up only of such bits also reads
    // "none".
    std::string result;
    for (const auto& [bit, name] : names) {
        if (!(bits & bit)) continue;
        if (!result.empty()) result += ", ";
        result += name;
    }
    return result.empty() ? "none" : result;
}

std::string colours(ZOX::ProjectorColor colors) {
    static const std::pair<unsigned, const char*> names[] = {
        {ZOX::ProjectorColor_Red, "red"}, {ZOX::ProjectorColor_Green, "green"},
        {ZOX::ProjectorColor_Blue, "blue"}, {ZOX::ProjectorColor_White, "white"}};
    return bit_names(colors, names);
}

std::string capture_modes(ZOX::CaptureMode modes) {
    static const std::pair<unsigned, const char*> names[] = {
        {ZOX::CaptureMode_Fast, "Fast"},
        {ZOX::CaptureMode_Normal, "Normal"},
        {ZOX::CaptureMode_Ultra, "Ultra"},
        {ZOX::CaptureMode_Robust, "Robust"},
        {ZOX::CaptureMode_AntiInterReflection, "AntiInterReflection"},
        {ZOX::CaptureMode_SwingLineScan, "SwingLineScan"},
        {ZOX::CaptureMode_FixedLineScan, "FixedLineScan"}};
    return bit_names(modes, names);
}

const char* cover_name(ZOX::ProtectiveCoverStatus status) {
    switch (status) {
        case ZOX::ProtectiveCoverStatus_Closed: return "closed";
        case ZOX::ProtectiveCoverStatus_Closing: return "closing";
        case ZOX::ProtectiveCoverStatus_Open: return "open";
        case ZOX::ProtectiveCoverStatus_Opening: return "opening";
        case ZOX::ProtectiveCoverStatus_Unknown: break;
    }
    return "unknown";
}

void network_line(std::ostringstream& out, const char* unit, const NetworkSettings& s) {
    // Any type other than NetworkType_STATIC is shown as DHCP.
    out << "  network " << unit << ": " << (s.type == ZOX::NetworkType_STATIC ? "static" : "DHCP") << ' '
        << text_of(s.ip_address) << " mask " << text_of(s.subnet_mask) << " gateway " << text_of(s.gateway)
        << " MTU " << s.mtu << '\n';
}

}  // namespace

std::string device_summary(const DeviceDescription& device) {
    const ZOX::DeviceInfo& info = device.info;
    const DeviceProperties& p = device.properties;
    std::ostringstream out;
    // In the cover line, "none" means that the device does not support a cover, while "unknown"
    // comes from cover_name for a supported cover without a known state.
    out << "Device " << text_of(info.name) << '\n'
        << "  serial number: " << text_of(info.sn) << '\n'
        << "  factory date: " << text_of(info.factroydate) << '\n'
        << "  port: " << text_of(info.port) << " (" << port_name(info.type) << ")\n"
        << "  cameras: " << cameras_name(info.cameraid) << '\n'
        << "  board model: " << info.boardmodel << '\n'
        << "  opens as X1: " << yes_no(info.support_x1) << ", as X2: " << yes_no(info.support_x2) << '\n'
        << "  projector colours: " << colours(info.support_color) << '\n'
        << "  working distance: " << info.workingdist_near_mm << " to " << info.workingdist_far_mm << " mm\n"
        << "  capture modes: " << capture_modes(info.support_capture_mode) << '\n'
        << "  image size: " << p.image_size.width << " x " << p.image_size.height << '\n'
        << "  protective cover: "
        << (info.support_protective_cover ? cover_name(p.cover) : "none") << '\n';
    // For other port types the summary ends with the cover line. The units are asked for in a
    // fixed order, light machine first, and one for which network_unit returns null gets no line.
    if (info.type == ZOX::PortType_GIGE)
        for (auto unit : {ZOX::NetworkDevice_LightMachine, ZOX::NetworkDevice_LeftCamera,
                          ZOX::NetworkDevice_RightCamera})
            if (const NetworkSettings* s = network_unit(p.network, info.cameraid, unit))
                network_line(out, network_unit_name(unit), *s);
    return out.str();
}

}  // namespace zoxsim
