#pragma once
// The SDK's records as the simulator reads and writes them: the journal, scripted outs, setting
// files and zoxsim.devices() all go through the records' one description, shared with the module
// (sdk/internal/zox_records.hpp).

#include <ZOX/ZOX.h>

#include <zox_records.hpp>

#include "core/codec.hpp"

namespace zoxsim {

template <class T>
    requires zox_records::is_described_v<T>
struct Record<T> {
    static constexpr const char* name = zox_records::Description<T>::name;
    static constexpr const auto& fields = zox_records::Description<T>::fields;
};

}  // namespace zoxsim
