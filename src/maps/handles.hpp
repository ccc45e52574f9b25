#pragma once
// Shared by the image and point map bindings.

#include <ZOX/Maps.h>

namespace pyzox {

// The Destroy bindings that take no flag pass true for the SDK's no_reuse.
template <class Handle>
void destroy_without_reuse(Handle handle) {
    Handle::Destroy(handle, true);
}

}  // namespace pyzox
