#pragma once

// Symbols of libZOX.so.1 keep default visibility even when the library itself is built with
// -fvisibility=hidden.
#define ZOX_API __attribute__((visibility("default")))
