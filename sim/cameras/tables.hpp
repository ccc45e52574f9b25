#pragma once
// The live cameras of each kind, addressed by their handles.

#include "cameras/camera.hpp"
#include "core/handles.hpp"

namespace zoxsim::cameras {

// Never destroyed, like the maps' tables: cameras may still be released while the process exits.
template <class H>
HandleTable<Camera>& table() {
    static HandleTable<Camera>& cameras = *new HandleTable<Camera>;
    return cameras;
}

}  // namespace zoxsim::cameras
