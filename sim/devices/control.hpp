#pragma once
// zoxsim's control of the virtual device set. A device travels as a dict (Fields) with one key
// per DeviceInfo field and one per device property, encoded by their record descriptions.

#include <ZOX/Platform.h>

#include <memory>
#include <vector>

#include "core/value.hpp"

namespace zoxsim::scene {
class Scene;
}

namespace zoxsim::control {

// The current devices in listing order.
ZOX_API List devices();

// Replaces the device set; every device handle goes stale. Each item is a dict naming some
// keys: the others come from the template device, and a missing "sn" becomes SIM0001,
// SIM0002, ... by position. Throws std::invalid_argument naming the device, the key and the
// problem (unknown key, wrong shape, an invalid value, a duplicate serial number), and then
// changes nothing.
ZOX_API void set_devices(const List& devices);
// The same, with scenes of objects: scenes[k], where not null, is what device k looks at
// (its "scene" key then has the kind b"objects"). A scene with an object that lies wholly
// behind the device's left camera is refused, naming the object.
ZOX_API void set_devices(const List& devices, const std::vector<std::shared_ptr<const scene::Scene>>& scenes);

}  // namespace zoxsim::control
