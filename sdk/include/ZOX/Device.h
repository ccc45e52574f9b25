#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ZOX/Handle.h"
#include "ZOX/Platform.h"
#include "ZOX/Types.h"

namespace ZOX {

// Description of a device. Text fields are NUL-terminated within their 32 bytes.
struct DeviceInfo {
    char name[32] = {};
    char sn[32] = {};
    char factroydate[32] = {};
    char port[32] = {};
    PortType type = PortType_NONE;
    CameraID cameraid = CameraID_NONE;
    int boardmodel = 0;
    bool support_x2 = false;
    ProjectorColor support_color = ProjectorColor_None;
    int workingdist_near_mm = 0;
    int workingdist_far_mm = 0;
    // Library data that callers neither read nor write; it is copied with the record.
    unsigned char reserved[128] = {};
    // A set of CaptureMode bits; CaptureMode has no member for the empty set.
    CaptureMode support_capture_mode = {};
    bool support_x1 = false;
    bool support_protective_cover = false;
};

static_assert(sizeof(DeviceInfo) == 292 && alignof(DeviceInfo) == 4, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, name) == 0, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, sn) == 32, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, factroydate) == 64, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, port) == 96, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, type) == 128, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, cameraid) == 132, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, boardmodel) == 136, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, support_x2) == 140, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, support_color) == 144, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, workingdist_near_mm) == 148, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, workingdist_far_mm) == 152, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, reserved) == 156, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, support_capture_mode) == 284, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, support_x1) == 288, "ZOX::DeviceInfo layout");
static_assert(offsetof(DeviceInfo, support_protective_cover) == 289, "ZOX::DeviceInfo layout");
static_assert(std::is_trivially_copyable<DeviceInfo>::value,
              "ZOX::DeviceInfo is copied byte for byte");

// A device found by the system: two cameras and a projector. Cameras are opened on it through
// X1::Create or X2::Create.
class ZOX_API Device {
public:
    static void Destroy(Device device);

    bool IsValid() const;
    void Print() const;
    bool GetDeviceInfo(DeviceInfo* info);

    // Network settings of one networked unit of the device. The three texts are at most 15
    // characters each (buffers of 16 bytes on reading). Both return 0 on success.
    int SetNetworkConfig(NetworkDevice unit, NetworkType type, const char* ip_address,
                         const char* subnet_mask, const char* gateway);
    int GetNetworkConfig(NetworkDevice unit, NetworkType* type, char* ip_address,
                         char* subnet_mask, char* gateway, int* mtu);

private:
    friend struct ::zoxsim::HandleAccess;
    std::uint32_t words_[2] = {0, 0};
};

static_assert(sizeof(Device) == 8 && alignof(Device) == 4, "ZOX::Device is two 32-bit words");
static_assert(std::is_trivially_copyable<Device>::value, "ZOX::Device is copied byte for byte");

// The device system must be initialised before devices are listed or found.
ZOX_API bool SystemInit();
ZOX_API bool SystemIsInited();
ZOX_API void SystemShutdown();

// Writes at most capacity handles into devices and the number of devices found into *count,
// which may exceed capacity.
ZOX_API int SystemListDevices(Device* devices, unsigned long capacity, unsigned long* count,
                              SystemListDeviceType::Enum type);
// The empty handle when no device has that serial number.
ZOX_API Device SystemFindDevice(const char* serialNumber);

}  // namespace ZOX
