/*
 * Holds the process's set of virtual devices and hands out handles for them; the free functions at
 * the end forward to a single DeviceSystem object. Listing or finding a device yields its handle,
 * device_of() turns a handle back into the device, and destroying a handle leaves the device in
 * the set. One mutex guards the initialised flag, the entries and the handle table together.
 * SystemInit must come before listing, finding, destroying or resolving, while lookup by serial,
 * reading the descriptions and replacing the set work without it.
 */
#include "devices/system.hpp"

#include <cstring>
#include <mutex>
#include <string>

#include "core/errors.hpp"
#include "core/handles.hpp"
#include "core/locks.hpp"
#include "core/reset.hpp"
#include "core/running.hpp"
#include "devices/text.hpp"

namespace zoxsim {
namespace {

// The SDK function asking, for messages ("SystemFindDevice").
std::string caller() { return std::string(running_function()); }

// Size of the serial number field including its NUL, so the longest serial number is one character
// shorter.
constexpr std::size_t kSerialField = sizeof(ZOX::DeviceInfo::sn);

struct Entry {
    std::shared_ptr<VirtualDevice> device;
    ZOX::Device handle;  // the handle handed out this session; stale once destroyed
};

class DeviceSystem {
public:
    // Takes no lock: the object is built as a function-local static, which the language
    // initialises once even when several threads arrive together.
    DeviceSystem() { install(default_devices()); }

    bool init() {
        std::lock_guard lock(mutex_);
        inited_ = true;
        return true;
    }

    bool is_inited() const {
        std::lock_guard lock(mutex_);
        return inited_;
    }

    void shutdown() {
        std::lock_guard lock(mutex_);
        inited_ = false;
        // Makes the handles given out so far stale. The entries stay, so after the next init() the
        // same VirtualDevice objects are found again under new handles.
        handles_.clear();
    }

    // `count` receives the number of matching devices, even when it exceeds `capacity`. With two
    // USB devices, type USB and capacity 1, one handle is written and `count` is 2; a null
    // `devices` with capacity 0 just counts.
    int list(ZOX::Device* devices, unsigned long capacity, unsigned long* count,
             ZOX::SystemListDeviceType::Enum type) {
        if (!count)
            return fail<int>(ErrorCode::InvalidArgument, "SystemListDevices: count is a null pointer");
        *count = 0;
        if (!devices && capacity > 0)
            return fail<int>(ErrorCode::InvalidArgument,
                               caller() + ": devices is a null pointer but capacity is " +
                                   std::to_string(capacity));
        if (type != ZOX::SystemListDeviceType::USB && type != ZOX::SystemListDeviceType::GigE &&
            type != ZOX::SystemListDeviceType::All)
            return fail<int>(ErrorCode::InvalidArgument, caller() + ": unknown device type " +
                                                               std::to_string(static_cast<unsigned>(type)));
        // The arguments are checked before this point, so a bad argument is reported as such even
        // when the system is not initialised.
        std::lock_guard lock(mutex_);
        if (!inited_) return fail<int>(ErrorCode::NotInitialized, not_inited(caller()));
        unsigned long found = 0;
        for (Entry& entry : entries_) {
            if (!matches(entry.device->info().type, type)) continue;
            // A handle is made only for a slot that is written; devices beyond the capacity are
            // counted without getting one.
            if (found < capacity) devices[found] = live_handle(entry);
            ++found;
        }
        *count = found;
        return 0;
    }

    // Repeated calls for one device return the same handle until it is destroyed or the table is
    // cleared.
    ZOX::Device find(const char* serial_number) {
        if (!serial_number)
            return fail<ZOX::Device>(ErrorCode::InvalidArgument,
                                     caller() + ": the serial number is a null pointer");
        std::lock_guard lock(mutex_);
        if (!inited_) return fail<ZOX::Device>(ErrorCode::NotInitialized, not_inited(caller()));
        // A text as long as the field cannot be a serial number, which keeps its NUL inside.
        if (strnlen(serial_number, kSerialField) < kSerialField)
            for (Entry& entry : entries_)
                if (std::strcmp(entry.device->info().sn, serial_number) == 0) return live_handle(entry);
        return fail<ZOX::Device>(ErrorCode::NotFound, caller() + ": no device has the serial number " +
                                                          quoted_text(serial_number, kSerialField));
    }

    bool destroy(const ZOX::Device& handle) {
        std::lock_guard lock(mutex_);
        if (!inited_) return fail<bool>(ErrorCode::NotInitialized, not_inited(caller()));
        // Only the table entry goes. The Entry keeps its old handle value, which live_handle()
        // later sees is stale and replaces.
        if (!handles_.erase(handle))
            return fail<bool>(ErrorCode::InvalidHandle, invalid_handle(caller(), handle));
        return true;
    }

    // False for a stale or empty handle, with the last error saying why, like every other call.
    bool is_live(const ZOX::Device& handle) const { return resolve(handle, caller().c_str()) != nullptr; }

    // Returns shared ownership, so the device stays alive for the caller after the lock is
    // released, even if replace() or reset() drops it from the set meanwhile.
    std::shared_ptr<VirtualDevice> resolve(const ZOX::Device& handle, const char* caller) const {
        using Result = std::shared_ptr<VirtualDevice>;
        std::lock_guard lock(mutex_);
        if (!inited_) return fail<Result>(ErrorCode::NotInitialized, not_inited(caller));
        Result device = handles_.find(handle);
        if (!device) return fail<Result>(ErrorCode::InvalidHandle, invalid_handle(caller, handle));
        return device;
    }

    // Needs neither init() nor a handle; returns null without setting the last error when no
    // serial number matches.
    std::shared_ptr<VirtualDevice> with_serial(const std::string& serial) const {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_)
            if (serial == entry.device->info().sn) return entry.device;
        return nullptr;
    }

    std::vector<DeviceDescription> descriptions() const {
        std::lock_guard lock(mutex_);
        std::vector<DeviceDescription> result;
        result.reserve(entries_.size());
        for (const Entry& entry : entries_) result.push_back(entry.device->description());
        return result;
    }

    // Leaves the initialised flag as it is, but every earlier handle becomes stale, even for a
    // device whose description is unchanged, because install() makes new objects.
    void replace(const std::vector<DeviceDescription>& devices) {
        std::lock_guard lock(mutex_);
        install(devices);
    }

    void reset() {
        // Built before the lock is taken, so other calls don't wait for it.
        std::vector<DeviceDescription> devices = default_devices();
        std::lock_guard lock(mutex_);
        inited_ = false;
        install(devices);
    }

private:
    // Called with the lock held, or from the constructor.
    void install(const std::vector<DeviceDescription>& devices) {
        // The new list is completed before the members are touched: if making a device throws, the
        // old entries and their handles remain in place.
        std::vector<Entry> entries;
        entries.reserve(devices.size());
        for (const DeviceDescription& d : devices) entries.push_back({std::make_shared<VirtualDevice>(d), {}});
        handles_.clear();
        entries_ = std::move(entries);
    }

    // The entry's handle of this session, made afresh when it was destroyed or never handed out.
    ZOX::Device live_handle(Entry& entry) {
        // A new entry's handle is default-made and not in the table, so the first request inserts
        // one. After destroy() the lookup fails likewise, and the next request inserts another.
        if (!handles_.find(entry.handle)) entry.handle = handles_.insert<ZOX::Device>(entry.device);
        return entry.handle;
    }

    static bool matches(ZOX::PortType port, ZOX::SystemListDeviceType::Enum type) {
        switch (type) {
            case ZOX::SystemListDeviceType::USB: return port == ZOX::PortType_USB;
            case ZOX::SystemListDeviceType::GigE: return port == ZOX::PortType_GIGE;
            case ZOX::SystemListDeviceType::All: return true;
        }
        // Not reached from list(), which rejects other values beforehand.
        return false;
    }

    static std::string not_inited(const std::string& what) {
        return what + ": the device system is not initialised (call SystemInit first)";
    }

    static std::string invalid_handle(const std::string& what, const ZOX::Device& handle) {
        Words words = HandleAccess::words(handle);
        // Tells a handle that was never filled in from one that was valid earlier, so the message
        // can name the likelier cause.
        if (words.first == 0 && words.second == 0) return what + ": the device handle is empty";
        return what + ": the device handle (" + std::to_string(words.first) + ", " +
               std::to_string(words.second) +
               ") is no longer valid (destroyed, or the system was shut down or its devices replaced)";
    }

    // Outer: the handle table and the last error are taken while it is held.
    mutable ProcessMutex mutex_{LockRank::Outer};
    bool inited_ = false;
    // In the order of the descriptions given to install(), which is also the order list() reports.
    std::vector<Entry> entries_;
    HandleTable<VirtualDevice> handles_;
};

DeviceSystem& device_system() {
    static DeviceSystem& instance = *new DeviceSystem;  // never destroyed: calls may come while the process exits
    return instance;
}

// The comma expression registers the hook during static initialisation; the `true` merely gives
// the constant a value.
const bool reset_hook_registered = (on_reset(&reset_device_system), true);

}  // namespace

bool system_init() { return device_system().init(); }
bool system_is_inited() { return device_system().is_inited(); }
void system_shutdown() { device_system().shutdown(); }

int list_devices(ZOX::Device* devices, unsigned long capacity, unsigned long* count,
                 ZOX::SystemListDeviceType::Enum type) {
    return device_system().list(devices, capacity, count, type);
}

ZOX::Device find_device(const char* serial_number) { return device_system().find(serial_number); }
bool destroy_device(const ZOX::Device& handle) { return device_system().destroy(handle); }
bool is_live_device(const ZOX::Device& handle) { return device_system().is_live(handle); }
std::shared_ptr<VirtualDevice> device_of(const ZOX::Device& handle, const char* caller) {
    return device_system().resolve(handle, caller);
}
std::shared_ptr<VirtualDevice> device_with_serial(const std::string& serial) {
    return device_system().with_serial(serial);
}
std::vector<DeviceDescription> device_descriptions() { return device_system().descriptions(); }
void replace_devices(const std::vector<DeviceDescription>& devices) { device_system().replace(devices); }
void reset_device_system() { device_system().reset(); }

}  // namespace zoxsim
