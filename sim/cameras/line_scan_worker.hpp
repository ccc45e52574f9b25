#pragma once
// The worker behind a fixed line scan. An object moves past the device on a conveyor, one line
// pitch per scan period; the projector's laser sheet (one projector row) meets it along a
// profile, which the left camera sees wherever nothing hides it. Each period the worker adds
// that profile as the next row of the scan's point map, in the left camera's frame with the
// conveyor's motion taken out, so the map shows the object as it lay when the scan began.
//
// Columns sample the laser line from one end to the other; rows are the periods. A scan ends
// after one line per row, or earlier when stopped; its map stays readable until the next scan
// starts. The worker touches nothing but its own map and the immutable device model.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "cameras/model.hpp"
#include "maps/results.hpp"

namespace zoxsim::cameras {

struct LineScanSettings {
    std::chrono::milliseconds period{1000};
    int exposure_us = 300;
    double min_distance_m = 0.0;  // points nearer or farther along the camera axis are dropped
    double max_distance_m = 0.0;
    double laser_row = 0.0;       // the projector row the laser sheet passes through
    std::uint64_t seed = 0;
};

class LineScan {
public:
    // The map has one column per camera column and one row per camera row.
    explicit LineScan(const DeviceModel& model);
    ~LineScan();
    LineScan(const LineScan&) = delete;
    LineScan& operator=(const LineScan&) = delete;

    // Blanks the map and starts the worker; the scan must not be running.
    void start(const LineScanSettings& settings);
    // Stops the worker and waits for it; nothing when no worker runs. Any thread may call it.
    void stop();
    // Started and not yet stopped (it may have scanned all its lines).
    bool running() const;

    maps::Result<ZOX::PointMap>& map() { return map_; }
    ZOX::Size size() const { return size_; }

private:
    void run(LineScanSettings settings);
    void scan_line(const LineScanSettings& settings, int line, double* row) const;

    const DeviceModel& model_;
    const ZOX::Size size_;
    maps::Result<ZOX::PointMap> map_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_requested_ = false;
    std::thread worker_;
};

}  // namespace zoxsim::cameras
