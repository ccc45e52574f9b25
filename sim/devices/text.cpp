/*
 * Makes caller-supplied text fit for an error message, escaping the quote and backslash too so
 * that the closing quote stays unambiguous.
 */
#include "devices/text.hpp"

#include <cstdio>
#include <cstring>

namespace zoxsim {

std::string quoted_text(const char* text, std::size_t limit) {
    if (!text) return "(null)";
    std::size_t length = strnlen(text, limit);
    std::string result = "'";
    for (std::size_t k = 0; k < length; ++k) {
        // Without the unsigned cast, a negative char would widen to more than two hex digits.
        unsigned char c = static_cast<unsigned char>(text[k]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
            result += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            result += escaped;
        }
    }
    if (length == limit && limit > 0) result += "...";
    return result + "'";
}

}  // namespace zoxsim
