/*
 * Copies a script's values into a new map object with memory of its own and publishes it under a
 * handle.
 */
#include "maps/control.hpp"

#include <stdexcept>

#include "maps/objects.hpp"

namespace zoxsim::control {
namespace {

template <class H>
H make_map(ZOX::Size size, const double* values) {
    try {
        return maps::publish<H>(maps::MapObject<H>::copy(maps::PlainFormat::Values, size, values));
    } catch (const Failure& failure) {
        // value_count refuses a size such as 0 x 5 with a Failure; callers get the same message as
        // std::invalid_argument.
        throw std::invalid_argument(failure.what());
    }
}

}  // namespace

ZOX::DepthMap make_depth_map(ZOX::Size size, const double* values) { return make_map<ZOX::DepthMap>(size, values); }

ZOX::ConfidenceMap make_confidence_map(ZOX::Size size, const double* values) {
    return make_map<ZOX::ConfidenceMap>(size, values);
}

ZOX::CorrespondMap make_correspond_map(ZOX::Size size, const double* values) {
    return make_map<ZOX::CorrespondMap>(size, values);
}

}  // namespace zoxsim::control
