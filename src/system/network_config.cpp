// Network configuration of one networked unit of a device.

#include "system/network_config.hpp"

namespace pyzox {
namespace {

// Storage the SDK writes into: 16 bytes per text (at most 15 characters and the NUL), all zero
// beforehand so that whatever the SDK leaves unwritten reads as empty, 0 or DHCP.
struct NetworkConfig {
    ZOX::NetworkType type;
    char ip_address[16];
    char subnet_mask[16];
    char gateway[16];
    int mtu;
};

}  // namespace

bool set_network_config(ZOX::Device& device, ZOX::NetworkDevice unit, ZOX::NetworkType type, text_arg ip_address,
                        text_arg subnet_mask, text_arg gateway) {
    return device.SetNetworkConfig(unit, type, ip_address, subnet_mask, gateway) == 0;
}

std::tuple<ZOX::NetworkType, bytes_result, bytes_result, bytes_result, int> get_network_config(
    ZOX::Device& device, ZOX::NetworkDevice unit) {
    NetworkConfig config;
    zero_fill(config);
    config.type = ZOX::NetworkType_DHCP;
    // The status is not reported: the out-values say all there is.
    device.GetNetworkConfig(unit, &config.type, config.ip_address, config.subnet_mask, config.gateway, &config.mtu);
    return {config.type, fixed_bytes(config.ip_address), fixed_bytes(config.subnet_mask),
            fixed_bytes(config.gateway), config.mtu};
}

}  // namespace pyzox
