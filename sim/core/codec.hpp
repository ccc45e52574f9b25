/*
 * Chooses at compile time how a C++ type travels as a Value. In Codec, type_name, encode, check
 * and decode each walk a matching chain of if constexpr branches, and arrays and records recurse
 * into the Codec of their elements or members. A value has to pass check before decode sees it:
 * check answers with a message, empty when all is well, while decode dereferences what it finds
 * without testing again. A new kind of type therefore needs a branch in all four.
 */
#pragma once
// Encoding of SDK values into Values and back, chosen by type. The journal encodes arguments,
// scripted results and outs are checked when they are scripted and decoded when a call
// consumes them. Records are encoded through their field descriptions (records.hpp).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>

#include <zox_records.hpp>

#include "core/handles.hpp"
#include "core/value.hpp"

namespace zoxsim {

// Keeps a scripted text alive after the call that returned it; see script.cpp.
const char* retain_text(std::string text);

// One kind of field description for the SDK's records (sdk/internal/zox_records.hpp) and the
// simulator's own (device properties, setting files).
using zox_records::Field;
using zox_records::field;

// Specialised for every record with `name` and `fields`, a tuple of field(...) entries; the SDK's
// records take theirs from their shared descriptions (records.hpp).
template <class T>
struct Record;

// Record is only declared for a general T, so asking for its fields fails quietly and leaves this
// false. The specialisation of Record has to be visible before the first use of is_record_v for
// that type, because the answer is fixed from then on.
template <class T, class = void>
inline constexpr bool is_record_v = false;
template <class T>
inline constexpr bool is_record_v<T, std::void_t<decltype(Record<T>::fields)>> = true;

// Declared ahead because check_items uses Codec and Codec's array branch calls check_items in
// turn.
template <class T>
struct Codec;

namespace detail {

// The conditional selects a trait first and only then takes its type, so std::underlying_type is
// never asked about a type that is not an enum, which would be an error.
template <class T>
using integer_type_t = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                                   std::type_identity<T>>::type;

// bool counts as integral in C++ and is taken out here, since it is encoded as a kind of its own.
// Enums count as integers and travel as their underlying number.
template <class T>
inline constexpr bool is_integer_v =
    (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>;

// char arrays hold NUL-terminated text; unsigned char arrays hold raw bytes. Both travel as bytes.
template <class T>
inline constexpr bool is_text_array_v = false;
template <std::size_t N>
inline constexpr bool is_text_array_v<char[N]> = true;

template <class T>
inline constexpr bool is_raw_array_v = false;
template <std::size_t N>
inline constexpr bool is_raw_array_v<unsigned char[N]> = true;

template <class T>
inline constexpr bool is_byte_array_v = is_text_array_v<T> || is_raw_array_v<T>;

// Pointers to pixel or point memory returned by value (GetDataPtr and friends) travel as their
// address, None for null. Character pointers are texts, not data.
template <class T>
inline constexpr bool is_data_pointer_v =
    std::is_pointer_v<T> && std::is_arithmetic_v<std::remove_cv_t<std::remove_pointer_t<T>>> &&
    !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;

inline std::string expected(const std::string& what, const Value& got) {
    return "expected " + what + ", got " + kind_name(got);
}

}  // namespace detail

// Empty when every item of `list` can be decoded into an E, otherwise the first problem.
template <class E>
std::string check_items(const List& list) {
    // Positions count from 0, and messages nest: a bad first entry in the third row of a
    // two-dimensional float array starts with "item 2: item 0: expected a float".
    for (std::size_t k = 0; k < list.size(); ++k)
        if (std::string problem = Codec<E>::check(list[k]); !problem.empty())
            return "item " + std::to_string(k) + ": " + problem;
    return "";
}

template <class T>
struct Codec {
    // Words the expectation for messages, built from the type itself so that it agrees with what
    // check enforces. An unsigned char reads "an int from 0 to 255", and a float[3] reads "a list
    // of at most 3 of a float".
    static std::string type_name() {
        if constexpr (std::is_same_v<T, bool>) {
            return "bool";
        } else if constexpr (detail::is_integer_v<T>) {
            using I = detail::integer_type_t<T>;
            return "an int from " + std::to_string(std::numeric_limits<I>::min()) + " to " +
                   std::to_string(std::numeric_limits<I>::max());
        } else if constexpr (std::is_floating_point_v<T>) {
            return "a float";
        } else if constexpr (std::is_same_v<T, const char*>) {
            return "bytes, str or None";
        } else if constexpr (detail::is_data_pointer_v<T>) {
            return "an address (an int from 0 to " +
                   std::to_string(std::numeric_limits<std::uintptr_t>::max()) + ") or None";
        } else if constexpr (detail::is_byte_array_v<T>) {
            return "at most " + std::to_string(std::extent_v<T>) + " bytes";
        } else if constexpr (std::is_array_v<T>) {
            return "a list of at most " + std::to_string(std::extent_v<T>) + " of " +
                   Codec<std::remove_extent_t<T>>::type_name();
        } else if constexpr (is_handle_v<T>) {
            return "a handle (a pair of 32-bit unsigned ints)";
        } else {
            // The condition depends on T, so it is evaluated only when this branch is
            // instantiated: a type that fits no branch stops the build here.
            static_assert(is_record_v<T>, "no encoding for this type");
            return std::string("a dict of ") + Record<T>::name + " fields";
        }
    }

    static Value encode(const T& x) {
        if constexpr (std::is_same_v<T, bool>) {
            return Value{x};
        } else if constexpr (detail::is_integer_v<T>) {
            return Value::integer(static_cast<detail::integer_type_t<T>>(x));
        } else if constexpr (std::is_floating_point_v<T>) {
            return Value{static_cast<double>(x)};
        } else if constexpr (std::is_same_v<T, const char*>) {
            // Keeps null and empty text apart: null becomes None, "" becomes empty bytes.
            return x ? Value{Bytes{x}} : Value{};
        } else if constexpr (detail::is_data_pointer_v<T>) {
            return Value::address(x);
        } else if constexpr (detail::is_text_array_v<T>) {
            // The length stops at the first NUL or at the end of the array, so a text that fills
            // the whole array without a terminator is still read within bounds.
            return Value{Bytes{std::string(x, strnlen(x, std::extent_v<T>))}};
        } else if constexpr (detail::is_byte_array_v<T>) {
            // Raw bytes have no terminator, so the full length travels, zeros included: two bytes
            // decoded into an unsigned char[4] come back as four.
            return Value{Bytes{std::string(reinterpret_cast<const char*>(x), std::extent_v<T>)}};
        } else if constexpr (std::is_array_v<T>) {
            List list;
            // The const that x lends its elements has to come off, or a const char[N] row would
            // not be recognised as text. Arrays of arrays recurse one dimension at a time.
            for (const auto& element : x) list.push_back(Codec<std::remove_cvref_t<decltype(element)>>::encode(element));
            return Value{std::move(list)};
        } else if constexpr (is_handle_v<T>) {
            return Value{HandleAccess::words(x)};
        } else {
            Fields fields;
            std::apply([&](const auto&... f) { (fields.emplace_back(f.name, encode_member(x, f)), ...); },
                       Record<T>::fields);
            return Value{std::move(fields)};
        }
    }

    // Empty when `v` can be decoded into a T, otherwise what is wrong with it.
    static std::string check(const Value& v) {
        if constexpr (std::is_same_v<T, bool>) {
            // Asks whether the value holds a bool, not whether it is true, so false passes.
            return v.get<bool>() ? "" : detail::expected(type_name(), v);
        } else if constexpr (detail::is_integer_v<T>) {
            using I = detail::integer_type_t<T>;
            auto i = v.as_integer();
            if (!i) return detail::expected(type_name(), v);
            // This test is what lets decode cast without loss: 300 for an unsigned char is refused
            // here instead of wrapping to 44. An enum is held to the range of its underlying type
            // only, so a number that names no enumerator passes.
            if (*i < std::numeric_limits<I>::min() || *i > std::numeric_limits<I>::max())
                return "expected " + type_name() + ", got an int out of that range";
            return "";
        } else if constexpr (std::is_floating_point_v<T>) {
            // An integer is accepted where a float is wanted, so a script may give 1 for 1.0;
            // decode does the conversion.
            return v.get<double>() || v.as_integer() ? "" : detail::expected(type_name(), v);
        } else if constexpr (std::is_same_v<T, const char*>) {
            return v.get<Bytes>() || v.is_none() ? "" : detail::expected(type_name(), v);
        } else if constexpr (detail::is_data_pointer_v<T>) {
            if (v.is_none()) return "";
            auto i = v.as_integer();
            if (!i || *i < 0 || *i > static_cast<__int128>(std::numeric_limits<std::uintptr_t>::max()))
                return detail::expected(type_name(), v);
            return "";
        } else if constexpr (detail::is_byte_array_v<T>) {
            auto b = v.get<Bytes>();
            if (!b) return detail::expected(type_name(), v);
            return b->data.size() <= std::extent_v<T> ? "" : "expected " + type_name() + ", got " +
                                                              std::to_string(b->data.size());
        } else if constexpr (std::is_array_v<T>) {
            auto list = v.get<List>();
            if (!list) return detail::expected(type_name(), v);
            // Only too many values are refused. A shorter list passes, and decode then fills just
            // the leading elements.
            if (list->size() > std::extent_v<T>)
                return "expected " + type_name() + ", got " + std::to_string(list->size()) + " values";
            return check_items<std::remove_extent_t<T>>(*list);
        } else if constexpr (is_handle_v<T>) {
            // Accepts the Words that encode produces and also a plain list of two 32-bit unsigned
            // numbers; decode has a branch for each form.
            if (v.get<Words>()) return "";
            auto list = v.get<List>();
            if (!list || list->size() != 2) return detail::expected(type_name(), v);
            for (const Value& word : *list)
                if (!Codec<std::uint32_t>::check(word).empty()) return detail::expected(type_name(), v);
            return "";
        } else {
            auto fields = v.get<Fields>();
            if (!fields) return detail::expected(type_name(), v);
            // Only the names present are checked, so a dict may leave fields out, and an empty one
            // passes.
            for (const auto& [name, value] : *fields) {
                std::string problem = check_member(name, value);
                if (!problem.empty()) return problem;
            }
            return "";
        }
    }

    // Writes a checked value into `x`; a record takes only the fields the dict names.
    static void decode(const Value& v, T& x) {
        if constexpr (std::is_same_v<T, bool>) {
            x = *v.get<bool>();
        } else if constexpr (detail::is_integer_v<T>) {
            x = static_cast<T>(static_cast<detail::integer_type_t<T>>(*v.as_integer()));
        } else if constexpr (std::is_floating_point_v<T>) {
            auto d = v.get<double>();
            x = narrow<T>(d ? *d : static_cast<double>(*v.as_integer()));
        } else if constexpr (std::is_same_v<T, const char*>) {
            // The pointer handed out must not depend on the lifetime of v, so the text goes to
            // retain_text instead of being pointed at inside the value.
            x = v.is_none() ? nullptr : retain_text(v.get<Bytes>()->data);
        } else if constexpr (detail::is_data_pointer_v<T>) {
            x = v.is_none() ? nullptr : reinterpret_cast<T>(static_cast<std::uintptr_t>(*v.as_integer()));
        } else if constexpr (detail::is_byte_array_v<T>) {
            const std::string& bytes = v.get<Bytes>()->data;
            // Clearing first keeps old content from showing behind a shorter value: "ab" written
            // over "wxyz" would otherwise read "abyz". The copy that follows has no bound of its
            // own and relies on check having limited the size.
            std::memset(x, 0, sizeof x);
            std::memcpy(x, bytes.data(), bytes.size());
        } else if constexpr (std::is_array_v<T>) {
            const List& list = *v.get<List>();
            // Unlike the byte arrays above, elements beyond the end of the list are not cleared:
            // two values decoded into an int[3] leave x[2] as it was.
            for (std::size_t k = 0; k < list.size(); ++k) Codec<std::remove_extent_t<T>>::decode(list[k], x[k]);
        } else if constexpr (is_handle_v<T>) {
            if (auto w = v.get<Words>()) {
                x = HandleAccess::make<T>(*w);
            } else {
                const List& list = *v.get<List>();
                x = HandleAccess::make<T>({static_cast<std::uint32_t>(*list[0].as_integer()),
                                           static_cast<std::uint32_t>(*list[1].as_integer())});
            }
        } else {
            for (const auto& [name, value] : *v.get<Fields>()) decode_member(name, value, x);
        }
    }

private:
    // Converting a finite double beyond a float's range is undefined; it becomes the infinity
    // an IEEE conversion would give.
    template <class F>
    static F narrow(double d) {
        if constexpr (std::is_same_v<F, float>) {
            constexpr float infinity = std::numeric_limits<float>::infinity();
            // 1e39 exceeds the largest float and becomes infinity. Infinities and NaN are not
            // finite, so they skip this test and go through the plain cast, which is defined for
            // them.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
                return d > 0 ? infinity : -infinity;
        }
        return static_cast<F>(d);
    }

    template <class F>
    static Value encode_member(const T& x, const F& f) {
        using M = std::remove_cvref_t<decltype(x.*(f.member))>;
        return Codec<M>::encode(x.*(f.member));
    }

    static std::string check_member(const std::string& name, const Value& value) {
        // Starts as the unknown-field message and is overwritten when a field of that name turns
        // up, either with that field's problem or with the empty string. If no field matches, the
        // initial text is what comes back.
        std::string problem = "unknown field '" + name + "' of " + Record<T>::name;
        std::apply(
            [&](const auto&... f) {
                ((name == f.name ? (void)(problem = prefixed(name, Codec<member_t<decltype(f)>>::check(value)))
                                 : (void)0),
                 ...);
            },
            Record<T>::fields);
        return problem;
    }

    // The name is known only at run time but each member has its own type, so the fold compares
    // the name with every field and decodes through the Codec of the one that matches. An
    // unmatched name does nothing here; check has refused it earlier.
    static void decode_member(const std::string& name, const Value& value, T& x) {
        std::apply(
            [&](const auto&... f) {
                ((name == f.name ? Codec<member_t<decltype(f)>>::decode(value, x.*(f.member)) : (void)0), ...);
            },
            Record<T>::fields);
    }

    // The type of the member that a field description points to, without reference or const, so
    // that it selects the same Codec as the plain type.
    template <class F>
    using member_t = std::remove_cvref_t<decltype(std::declval<T&>().*(std::declval<F>().member))>;

    // Leaves success untouched, since any prefix would turn the empty string into a problem.
    // Nested records build a path from the outside in: "field 'a': field 'b': expected a float".
    static std::string prefixed(const std::string& name, std::string problem) {
        return problem.empty() ? problem : "field '" + name + "': " + problem;
    }
};

}  // namespace zoxsim
