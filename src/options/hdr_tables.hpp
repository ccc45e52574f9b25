#pragma once
// The HDR option tables of the capture-option records: three entries each, read and written by
// index. They have no properties; these accessors check the index and, when writing, the value
// against the limits the record's description gives, and report a refusal by their result only.

#include <cstddef>

namespace pyzox {

template <class Record, class T, std::size_t N>
struct HdrTable {
    T (Record::*table)[N];
    // The values the setter accepts, both ends included. Compared as two plain comparisons so
    // that a NaN gain is refused.
    T low;
    T high;

    // Read as unsigned, so every negative index lies outside the table as well.
    static bool index_valid(int index) { return static_cast<unsigned>(index) < N; }

    // The entry at `index`, or -1 for an index outside the table.
    T entry(const Record& options, int index) const {
        if (!index_valid(index)) return T(-1);
        return (options.*table)[index];
    }

    // Stores `value` at `index` when both are acceptable; a refusal leaves the record unchanged.
    bool set_entry(Record& options, int index, T value) const {
        if (!index_valid(index) || !(value >= low && value <= high)) return false;
        (options.*table)[index] = value;
        return true;
    }
};

}  // namespace pyzox
