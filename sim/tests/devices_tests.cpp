// Tests of the device system that are easier to state in C++: address parsing on hostile bytes,
// handle bookkeeping, and listing, finding, destroying and replacing devices from many threads
// at once (run under ThreadSanitizer by scripts/test).

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <doctest/doctest.h>

#include "core/errors.hpp"
#include "core/handles.hpp"
#include "devices/control.hpp"
#include "devices/network.hpp"
#include "devices/operations.hpp"
#include "devices/system.hpp"

namespace {

using zoxsim::ErrorCode;
using zoxsim::Value;

// The stored error code is a plain int, so the enum is cast before the comparison.
bool last_error_is(ErrorCode code) { return zoxsim::last_error_code() == static_cast<int>(code); }

// Returns an empty vector when the listing fails, for example before system_init. Tests that index
// the result straight away therefore rely on an initialized system. The 32 slots cover the largest
// set installed here, which has 20 devices.
std::vector<ZOX::Device> list_all() {
    ZOX::Device devices[32];
    unsigned long count = 0;
    if (zoxsim::list_devices(devices, 32, &count, ZOX::SystemListDeviceType::All) != 0) return {};
    return {devices, devices + count};
}

Value device_dict(const std::string& sn, int type = ZOX::PortType_USB) {
    return Value{zoxsim::Fields{{"sn", Value{zoxsim::Bytes{sn}}}, {"type", Value::integer(type)}}};
}

// Returns the refusal's message, or "" when the list was accepted. An accepted list really does
// replace the device set, so a test that expects nothing to change may pass only lists that are
// refused. Other exception types pass through and fail the test case.
std::string invalid_argument_of(const zoxsim::List& devices) {
    try {
        zoxsim::control::set_devices(devices);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "";
}

// A heap block of exactly `text`'s bytes, no NUL: AddressSanitizer reports any read past it.
std::unique_ptr<char[]> unterminated(const std::string& text) {
    std::unique_ptr<char[]> block(new char[text.size()]);
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

TEST_CASE("address parsing never reads past a full buffer") {
    // The longest valid address has 15 characters, so 16 digits without a NUL must be refused
    // without looking for a seventeenth byte.
    auto sixteen = unterminated("1111111111111111");
    CHECK(!zoxsim::parse_ipv4(sixteen.get()));
    // The function returns the reason for a refusal, and an empty text means the settings are
    // accepted.
    CHECK(!zoxsim::check_static_address(sixteen.get(), "255.255.255.0", "10.0.0.1").empty());
    // The first number lands in the top byte: 192, 168, 100 and 200 are C0, A8, 64 and C8.
    CHECK(zoxsim::parse_ipv4("192.168.100.200") == 0xC0A864C8u);  // the longest form

    CHECK(zoxsim::parse_ipv4("0.0.0.0") == 0u);
    CHECK(zoxsim::parse_ipv4("255.255.255.255") == 0xFFFFFFFFu);
    // The entries cover too few or too many parts, 256 as an octet, a leading zero, blanks or a
    // newline at the ends, empty parts, signs, a hex prefix, four digits in one part and a prefix
    // length.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "01.2.3.4", "1.2.3.4 ", " 1.2.3.4",
                            "1..3.4", "1.2.3.", "+1.2.3.4", "1.2.3.-4", "0x1.2.3.4", "1.2.3.4\n",
                            "1111.2.3.4", "1.2.3.4/24"}) {
        // Without this a failure would show only the expression, not which string was accepted.
        CAPTURE(bad);
        CHECK(!zoxsim::parse_ipv4(bad));
    }
}

TEST_CASE("listing counts reuses handles and refuses bad buffers") {
    zoxsim::reset_device_system();
    // Starts at 99 so that the zero expected below can only have been written by the failing call.
    unsigned long count = 99;
    CHECK(zoxsim::list_devices(nullptr, 0, &count, ZOX::SystemListDeviceType::All) != 0);
    CHECK((last_error_is(ErrorCode::NotInitialized) && count == 0));

    zoxsim::system_init();
    // A null buffer with capacity 0 is a pure count query and succeeds. With capacity 1 the same
    // null buffer is refused, and count falls from 3 to 0.
    CHECK((zoxsim::list_devices(nullptr, 0, &count, ZOX::SystemListDeviceType::All) == 0 && count == 3));
    CHECK(zoxsim::list_devices(nullptr, 1, &count, ZOX::SystemListDeviceType::All) != 0);
    CHECK((last_error_is(ErrorCode::InvalidArgument) && count == 0));
    ZOX::Device one[1];
    CHECK(zoxsim::list_devices(one, 1, nullptr, ZOX::SystemListDeviceType::All) != 0);
    // The cast passes 0 as the filter, which is refused although the buffer and count are good.
    CHECK(zoxsim::list_devices(one, 1, &count, static_cast<ZOX::SystemListDeviceType::Enum>(0)) != 0);
    CHECK((zoxsim::list_devices(one, 1, &count, ZOX::SystemListDeviceType::GigE) == 0 && count == 1));

    // However often the set is listed, each device keeps one handle: the table does not grow.
    std::vector<ZOX::Device> first = list_all();
    for (int k = 0; k < 1000; ++k) CHECK(zoxsim::HandleAccess::words(list_all()[2]).first ==
                                         zoxsim::HandleAccess::words(first[2]).first);
    // The filtered listing must hand out the same handle as the full one, where the GigE device
    // stands at index 1.
    CHECK(zoxsim::HandleAccess::words(one[0]).second == zoxsim::HandleAccess::words(first[1]).second);

    // Destroying ends the handle, not the device. A second destroy fails as stale, while the next
    // listing shows the same serial number at index 0 under a new handle.
    CHECK(zoxsim::destroy_device(first[0]));
    CHECK((!zoxsim::destroy_device(first[0]) && last_error_is(ErrorCode::InvalidHandle)));
    CHECK((!zoxsim::device_of(first[0], "test") && last_error_is(ErrorCode::InvalidHandle)));
    std::vector<ZOX::Device> again = list_all();
    CHECK((zoxsim::is_live_device(again[0]) && !zoxsim::is_live_device(first[0])));
    CHECK(zoxsim::device_of(again[0], "test")->info().sn == std::string("ZXD2M2304001"));
    CHECK((!zoxsim::get_device_info(again[0], nullptr) && last_error_is(ErrorCode::InvalidArgument)));

    zoxsim::system_shutdown();
    CHECK(!zoxsim::is_live_device(again[1]));
    // After a shutdown the missing initialization is reported, not the dead handle.
    CHECK((!zoxsim::device_of(again[1], "test") && last_error_is(ErrorCode::NotInitialized)));
    zoxsim::system_init();
    CHECK(!zoxsim::is_live_device(again[1]));  // a new session hands out new handles
}

TEST_CASE("finding reads serial numbers with a bound") {
    zoxsim::reset_device_system();
    zoxsim::system_init();
    // Serial numbers hold at most 31 bytes, so 32 without a NUL can match no device. The search
    // has to give up at its bound and report NotFound.
    auto full = unterminated(std::string(32, 'Z'));
    CHECK(zoxsim::HandleAccess::words(zoxsim::find_device(full.get())).second == 0);
    CHECK(last_error_is(ErrorCode::NotFound));
    CHECK(zoxsim::HandleAccess::words(zoxsim::find_device(nullptr)).second == 0);
    CHECK(last_error_is(ErrorCode::InvalidArgument));
    // Finding and listing share one handle per device, so the words must agree.
    ZOX::Device found = zoxsim::find_device("ZXS1M2211003");
    CHECK(zoxsim::HandleAccess::words(found).second == zoxsim::HandleAccess::words(list_all()[2]).second);
}

TEST_CASE("set devices checks everything before replacing") {
    zoxsim::reset_device_system();
    zoxsim::system_init();
    ZOX::Device old = list_all()[0];

    // Comparing find with 0 requires the message to start with this text. It names the later
    // duplicate, index 2, and the first holder, index 0.
    CHECK(invalid_argument_of({device_dict("A"), device_dict("B"), device_dict("A")}).find(
              "device 2: field 'sn': serial number 'A' is already used by device 0") == 0);
    CHECK(invalid_argument_of({device_dict("A", 0)}).find("field 'type'") != std::string::npos);
    CHECK(invalid_argument_of({Value{zoxsim::Fields{{"sn", Value{zoxsim::Bytes{std::string(32, 'x')}}}}}})
              .find("at most 31 bytes") != std::string::npos);
    CHECK(invalid_argument_of({Value::integer(3)}) == "device 0: expected a dict, got int");
    CHECK(zoxsim::is_live_device(old));  // nothing changed

    zoxsim::List twenty;
    // Empty dicts are accepted and get default serial numbers counted from 1, so index 19 becomes
    // SIM0020.
    for (int k = 0; k < 20; ++k) twenty.push_back(Value{zoxsim::Fields{}});
    zoxsim::control::set_devices(twenty);
    CHECK(!zoxsim::is_live_device(old));
    std::vector<ZOX::Device> listed = list_all();
    CHECK(listed.size() == 20);
    CHECK(zoxsim::device_of(listed[19], "test")->info().sn == std::string("SIM0020"));
}

TEST_CASE("network settings change only when valid") {
    zoxsim::reset_device_system();
    zoxsim::system_init();
    ZOX::Device gige = list_all()[1];
    ZOX::NetworkType type = ZOX::NetworkType_DHCP;
    // Sixteen bytes hold the longest address, 15 characters, and its NUL.
    char ip[16], mask[16], gateway[16];
    int mtu = 0;
    CHECK(zoxsim::set_network_config(gige, ZOX::NetworkDevice_LeftCamera, ZOX::NetworkType_STATIC, "10.1.2.3",
                                     "255.255.0.0", "10.1.0.1") == 0);
    CHECK(zoxsim::set_network_config(gige, ZOX::NetworkDevice_LeftCamera, ZOX::NetworkType_STATIC, "10.1.2.3",
                                     "255.0.255.0", "10.1.0.1") != 0);
    CHECK(zoxsim::get_network_config(gige, ZOX::NetworkDevice_LeftCamera, &type, ip, mask, gateway, &mtu) == 0);
    CHECK((type == ZOX::NetworkType_STATIC && std::strcmp(ip, "10.1.2.3") == 0 &&
          std::strcmp(mask, "255.255.0.0") == 0 && mtu == 9000));
    // One null output among valid ones is enough for a refusal, and the return value is the error
    // code itself.
    CHECK(zoxsim::get_network_config(gige, ZOX::NetworkDevice_LeftCamera, &type, ip, nullptr, gateway, &mtu) ==
          static_cast<int>(ErrorCode::InvalidArgument));
}

// Many threads list, find, read and destroy while others shut the system down and replace the
// device set. Every call must either succeed or fail with a last error; nothing may crash.
TEST_CASE("concurrent use of the device system") {
    zoxsim::reset_device_system();
    zoxsim::system_init();
    std::atomic<bool> stop{false};
    std::atomic<long> successes{0};
    auto user = [&] {
        while (!stop.load()) {
            // The list is a snapshot: any handle in it may die before the next call uses it.
            // Failures are therefore expected and ignored, and only successful reads are counted.
            for (const ZOX::Device& device : list_all()) {
                ZOX::DeviceInfo info;
                if (zoxsim::get_device_info(device, &info)) ++successes;
                ZOX::NetworkType type;
                char ip[16], mask[16], gateway[16];
                int mtu;
                zoxsim::get_network_config(device, ZOX::NetworkDevice_LightMachine, &type, ip, mask, gateway,
                                           &mtu);
                zoxsim::set_network_config(device, ZOX::NetworkDevice_LightMachine, ZOX::NetworkType_STATIC,
                                           "192.168.10.30", "255.255.255.0", "192.168.10.1");
                zoxsim::is_live_device(device);
            }
            ZOX::Device found = zoxsim::find_device("ZXD2C2401002");
            // The shared_ptr keeps the device alive during description(), even if another thread
            // destroys the handle or replaces the set meanwhile.
            if (std::shared_ptr<zoxsim::VirtualDevice> device = zoxsim::device_of(found, "test"))
                device->description();
            zoxsim::destroy_device(found);
        }
    };
    auto disturber = [&] {
        // The moduli mix the disturbances differently from round to round. Round 0 does all of
        // them, round 15 shuts down and replaces the set, and round 21 shuts down and resets.
        for (int round = 0; round < 200; ++round) {
            if (round % 3 == 0) zoxsim::system_shutdown();
            zoxsim::system_init();
            if (round % 5 == 0)
                zoxsim::control::set_devices({device_dict("A"), device_dict("B", ZOX::PortType_GIGE)});
            // The comma keeps both calls under the if, so a reset is followed at once by a new
            // init.
            if (round % 7 == 0) zoxsim::reset_device_system(), zoxsim::system_init();
            zoxsim::control::devices();
            std::this_thread::yield();
        }
        // Set only after the last round, since the user threads loop until they see it.
        stop = true;
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 6; ++k) threads.emplace_back(user);
    threads.emplace_back(disturber);
    // The lambdas refer to local variables, so every thread must end before this scope does.
    for (std::thread& thread : threads) thread.join();
    // Guards against a run in which every call failed cleanly and nothing was really exercised.
    CHECK(successes.load() > 0);
}

}  // namespace
