#pragma once
// The HDR option tables of the capture-option records: three entries each, read and written by
// index. They have no properties; these accessors check the index and, when writing, the value
// against the record's limits, and report a refusal by their result only.

#include <cstddef>

namespace pyzox {

template <class Member>
struct hdr_table_traits;

template <class Record, class T, std::size_t N>
struct hdr_table_traits<T (Record::*)[N]> {
    using record = Record;
    using element = T;
    static constexpr std::size_t entries = N;
};

template <auto Table>
using hdr_record = typename hdr_table_traits<decltype(Table)>::record;

template <auto Table>
using hdr_element = typename hdr_table_traits<decltype(Table)>::element;

// The values a setter accepts, both ends included. Written as two plain comparisons so that a
// NaN gain is refused.
template <class T>
struct HdrLimits {
    T low;
    T high;
    constexpr bool accept(T value) const { return value >= low && value <= high; }
};

// Read as unsigned, so every negative index lies outside the table as well.
template <auto Table>
constexpr bool hdr_index_valid(int index) {
    return static_cast<unsigned>(index) < hdr_table_traits<decltype(Table)>::entries;
}

// The entry at `index`, or -1 for an index outside the table.
template <auto Table>
hdr_element<Table> hdr_entry(const hdr_record<Table>& options, int index) {
    if (!hdr_index_valid<Table>(index)) return hdr_element<Table>(-1);
    return (options.*Table)[index];
}

// Stores `value` at `index` when both are acceptable; a refusal leaves the record unchanged.
template <auto Table, HdrLimits<hdr_element<Table>> Limits>
bool set_hdr_entry(hdr_record<Table>& options, int index, hdr_element<Table> value) {
    if (!hdr_index_valid<Table>(index) || !Limits.accept(value)) return false;
    (options.*Table)[index] = value;
    return true;
}

// The limits that both records share; only the scan counts differ between them.
inline constexpr HdrLimits<int> hdr_exposure_time_limits{3, 100};
inline constexpr HdrLimits<float> hdr_gain_limits{0.0f, 20.0f};
inline constexpr HdrLimits<int> hdr_projector_brightness_limits{1, 240};

}  // namespace pyzox
