#pragma once
// Every SDK function of the library describes itself here when the library is loaded, so that
// a script can be checked against a function before the function is ever called.

#include <cstddef>
#include <string>
#include <vector>

#include "core/value.hpp"

namespace zoxsim {

using Checker = std::string (*)(const Value&);

struct ParamInfo {
    std::string type;
    bool is_out = false;  // written by the SDK, so it takes a value from a script's out list
    Checker check = nullptr;
};

struct FunctionInfo {
    std::string name;  // qualified, e.g. "ZOX::X1::Capture"; overloads share it
    std::string return_type;
    bool returns_void = false;
    Checker check_return = nullptr;
    std::vector<ParamInfo> params;
    std::size_t overload = 0;  // position among the registered functions of that name

    std::size_t out_count() const {
        std::size_t count = 0;
        for (const ParamInfo& param : params) count += param.is_out;
        return count;
    }
};

// Keeps the description for the life of the library and returns the kept copy.
const FunctionInfo& register_function(FunctionInfo info);

// The overloads registered under `name`, in registration order; empty for an unknown name.
std::vector<const FunctionInfo*> overloads(const std::string& name);

std::vector<std::string> function_names();

}  // namespace zoxsim
