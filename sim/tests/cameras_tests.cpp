// Tests of the virtual cameras that are easier to state in C++: captures on several devices at
// once, a destroy racing a capture, a line scan stopped from another thread, and many threads
// opening one device (run under ThreadSanitizer by scripts/test, with small images).

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/check.hpp"
#include "cameras/capture.hpp"
#include "cameras/lifecycle.hpp"
#include "cameras/line_scan.hpp"
#include "core/errors.hpp"
#include "core/handles.hpp"
#include "core/reset.hpp"
#include "devices/control.hpp"
#include "devices/system.hpp"
#include "maps/lifecycle.hpp"

namespace {

using zoxsim::ErrorCode;
using zoxsim::Value;
namespace cameras = zoxsim::cameras;

// Meaningful only straight after the failing call, before another call can replace the stored
// error.
bool last_error_is(ErrorCode code) { return zoxsim::last_error_code() == static_cast<int>(code); }

// A small device that opens as X1 and X2 and scans lines; quick to capture under sanitizers.
Value small_device(const std::string& sn) {
    using zoxsim::Fields;
    // The 48 rows matter to the line scan test, which expects a partial scan to have fewer.
    Value size{Fields{{"width", Value::integer(64)}, {"height", Value::integer(48)}}};
    // The modes are bit flags, so one integer declares both.
    const int modes = ZOX::CaptureMode_Normal | ZOX::CaptureMode_FixedLineScan;
    return Value{Fields{{"sn", Value{zoxsim::Bytes{sn}}},
                        {"image_size", size},
                        {"support_capture_mode", Value::integer(modes)}}};
}

// Fresh state with `count` small devices, the system initialised.
std::vector<ZOX::Device> small_devices(int count) {
    // Reset comes first to drop the previous test's devices and cameras; the new devices are set
    // before system_init() and the listing.
    zoxsim::run_reset_hooks();
    zoxsim::List devices;
    for (int i = 0; i < count; ++i) devices.push_back(small_device("CAM" + std::to_string(i)));
    zoxsim::control::set_devices(devices);
    zoxsim::system_init();
    std::vector<ZOX::Device> handles(count);
    unsigned long found = 0;
    zoxsim::list_devices(handles.data(), handles.size(), &found, ZOX::SystemListDeviceType::All);
    CHECK(found == static_cast<unsigned long>(count));
    return handles;
}

// Compares the two words inside each handle, so it tells whether two handles name the same object,
// not whether their contents match.
template <class H>
bool same(const H& a, const H& b) {
    const zoxsim::Words x = zoxsim::HandleAccess::words(a), y = zoxsim::HandleAccess::words(b);
    return x.first == y.first && x.second == y.second;
}

// Two threads share the X1 while a third uses the X2, then a further capture checks that the
// result map is reused.
void captures_on_two_devices_run_at_once() {
    std::vector<ZOX::Device> devices = small_devices(2);
    ZOX::X1 one = cameras::create_x1(devices[0], ZOX::CameraID_Left);
    ZOX::X2 two = cameras::create_x2(devices[1]);
    CHECK(cameras::open(one) && cameras::open(two));
    std::atomic<int> succeeded{0};
    auto capture_x1 = [&] {
        ZOX::X1::CaptureOptions options;
        // capture() returns a bool, so each success adds 1: three threads of 6 make the 18
        // expected below.
        for (int i = 0; i < 6; ++i) succeeded += cameras::capture(one, &options);
    };
    auto capture_x2 = [&] {
        ZOX::X2::CaptureOptions options;
        for (int i = 0; i < 6; ++i) succeeded += cameras::capture(two, &options);
    };
    // Two threads on the same camera too: they take turns on its lock.
    std::thread a(capture_x1), b(capture_x2), c(capture_x1);
    a.join(), b.join(), c.join();
    CHECK(succeeded == 18);
    // Results keep their handles and memory from capture to capture.
    ZOX::PointMap points = cameras::point_map_of(one);
    // The raw pointer is kept because an equal handle alone would not show that the buffer stayed
    // in place.
    double* memory = zoxsim::maps::data_of(points);
    CHECK(cameras::capture(one, nullptr));
    CHECK(same(points, cameras::point_map_of(one)) && zoxsim::maps::data_of(points) == memory);
    cameras::destroy(one);
    cameras::destroy(two);
}

// Destroys a camera while another thread captures on it without pause. The captures must end with
// an InvalidHandle error, and the device must be usable afterwards.
void a_destroy_racing_captures_is_clean() {
    std::vector<ZOX::Device> devices = small_devices(1);
    ZOX::X2 camera = cameras::create_x2(devices[0]);
    CHECK(cameras::open(camera));
    // destroy() clears the handle it is given, so this copy keeps the old words for testing a
    // stale handle.
    const ZOX::X2 copy = camera;
    std::atomic<bool> captured{false};
    // The loop ends only when a capture fails, so the join below returns only once the destroy has
    // taken effect. Waiting for the first success makes sure that captures were really running.
    std::thread capturing([&] {
        while (cameras::capture(copy, nullptr)) captured = true;
    });
    while (!captured) std::this_thread::yield();
    ZOX::X2 doomed = camera;
    cameras::destroy(doomed);
    capturing.join();
    CHECK(!cameras::capture(copy, nullptr) && last_error_is(ErrorCode::InvalidHandle));
    CHECK(same(doomed, ZOX::X2{}));
    // The destroyed camera's results went with it, and its cameras are free again.
    CHECK(!zoxsim::maps::is_valid(cameras::point_map_of(copy)));
    // Opening succeeds only if the destroyed X2 gave up the left camera.
    ZOX::X1 again = cameras::create_x1(devices[0], ZOX::CameraID_Left);
    CHECK(cameras::open(again));
    cameras::destroy(again);
}

// Creating a handle does not claim the camera, so eight can exist for the right one; opening does,
// and exactly one thread may win.
void one_opening_per_camera_among_many_threads() {
    std::vector<ZOX::Device> devices = small_devices(1);
    std::vector<ZOX::X1> candidates;
    for (int i = 0; i < 8; ++i) candidates.push_back(cameras::create_x1(devices[0], ZOX::CameraID_Right));
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    // Each thread gets its own copy of the handle, because the loop's reference is gone by the
    // time the thread may run.
    for (const ZOX::X1& candidate : candidates) threads.emplace_back([&, candidate] { opened += cameras::open(candidate); });
    for (std::thread& t : threads) t.join();
    CHECK(opened == 1);
    // Destroying the winner frees the right camera, which the X2 below needs along with the left.
    for (ZOX::X1& candidate : candidates) cameras::destroy(candidate);
    ZOX::X2 both = cameras::create_x2(devices[0]);
    CHECK(cameras::open(both));
    cameras::destroy(both);
}

// Counts rows holding at least one point with a z that is not NaN. Points are three doubles each,
// row by row: at width 64, row 1, column 2 has its z at 3 * 66 + 2 = 200.
int scanned_rows(const ZOX::PointMap& map) {
    ZOX::Size size = zoxsim::maps::size_of(map);
    const double* points = zoxsim::maps::data_of(map);
    int rows = 0;
    for (int row = 0; row < size.height; ++row)
        for (int col = 0; col < size.width; ++col)
            if (!std::isnan(points[3 * (static_cast<std::size_t>(row) * size.width + col) + 2])) {
                ++rows;
                break;
            }
    return rows;
}

// Runs a scan while one thread copies its map and another stops it, then checks that the map no
// longer grows and that close and destroy also end a scan.
void a_line_scan_stops_from_any_thread() {
    std::vector<ZOX::Device> devices = small_devices(1);
    ZOX::X2 camera = cameras::create_x2(devices[0]);
    CHECK(cameras::open(camera));
    ZOX::X2::CaptureOptions options;
    options.line_scanner_scan_time_ms = 2;
    CHECK(cameras::start_fixed_line_scan(camera, &options));
    // A second start on a running scan must be refused, not restart it.
    CHECK(!cameras::start_fixed_line_scan(camera, &options) && last_error_is(ErrorCode::InvalidState));
    std::atomic<bool> reading{true};
    // Reading goes on until after the stop, so copies overlap both the scan and its end. Each copy
    // belongs to the reader, which destroys it on every round.
    std::thread reader([&] {
        while (reading) {
            ZOX::PointMap copy{};
            CHECK(cameras::fixed_line_scan_point_map(camera, copy));
            zoxsim::maps::destroy(copy, true);
        }
    });
    // Long enough for some rows to arrive but too short for all 48, as the row check below
    // requires.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread stopper([&] { CHECK(cameras::stop_fixed_line_scan(camera)); });
    stopper.join();
    reading = false;
    reader.join();
    CHECK(!cameras::stop_fixed_line_scan(camera) && last_error_is(ErrorCode::InvalidState));
    // Nothing more arrives once stopped.
    ZOX::PointMap map = cameras::fixed_line_scan_point_map(camera);
    const int rows = scanned_rows(map);
    // Several scan steps would fit into this pause, so an unchanged count shows that the scan has
    // really stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CHECK(rows > 0 && rows < 48 && scanned_rows(map) == rows);
    // Close and destroy end a running scan too.
    CHECK(cameras::start_fixed_line_scan(camera, &options));
    // No explicit stop: starting again after reopening would fail with InvalidState if the scan
    // had survived the close.
    cameras::close(camera);
    CHECK(cameras::open(camera) && cameras::start_fixed_line_scan(camera, &options));
    cameras::destroy(camera);
    CHECK(!cameras::is_valid(camera));
}

// Leaves a scan running and the camera undestroyed, so that the reset hooks alone must end both.
void reset_ends_cameras_and_running_scans() {
    std::vector<ZOX::Device> devices = small_devices(1);
    ZOX::X2 camera = cameras::create_x2(devices[0]);
    ZOX::X2::CaptureOptions options;
    options.line_scanner_scan_time_ms = 1;
    CHECK(cameras::open(camera) && cameras::start_fixed_line_scan(camera, &options));
    zoxsim::run_reset_hooks();
    CHECK(!cameras::is_valid(camera) && last_error_is(ErrorCode::InvalidHandle));
}

}  // namespace

int main() {
    captures_on_two_devices_run_at_once();
    a_destroy_racing_captures_is_clean();
    one_opening_per_camera_among_many_threads();
    a_line_scan_stops_from_any_thread();
    reset_ends_cameras_and_running_scans();
    // The last test leaves its devices configured; this clears them before the result is reported.
    zoxsim::run_reset_hooks();
    return zoxsim_tests::tests_finished("sim cameras");
}
