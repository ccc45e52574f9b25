#pragma once
// A record's Python members made from its one description (sdk/internal/zox_records.hpp), in the
// order the description places them: each field a property (read-only for a record Python only
// reads, its texts read up to their first NUL), each HDR table a getter and a setter named after
// it ("hdr_gain_content": GetHDRGainContent, SetHDRGainContent). A binding adds what the
// description cannot say (constructors, aliases, methods of its own) before or after.

#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include <zox_records.hpp>

#include "module/conventions.hpp"
#include "module/registration.hpp"
#include "options/hdr_tables.hpp"

namespace pyzox {
namespace detail {

template <class T>
inline constexpr bool is_text_v = false;
template <std::size_t N>
inline constexpr bool is_text_v<char[N]> = true;

// "GetHDR" + "ExposureTimeContent" for the field "hdr_exposure_time_content".
inline std::string table_accessor_name(const char* verb, std::string_view field) {
    if (field.starts_with("hdr_")) field.remove_prefix(4);
    std::string name = std::string(verb) + "HDR";
    bool word_start = true;
    for (char c : field) {
        if (c == '_') {
            word_start = true;
            continue;
        }
        name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        word_start = false;
    }
    return name;
}

template <class Record, class T, std::size_t N>
void bind_table(bound_class<Record>& cls, const zox_records::Field<Record, T[N]>& f) {
    const HdrTable<Record, T, N> table{f.member, static_cast<T>(f.table_values.low), static_cast<T>(f.table_values.high)};
    auto get = [&] {
        cls.def(table_accessor_name("Get", f.name).c_str(),
                [table](const Record& options, int index) { return table.entry(options, index); });
    };
    auto set = [&] {
        cls.def(table_accessor_name("Set", f.name).c_str(),
                [table](Record& options, int index, T value) { return table.set_entry(options, index, value); });
    };
    if (f.setter_first) {
        set();
        get();
    } else {
        get();
        set();
    }
}

template <class Record, class Member>
void bind_field(bound_class<Record>& cls, const zox_records::Field<Record, Member>& f) {
    if constexpr (std::is_array_v<Member> && !is_text_v<Member>) {
        // An array reaches Python only through table accessors.
        if (f.access != zox_records::Access::Table)
            throw std::logic_error(std::string(f.name) + " is an array placed without table accessors");
        bind_table(cls, f);
    } else if constexpr (is_text_v<Member>) {
        static_assert(zox_records::read_only_v<Record>, "texts are bound read-only");
        cls.def_property_readonly(f.name, [member = f.member](const Record& r) { return fixed_text(r.*member); });
    } else if constexpr (zox_records::read_only_v<Record>) {
        cls.def_readonly(f.name, f.member);
    } else {
        cls.def_readwrite(f.name, f.member);
    }
}

}  // namespace detail

template <class Record>
bound_class<Record>& bind_described_fields(bound_class<Record>& cls) {
    zox_records::for_each_in_python_order<Record>([&](const auto& f) { detail::bind_field(cls, f); });
    return cls;
}

}  // namespace pyzox
