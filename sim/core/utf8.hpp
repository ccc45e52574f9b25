#pragma once
// Messages are UTF-8 text, though what they quote (a line of a damaged file, a path) may be any
// bytes: these keep them valid.

#include <cstddef>
#include <string>
#include <string_view>

namespace zoxsim {

// The bytes of `text`, with every byte that is not part of a well-formed UTF-8 character (and
// every NUL, which would end the C string) written as \xNN.
std::string valid_utf8(std::string_view text);

// The longest start of `text` of at most `limit` bytes that does not end inside a character.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

}  // namespace zoxsim
