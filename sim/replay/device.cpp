/*
 * Builds a replayed device's description by starting from the device template and overwriting what
 * the recording decides, so a field not assigned here keeps the template's value.
 */
#include "replay/device.hpp"

#include <cstring>

namespace zoxsim::replay {

DeviceDescription description_of(const std::shared_ptr<Recording>& recording) {
    DeviceDescription device = device_template();
    device.info = recording->info();
    device.properties.image_size = recording->size();
    device.properties.color_camera = recording->image_type() == ZOX::ImageType::BGR8;
    device.properties.calibration = {};
    // Zeroed first, so no template text stays behind the shorter name.
    std::memset(device.properties.scene.kind, 0, sizeof device.properties.scene.kind);
    std::strcpy(device.properties.scene.kind, "empty");
    device.properties.targets = {};
    device.properties.recording = recording;
    return device;
}

}  // namespace zoxsim::replay
