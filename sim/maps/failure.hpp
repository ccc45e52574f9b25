#pragma once
// A failure with its SDK error code, thrown where the problem is found (deep inside a file
// parser, say) and turned into the SDK's failure value and last error at the function's edge.

#include <stdexcept>
#include <string>

#include "core/errors.hpp"

namespace zoxsim {

struct Failure : std::runtime_error {
    ErrorCode code;
    Failure(ErrorCode error_code, const std::string& message)
        : std::runtime_error(message), code(error_code) {}
};

// Runs `work`; a Failure it throws becomes fail<R> with that code and message.
template <class R, class Work>
R reported(Work&& work) {
    try {
        return work();
    } catch (const Failure& failure) {
        return fail<R>(failure.code, failure.what());
    }
}

}  // namespace zoxsim
