#pragma once
// A dynamically typed value: the common currency of the journal, scripted results and the
// control interface. It mirrors the handful of Python types zoxsim exchanges.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zoxsim {

struct Value;
using List = std::vector<Value>;
using Fields = std::vector<std::pair<std::string, Value>>;

struct Bytes {
    std::string data;
};

// The two 32-bit words of an SDK handle.
struct Words {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

struct Value {
    // Integers that fit a signed 64-bit value are always kept as std::int64_t; std::uint64_t
    // only holds the ones above that range, so every integer has exactly one representation.
    using Storage = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, Bytes,
                                 Words, List, Fields>;
    Storage v;

    Value() = default;
    // Only a real bool: pointers and integers would otherwise convert to it silently.
    template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
    Value(B b) : v(b) {}
    Value(double d) : v(d) {}
    Value(Bytes b) : v(std::move(b)) {}
    Value(Words w) : v(w) {}
    Value(List l) : v(std::move(l)) {}
    Value(Fields f) : v(std::move(f)) {}

    template <class I>
    static Value integer(I i) {
        Value value;
        if constexpr (std::is_signed_v<I>) {
            value.v = static_cast<std::int64_t>(i);
        } else if (static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(INT64_MAX)) {
            value.v = static_cast<std::int64_t>(i);
        } else {
            value.v = static_cast<std::uint64_t>(i);
        }
        return value;
    }

    static Value address(const void* p) {
        return p ? integer(reinterpret_cast<std::uintptr_t>(p)) : Value{};
    }

    bool is_none() const { return std::holds_alternative<std::monostate>(v); }

    template <class T>
    const T* get() const {
        return std::get_if<T>(&v);
    }

    // The integer held, widened so that every int64 and uint64 value fits; nothing otherwise.
    std::optional<__int128> as_integer() const {
        if (auto i = get<std::int64_t>()) return *i;
        if (auto u = get<std::uint64_t>()) return static_cast<__int128>(*u);
        return std::nullopt;
    }
};

// The Python-facing name of the kind of value held, for error messages.
inline const char* kind_name(const Value& value) {
    switch (value.v.index()) {
        case 0: return "None";
        case 1: return "bool";
        case 2:
        case 3: return "int";
        case 4: return "float";
        case 5: return "bytes";
        case 6: return "handle";
        case 7: return "list";
        default: return "dict";
    }
}

}  // namespace zoxsim
