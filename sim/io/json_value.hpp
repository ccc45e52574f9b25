#pragma once
// JSON documents (setting files, recording manifests) meet the record codec here: parsed JSON
// becomes a Value that Codec<T>::check and decode take.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <utility>

#include "core/value.hpp"

namespace zoxsim::io {

using Json = nlohmann::ordered_json;

inline Value to_value(const Json& json) {
    switch (json.type()) {
        case Json::value_t::boolean: return Value{json.get<bool>()};
        case Json::value_t::number_integer: return Value::integer(json.get<std::int64_t>());
        case Json::value_t::number_unsigned: return Value::integer(json.get<std::uint64_t>());
        case Json::value_t::number_float: return Value{json.get<double>()};
        case Json::value_t::string: return Value{Bytes{json.get<std::string>()}};
        case Json::value_t::array: {
            List list;
            for (const Json& item : json) list.push_back(to_value(item));
            return Value{std::move(list)};
        }
        case Json::value_t::object: {
            Fields fields;
            for (const auto& [name, item] : json.items()) fields.emplace_back(name, to_value(item));
            return Value{std::move(fields)};
        }
        default: return Value{};
    }
}

}  // namespace zoxsim::io
