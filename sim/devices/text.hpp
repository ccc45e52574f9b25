#pragma once
// Texts coming from callers are read with a bound, so a missing NUL is never overrun.

#include <cstddef>
#include <string>

namespace zoxsim {

// At most `limit` bytes of `text`, quoted for a message, unprintable bytes escaped, "..." when
// the text is longer; "(null)" for a null pointer.
std::string quoted_text(const char* text, std::size_t limit = 16);

// Copies the NUL-terminated `text` into the field, zero-filling the rest. The caller has checked
// that it fits with its NUL.
template <std::size_t N>
void copy_text(char (&field)[N], const std::string& text) {
    std::size_t count = text.size() < N ? text.size() : N - 1;
    for (std::size_t k = 0; k < N; ++k) field[k] = k < count ? text[k] : '\0';
}

}  // namespace zoxsim
