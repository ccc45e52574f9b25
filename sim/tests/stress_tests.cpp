// Eight threads on one camera for a bounded time: captures, result getters, clones and reads of
// the results, destroys of the results, close and open, and finally a destroy of the camera,
// all racing. Each call either works or fails with a documented code; what a clone shows is
// exactly what a capture made; nothing stays alive once the camera is gone. scripts/test runs it
// under ThreadSanitizer too. ZOX_STRESS_SECONDS sets how long the threads race (default 1).

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <doctest/doctest.h>

#include "cameras/capture.hpp"
#include "cameras/lifecycle.hpp"
#include "core/errors.hpp"
#include "core/live.hpp"
#include "core/reset.hpp"
#include "devices/control.hpp"
#include "devices/system.hpp"
#include "maps/lifecycle.hpp"

namespace {

using zoxsim::ErrorCode;
using zoxsim::LiveKind;
using zoxsim::Value;
namespace cameras = zoxsim::cameras;
namespace maps = zoxsim::maps;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds race_time() {
    const char* text = std::getenv("ZOX_STRESS_SECONDS");
    const double seconds = text ? std::atof(text) : 1.0;
    return std::chrono::milliseconds(static_cast<long>(1000 * (seconds > 0 ? seconds : 1.0)));
}

// A small noise-free device: its point, depth and correspondence maps repeat exactly from
// capture to capture, so any torn or mixed-up result shows.
ZOX::Device exact_device() {
    using zoxsim::Fields;
    zoxsim::run_reset_hooks();
    Value size{Fields{{"width", Value::integer(48)}, {"height", Value::integer(32)}}};
    Value scene{Fields{{"kind", Value{zoxsim::Bytes{"plane"}}}}};
    zoxsim::control::set_devices(
        {Value{Fields{{"image_size", size}, {"scene", scene}, {"disparity_noise_px", Value{0.0}}}}});
    zoxsim::system_init();
    ZOX::Device device{};
    unsigned long found = 0;
    zoxsim::list_devices(&device, 1, &found, ZOX::SystemListDeviceType::All);
    CHECK(found == 1);
    return device;
}

// Values of a map, NaN equal to NaN, so that two captures can be compared.
template <class H>
std::vector<double> values_of(const H& map, std::size_t per_pixel) {
    const ZOX::Size size = maps::size_of(map);
    const double* data = maps::data_of(map);
    if (!data) return {};
    return std::vector<double>(data, data + static_cast<std::size_t>(size.width) * size.height * per_pixel);
}

bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) return false;
    return true;
}

// A private copy of a result, compared with the reference, then destroyed. The copy is taken
// under the result's lock, so it never mixes two captures; the result may have been destroyed
// or not made yet, which gives the empty handle.
template <class H>
bool clone_matches(const H& result, const std::vector<double>& reference, std::size_t per_pixel) {
    const H copy = maps::clone(result);
    if (!maps::is_valid(copy)) return true;
    const bool same = same_values(values_of(copy, per_pixel), reference);
    CHECK(maps::destroy(copy, true));
    return same;
}

// The last error is the process's, set by whichever thread failed last: while the threads race,
// it can only ever be one of the codes their calls document.
bool documented_error() {
    const int code = zoxsim::last_error_code();
    return code == 0 || code == static_cast<int>(ErrorCode::InvalidState) ||
           code == static_cast<int>(ErrorCode::InvalidHandle);
}

TEST_CASE("eight threads on one camera") {
    const ZOX::Device device = exact_device();
    ZOX::X2 camera = cameras::create_x2(device);
    CHECK((cameras::open(camera) && cameras::capture(camera)));
    const std::vector<double> points = values_of(cameras::point_map_of(camera), 3);
    const std::vector<double> depth = values_of(cameras::depth_map_of(camera), 1);
    const std::vector<double> correspondence = values_of(cameras::correspond_map_of(camera), 2);
    CHECK((!points.empty() && !depth.empty() && !correspondence.empty()));

    const Clock::time_point start = Clock::now();
    const Clock::duration span = race_time();
    std::atomic<bool> destroyed{false};
    std::atomic<int> captures{0}, mismatches{0}, undocumented{0}, after_destroy{0};
    auto running = [&](double share) { return Clock::now() - start < span * share; };
    // A call that began after the destroy returned must fail.
    auto outcome = [&](bool began_destroyed, bool ok) {
        if (ok && began_destroyed) ++after_destroy;
        if (!ok && !documented_error()) ++undocumented;
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            while (running(1.0)) {
                const bool late = destroyed;
                const bool ok = cameras::capture(camera);
                captures += ok;
                outcome(late, ok);
            }
        });
    threads.emplace_back([&] {
        while (running(1.0)) {
            const bool late = destroyed;
            outcome(late, cameras::capture_2d(camera, ZOX::CameraID_Right));
        }
    });
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            while (running(1.0)) {
                mismatches += !clone_matches(cameras::point_map_of(camera), points, 3);
                mismatches += !clone_matches(cameras::depth_map_of(camera), depth, 1);
                mismatches += !clone_matches(cameras::correspond_map_of(camera), correspondence, 2);
                // Only the pointer and the size: the memory itself a capture may be writing.
                const ZOX::Image left = cameras::image_of(camera, ZOX::CameraID_Left);
                if (maps::is_valid(left)) CHECK((maps::size_of(left).width == 48 || !maps::is_valid(left)));
                if (!documented_error()) ++undocumented;
            }
        });
    threads.emplace_back([&] {
        while (running(1.0)) {
            maps::destroy(cameras::image_of(camera, ZOX::CameraID_Left), false);
            maps::destroy(cameras::confidence_map_of(camera), true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    threads.emplace_back([&] {
        while (running(0.7)) {
            cameras::close(camera);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            outcome(false, cameras::open(camera));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ZOX::X2 doomed = camera;
        cameras::destroy(doomed);
        destroyed = true;
        CHECK(!cameras::is_valid(camera));
    });
    for (std::thread& thread : threads) thread.join();

    CHECK((destroyed && captures > 0));
    CHECK(mismatches == 0);
    CHECK(undocumented == 0);
    CHECK(after_destroy == 0);
    CHECK((!cameras::capture(camera) && zoxsim::last_error_code() == static_cast<int>(ErrorCode::InvalidHandle)));
    // The camera and every result it made are gone; the pool keeps only what it is given.
    for (LiveKind kind : {LiveKind::X2Camera, LiveKind::Image, LiveKind::PointMap, LiveKind::DepthMap,
                          LiveKind::ConfidenceMap, LiveKind::CorrespondMap})
        CHECK(zoxsim::live_count(kind) == 0);
    CHECK(zoxsim::live_count(LiveKind::Device) == 1);
    zoxsim::run_reset_hooks();
    CHECK((zoxsim::live_count(LiveKind::Device) == 0 && zoxsim::live_count(LiveKind::PooledBlock) == 0));
}

}  // namespace
