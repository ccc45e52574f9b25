/*
 * Simulates a laser line scan on a thread of its own, computing one row of points per period by
 * casting rays into the scene. start() blanks the rows and launches run(), which waits for each
 * line's time, has scan_line() fill a private buffer, and then copies that into points_ and the
 * map. rows_mutex_ guards the rows and the map, mutex_ the thread and the stop flag; the code here
 * never holds both at once.
 */
#include "cameras/line_scan_worker.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "capture/random.hpp"

namespace zoxsim::cameras {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Exposure at which the sensor's disparity noise holds; shorter exposures are noisier.
constexpr double kReferenceExposureUs = 300.0;

}  // namespace

// Rows are counted in doubles, three per column: 1280 columns give 3840. row_values_ reads size_,
// so size_ has to stay declared before it in the class.
LineScan::LineScan(const DeviceModel& model)
    : model_(model),
      size_{model.rig.cameras[0].intrinsics.width, model.rig.cameras[0].intrinsics.height},
      row_values_(3 * static_cast<std::size_t>(size_.width)) {}

// The worker uses this object's members, and destroying a joinable std::thread calls
// std::terminate, so the thread must be dealt with first.
LineScan::~LineScan() { stop(); }

void LineScan::start(const LineScanSettings& settings) {
    // Assigning to a joinable std::thread would call std::terminate, so an earlier worker is
    // joined first, even one that has finished its lines.
    stop();
    {
        std::lock_guard rows(rows_mutex_);
        points_.assign(row_values_ * size_.height, kNaN);
        publish_rows(0, size_.height);
    }
    std::lock_guard lock(mutex_);
    // Cleared before the thread exists; a flag left from the last stop() would end the new worker
    // at its first wait.
    stop_requested_ = false;
    worker_ = std::thread([this, settings] { run(settings); });
    worker_process_ = ::getpid();
}

void LineScan::stop() {
    std::thread worker;
    bool inherited = false;
    {
        std::lock_guard lock(mutex_);
        if (!worker_.joinable()) return;
        stop_requested_ = true;
        // Moving the thread out under the lock gives each worker exactly one caller that joins it;
        // a later caller finds worker_ empty and returns.
        worker.swap(worker_);
        inherited = worker_process_ != ::getpid();
    }
    if (inherited) {  // inherited through fork(): nobody to wake or wait for
        // In the child the std::thread still counts as joinable although fork() did not copy its
        // thread. Detaching lets it be destroyed without std::terminate.
        worker.detach();
        return;
    }
    // mutex_ is free again by now. The worker must take it to see the flag, so joining while
    // holding it would deadlock.
    wake_.notify_all();
    worker.join();
}

bool LineScan::running() const {
    std::lock_guard lock(mutex_);
    return worker_.joinable();
}

void LineScan::run(LineScanSettings settings) {
    const auto begin = std::chrono::steady_clock::now();
    std::vector<double> row(3 * static_cast<std::size_t>(size_.width));
    for (int line = 0; line < size_.height; ++line) {
        {
            std::unique_lock lock(mutex_.native());
            if (wake_.wait_until(lock, begin + line * settings.period, [this] { return stop_requested_; })) return;
        }
        // Computed with neither mutex held, so map() and points() can be served while a line is
        // being traced.
        if (!settings.sees_out || settings.sees_out())
            scan_line(settings, line, row.data());
        else
            std::fill(row.begin(), row.end(), kNaN);
        std::lock_guard rows(rows_mutex_);
        std::copy(row.begin(), row.end(), points_.begin() + static_cast<std::ptrdiff_t>(line * row_values_));
        try {
            publish_rows(line, line + 1);
        } catch (const std::bad_alloc&) {
            // No memory for a new map now: the rows are kept, and the next line or request makes it.
        }
    }
}

ZOX::PointMap LineScan::publish_rows(int first, int last) {
    auto copy_rows = [&](int from, int to) {
        return map_.write(ZOX::PointMapType::PointsOnly, size_, [&](const auto& view) {
            std::copy(points_.begin() + static_cast<std::ptrdiff_t>(from * row_values_),
                      points_.begin() + static_cast<std::ptrdiff_t>(to * row_values_), view.data + from * row_values_);
        });
    };
    const Words before = HandleAccess::words(map_.handle());
    const ZOX::PointMap handle = copy_rows(first, last);
    // A new handle means a new, blank map: the one before was destroyed, so it needs every row.
    const Words now = HandleAccess::words(handle);
    // If a caller destroyed the map before row 42 was published, the write above put only that row
    // into a blank map; the changed handle shows it, and all rows are copied again.
    if (now.first != before.first || now.second != before.second) return copy_rows(0, size_.height);
    return handle;
}

ZOX::PointMap LineScan::map() {
    std::lock_guard rows(rows_mutex_);
    // While the table still has the map, its handle is returned without copying, since run()
    // publishes each row as it finishes.
    if (maps::table<ZOX::PointMap>().find(map_.handle())) return map_.handle();
    return publish_rows(0, size_.height);
}

std::vector<double> LineScan::points() const {
    std::lock_guard rows(rows_mutex_);
    return points_;
}

void LineScan::scan_line(const LineScanSettings& settings, int line, double* row) const {
    const capture::Rig& rig = model_.rig;
    const capture::PinholeCamera& camera = rig.cameras[0];
    const capture::PinholeCamera& laser = rig.projector;
    const scene::Scene& scene = model_.scene;
    // The conveyor moves the object along the table's y axis by one pixel footprint per period.
    const double pitch = rig.reference_distance_m / camera.intrinsics.fx;
    const scene::Vec3 shift = scene::Vec3::UnitY() * (pitch * line);
    const scene::Pose camera_from_world = camera.world_from_camera.inverse();
    const double baseline = (camera.centre() - laser.centre()).norm();
    // Noise grows as the square root of the shortening: 75 us gives sqrt(300 / 75) = 2 times the
    // sensor's noise, 1200 us half of it. The max keeps an exposure of 0 from dividing by zero.
    const double sigma_d = model_.sensor.disparity_noise_px *
                           std::sqrt(kReferenceExposureUs / std::max(1, settings.exposure_us));
    const double near = settings.max_distance_m > 0.0 ? settings.min_distance_m : rig.near_m;
    const double far = settings.max_distance_m > 0.0 ? settings.max_distance_m : rig.far_m;
    const int width = size_.width;
    for (int column = 0; column < width; ++column) {
        double* point = row + 3 * column;
        point[0] = point[1] = point[2] = kNaN;
        // Spreads the columns over the whole projector row: with 1280 columns and 1920 projector
        // pixels, column 0 takes x = 0 and column 1279 x = 1919. A single column has no span to
        // divide by and takes the principal point.
        const double x = width > 1 ? column * (laser.intrinsics.width - 1.0) / (width - 1.0) : laser.intrinsics.cx;
        const scene::Vec3 direction = laser.intrinsics.ray(scene::Vec2(x, settings.laser_row));
        if (!direction.allFinite()) continue;
        // In the object's own frame the laser stands shifted back by the distance travelled.
        const scene::Ray ray{laser.centre() - shift, (laser.world_from_camera.linear() * direction).normalized()};
        std::optional<scene::Hit> hit = scene.intersect(ray);
        if (!hit) continue;
        const scene::Vec3 eye = camera.centre() - shift;
        // Drops points whose surface faces away from the camera or that something hides from it.
        // The eye is shifted back like the laser, so the scene itself never has to move.
        if (hit->normal.dot(eye - hit->point) <= 0.0 || scene.occluded(hit->point, hit->normal, eye)) continue;
        const scene::Vec3 seen = camera_from_world * (hit->point + shift);  // where the camera sees it now
        if (!camera.intrinsics.inside(camera.intrinsics.project(seen))) continue;
        const scene::Vec3 at_rest = camera_from_world * hit->point;
        // Turns disparity noise into depth noise, z² / (fx * baseline): 0.1 px at z = 0.6 m with
        // fx = 1200 and a 0.12 m baseline gives 0.25 mm.
        const double sigma_z = sigma_d * seen.z() * seen.z() / (camera.intrinsics.fx * baseline);
        // The noise is looked up by the point's place in the map, so it depends on the seed and
        // not on when the line was scanned.
        const std::size_t index = static_cast<std::size_t>(line) * width + column;
        const double noise = sigma_z * capture::gaussian(settings.seed, index, capture::Stream::DepthNoise);
        const scene::Vec3 p = at_rest * (1.0 + noise / at_rest.z());  // along the camera ray
        // The limits apply to what the device measures.
        if (!(p.z() >= near && p.z() <= far)) continue;
        point[0] = p.x(), point[1] = p.y(), point[2] = p.z();
    }
}

}  // namespace zoxsim::cameras
