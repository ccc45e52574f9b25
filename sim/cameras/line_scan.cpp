/*
 * Starts, reads and stops the fixed line scan of an X2 camera. Starting checks the options,
 * converts them to LineScanSettings and passes them to the camera's LineScan, which is made on the
 * first start and reused afterwards. Starting and stopping need an open camera, while reading the
 * points needs only a live one that has had a scan, so the last result can still be fetched after
 * a close.
 */
#include "cameras/line_scan.hpp"

#include <algorithm>
#include <vector>

#include "cameras/calls.hpp"
#include "cameras/connection.hpp"
#include "cameras/cover.hpp"
#include "cameras/line_scan_worker.hpp"
#include "capture/random.hpp"
#include "capture/settings.hpp"
#include "maps/failure.hpp"
#include "maps/objects.hpp"

namespace zoxsim::cameras {
namespace {

// The scan settings of a record, or what is wrong with it.
std::string scan_settings(const ZOX::X2::CaptureOptions& o, const DeviceModel& model, LineScanSettings& s) {
    // Checked first, so the conversions below only see a record that passed; on a problem `s` is
    // left untouched.
    if (std::string problem = capture::line_scanner_problem(o); !problem.empty()) return problem;
    // Two zero distances mean no limits; scan_line then sees a maximum of 0 and uses the rig's own
    // range. Otherwise millimetres become metres: 500 and 900 give 0.5 and 0.9.
    const bool limited = o.line_scanner_min_distance != 0 || o.line_scanner_max_distance != 0;
    s.period = std::chrono::milliseconds(o.line_scanner_scan_time_ms);
    s.exposure_us = o.line_scanner_exposure_time_us;
    s.min_distance_m = limited ? o.line_scanner_min_distance / 1000.0 : 0.0;
    s.max_distance_m = limited ? o.line_scanner_max_distance / 1000.0 : 0.0;
    // Maps 0..65535 onto the first to last projector row and keeps the fraction: with 800 rows, 0
    // gives row 0, 65535 gives row 799 and 32768 about 399.5.
    s.laser_row = o.line_scanner_laser_position / 65535.0 * (model.rig.projector.intrinsics.height - 1);
    return "";
}

bool supports_line_scan(const Camera& camera) {
    return camera.info().support_capture_mode & ZOX::CaptureMode_FixedLineScan;
}

bool copy_into(LineScan& scan, ZOX::PointMap& target, const std::string& caller) {
    // A copy taken under the scan's lock, so the worker can go on adding rows while this one is
    // written out.
    const std::vector<double> points = scan.points();
    const ZOX::Size size = scan.size();
    const Words words = HandleAccess::words(target);
    // Two zero words are the empty handle. The map published for it is a separate copy that later
    // lines do not change, unlike the one the scan hands out itself.
    if (words.first == 0 && words.second == 0) {
        target = maps::publish(maps::MapObject<ZOX::PointMap>::copy(ZOX::PointMapType::PointsOnly, size, points.data()));
        return true;
    }
    std::shared_ptr<maps::MapObject<ZOX::PointMap>> object = maps::live(target);
    const ZOX::Size given = object->size();
    if (given.width != size.width || given.height != size.height)
        return fail<bool>(ErrorCode::InvalidArgument, caller + ": the point map is " + maps::size_text(given) +
                                                          ", the scan's is " + maps::size_text(size));
    // The target keeps its own format. The points fill the start of its data, and values the
    // format holds beyond them become NaN, since a scan yields points only.
    object->write(object->format(), size, [&](const auto& view) {
        std::copy(points.begin(), points.end(), view.data);
        std::fill(view.data + points.size(), view.data + view.count, std::numeric_limits<double>::quiet_NaN());
    });
    return true;
}

// `given` null: the options the camera keeps.
bool start_with(const ZOX::X2& handle, const ZOX::X2::CaptureOptions* given) {
    return on_camera<bool>(handle, Need::Open, [&](Camera& camera, State& state, const std::string& caller) {
        if (!supports_line_scan(camera))
            return fail<bool>(ErrorCode::NotSupported,
                              caller + ": device " + camera.info().sn + " does not support fixed line scanning");
        if (!connected(camera, caller)) return false;
        const CoverWatch cover(camera);
        if (std::string p = cover.blocked(); !p.empty()) return fail<bool>(ErrorCode::InvalidState, caller + ": " + p);
        // running() stays true after the last line until stop() is called, so a scan that has
        // finished by itself must also be stopped before the next start.
        if (camera.line_scan() && camera.line_scan()->running())
            return fail<bool>(ErrorCode::InvalidState, caller + ": a line scan is running; stop it first");
        // Works on a copy, so a record refused below does not replace the options the camera
        // keeps.
        const ZOX::X2::CaptureOptions options = given ? *given : held<ZOX::X2>(state).options;
        LineScanSettings settings;
        if (std::string problem = scan_settings(options, camera.model(), settings); !problem.empty())
            return fail<bool>(ErrorCode::InvalidArgument, caller + ": " + problem);
        // The cover watch is captured by value because the worker calls this from its own thread,
        // line after line, when this function's locals are long gone.
        settings.sees_out = [cover] { return cover.open_now(); };
        // Mixing in capture_count gives successive scans different noise, while the same device
        // seed and count lead to the same seed again.
        settings.seed = capture::mix64(camera.model().seed ^ (0x11e5ca0000000000ULL + state.capture_count));
        if (!camera.line_scan()) camera.set_line_scan(std::make_unique<LineScan>(camera.model()));
        reported<void>([&] { camera.line_scan()->start(settings); });
        held<ZOX::X2>(state).options = options;
        ++state.capture_count;
        return true;
    });
}

}  // namespace

bool start_fixed_line_scan(const ZOX::X2& handle, const ZOX::X2::CaptureOptions& options) {
    return start_with(handle, &options);
}
bool start_fixed_line_scan(const ZOX::X2& handle) { return start_with(handle, nullptr); }

ZOX::PointMap fixed_line_scan_point_map(const ZOX::X2& handle) {
    return on_camera<ZOX::PointMap>(handle, Need::Live,
                                    [](Camera& camera, State&, const std::string& caller) {
                                        // Null until the first start. A stop leaves the LineScan
                                        // in place, so its points remain readable.
                                        if (!camera.line_scan())
                                            return fail<ZOX::PointMap>(ErrorCode::InvalidState,
                                                                       caller + ": no line scan yet; start one first");
                                        return reported<ZOX::PointMap>([&] { return camera.line_scan()->map(); });
                                    });
}

bool fixed_line_scan_point_map(const ZOX::X2& handle, ZOX::PointMap& point_map) {
    return on_camera<bool>(handle, Need::Live, [&](Camera& camera, State&, const std::string& caller) {
        if (!camera.line_scan())
            return fail<bool>(ErrorCode::InvalidState, caller + ": no line scan yet; start one first");
        return reported<bool>([&] { return copy_into(*camera.line_scan(), point_map, caller); });
    });
}

bool stop_fixed_line_scan(const ZOX::X2& handle) {
    return on_camera<bool>(handle, Need::Open, [](Camera& camera, State&, const std::string& caller) {
        // Stopping a scan that has run through all its lines still succeeds once; a second stop
        // fails, because the first took the thread out of the scan.
        if (!camera.line_scan() || !camera.line_scan()->running())
            return fail<bool>(ErrorCode::InvalidState, caller + ": no line scan is running");
        camera.line_scan()->stop();
        return true;
    });
}

}  // namespace zoxsim::cameras
