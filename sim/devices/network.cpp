/*
 * Parses dotted-quad IPv4 text into a 32-bit number and judges a unit's network settings. The
 * checks return an empty string for acceptable input and otherwise a sentence naming the first
 * problem, so their order decides which message a user sees. Text goes through parse_ipv4, then
 * check_static_address works on the numbers alone: mask first, then the address, then the gateway
 * against the subnet those two define. check_network_settings adds the type and MTU rules. Nothing
 * here keeps state.
 */
#include "devices/network.hpp"

#include <bit>
#include <cstring>

#include "devices/text.hpp"

namespace zoxsim {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The part of `text` that starts at `pos`: a decimal 0-255 without leading zeros. Advances pos.
std::optional<std::uint32_t> parse_part(const char* text, std::size_t length, std::size_t& pos) {
    std::size_t start = pos;
    // Three digits at most are consumed, so value stays below 1000 and cannot overflow. In "1234"
    // the 4 stays behind, and parse_ipv4 refuses it because it expects a dot or the end there.
    std::uint32_t value = 0;
    while (pos < length && is_digit(text[pos]) && pos - start < 3) value = value * 10 + (text[pos++] - '0');
    std::size_t digits = pos - start;
    if (digits == 0 || value > 255) return std::nullopt;
    // A lone "0" is a valid part, while "00" and "010" are refused.
    if (digits > 1 && text[start] == '0') return std::nullopt;
    return value;
}

bool is_unicast_host(std::uint32_t address) {
    // The first part alone decides: 224 and up covers multicast (224 to 239) and the reserved
    // range (240 to 255).
    std::uint32_t first = address >> 24;
    return first != 0 && first != 127 && first < 224;
}

std::string not_a_host(const char* what, const char* text) {
    return std::string(what) + " " + quoted_text(text) +
           " is not a unicast host address (0.x.x.x, 127.x.x.x, multicast and reserved addresses "
           "are refused)";
}

// The parsed address, or the problem in `problem`.
std::optional<std::uint32_t> parsed(const char* what, const char* text, std::string& problem) {
    // Null gets its own message here, because parse_ipv4 answers nullopt for null and for
    // malformed text alike.
    if (!text) {
        problem = std::string(what) + " is missing (a null pointer)";
        return std::nullopt;
    }
    std::optional<std::uint32_t> address = parse_ipv4(text);
    if (!address)
        problem = std::string(what) + " " + quoted_text(text) +
                  " is not a dotted-quad IPv4 address (four decimal parts 0-255, at most 15 characters)";
    return address;
}

}  // namespace

std::optional<std::uint32_t> parse_ipv4(const char* text) {
    if (!text) return std::nullopt;
    std::size_t length = strnlen(text, kMaxAddressLength + 1);
    if (length > kMaxAddressLength) return std::nullopt;
    std::uint32_t address = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= length || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        std::optional<std::uint32_t> value = parse_part(text, length, pos);
        if (!value) return std::nullopt;
        address = address << 8 | *value;
    }
    if (pos != length) return std::nullopt;
    return address;
}

std::string check_static_address(const char* ip_address, const char* subnet_mask,
                                 const char* gateway) {
    std::string problem;
    auto ip = parsed("ip_address", ip_address, problem);
    if (!ip) return problem;
    auto mask = parsed("subnet_mask", subnet_mask, problem);
    if (!mask) return problem;
    auto gw = parsed("gateway", gateway, problem);
    if (!gw) return problem;

    std::uint32_t host_bits = ~*mask;
    if ((host_bits & (host_bits + 1)) != 0)
        return "subnet_mask " + quoted_text(subnet_mask) + " is not contiguous";
    int prefix = std::popcount(*mask);
    if (prefix < 1 || prefix > 30)
        return "subnet_mask " + quoted_text(subnet_mask) + " leaves no room for hosts and a gateway " +
               "(a mask of 1 to 30 bits is needed)";

    if (!is_unicast_host(*ip)) return not_a_host("ip_address", ip_address);
    std::uint32_t network = *ip & *mask;
    std::uint32_t broadcast = network | host_bits;
    if (*ip == network)
        return "ip_address " + quoted_text(ip_address) + " is the network address of its subnet";
    if (*ip == broadcast)
        return "ip_address " + quoted_text(ip_address) + " is the broadcast address of its subnet";

    if (!is_unicast_host(*gw)) return not_a_host("gateway", gateway);
    if ((*gw & *mask) != network)
        return "gateway " + quoted_text(gateway) + " is outside the subnet of " + quoted_text(ip_address) +
               "/" + std::to_string(prefix);
    if (*gw == network || *gw == broadcast)
        return "gateway " + quoted_text(gateway) + " is the network or broadcast address of the subnet";
    if (*gw == *ip) return "gateway " + quoted_text(gateway) + " is the unit's own address";
    return "";
}

std::string check_network_type(ZOX::NetworkType type) {
    if (type == ZOX::NetworkType_DHCP || type == ZOX::NetworkType_STATIC) return "";
    return "network type " + std::to_string(static_cast<unsigned>(type)) +
           " is neither DHCP (0) nor STATIC (1)";
}

std::string check_network_settings(const NetworkSettings& settings) {
    // Only the type problem needs a prefix; the address and MTU messages already name their field.
    if (std::string problem = check_network_type(settings.type); !problem.empty()) return "type: " + problem;
    if (std::string problem =
            check_static_address(settings.ip_address, settings.subnet_mask, settings.gateway);
        !problem.empty())
        return problem;
    if (settings.mtu < kMinMtu || settings.mtu > kMaxMtu)
        return "mtu " + std::to_string(settings.mtu) + " is outside " + std::to_string(kMinMtu) + " to " +
               std::to_string(kMaxMtu);
    return "";
}

}  // namespace zoxsim
