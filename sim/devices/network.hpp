#pragma once
// Validation of the network settings of a device's units. The same rules serve
// Device::SetNetworkConfig and zoxsim.set_devices(), so no setting the SDK would refuse can be
// put on a device any other way.

#include <cstdint>
#include <optional>
#include <string>

#include "devices/properties.hpp"

namespace zoxsim {

// Longest dotted quad, "255.255.255.255".
inline constexpr std::size_t kMaxAddressLength = 15;
inline constexpr int kMinMtu = 576;
inline constexpr int kMaxMtu = 9000;

// A dotted-quad IPv4 address: four decimal parts 0-255 separated by dots, nothing else, no
// leading zeros (which other parsers read as octal), at most 15 characters. Reads at most 16
// bytes of `text`, so an unterminated buffer is refused rather than overrun.
std::optional<std::uint32_t> parse_ipv4(const char* text);

// Empty when the three texts make a usable static address, otherwise what is wrong: each a
// dotted quad; a contiguous mask of 1 to 30 bits; the address and the gateway unicast host
// addresses (not 0.x.x.x, 127.x.x.x, multicast or reserved), neither the network nor the
// broadcast address of the subnet, the gateway inside the subnet and not the address itself.
std::string check_static_address(const char* ip_address, const char* subnet_mask,
                                 const char* gateway);

// Empty when `type` is DHCP or STATIC.
std::string check_network_type(ZOX::NetworkType type);

// The whole settings of a unit as set_devices() takes them: a known type, an address that
// passes check_static_address (a DHCP unit's texts are the address it holds) and an MTU from
// kMinMtu to kMaxMtu.
std::string check_network_settings(const NetworkSettings& settings);

}  // namespace zoxsim
