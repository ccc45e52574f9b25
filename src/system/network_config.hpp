#pragma once
// The network configuration methods of Device.

#include <ZOX/Device.h>

#include <tuple>

#include "module/conventions.hpp"

namespace pyzox {

// True when the SDK reports success (0); any other status is False.
bool set_network_config(ZOX::Device& device, ZOX::NetworkDevice unit, ZOX::NetworkType type, text_arg ip_address,
                        text_arg subnet_mask, text_arg gateway);

// (mode, address, mask, gateway, int) as the SDK wrote them; the texts as bytes.
std::tuple<ZOX::NetworkType, bytes_result, bytes_result, bytes_result, int> get_network_config(
    ZOX::Device& device, ZOX::NetworkDevice unit);

}  // namespace pyzox
