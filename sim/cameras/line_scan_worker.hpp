#pragma once
// The worker behind a fixed line scan. An object moves past the device on a conveyor, one line
// pitch per scan period; the projector's laser sheet (one projector row) meets it along a
// profile, which the left camera sees wherever nothing hides it. Each period the worker adds
// that profile as the next row of the scan's point map, in the left camera's frame with the
// conveyor's motion taken out, so the map shows the object as it lay when the scan began.
//
// Columns sample the laser line from one end to the other; rows are the periods. A scan ends
// after one line per row, or earlier when stopped; its map stays readable until the next scan
// starts. The worker touches nothing but its own rows, its map and the immutable device model.
//
// The map is the scan's own result, handed out again on every request, so a script can watch it
// fill. The rows themselves live in the scan: a caller who destroys the map loses only that
// object, and the next request or line gives a new map with every row scanned so far.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cameras/model.hpp"
#include "core/locks.hpp"
#include "maps/results.hpp"

namespace zoxsim::cameras {

struct LineScanSettings {
    std::chrono::milliseconds period{1000};
    int exposure_us = 300;
    double min_distance_m = 0.0;  // points nearer or farther along the camera axis are dropped
    double max_distance_m = 0.0;
    double laser_row = 0.0;       // the projector row the laser sheet passes through
    std::uint64_t seed = 0;
    // Whether the optics see out now (the protective cover open); a line scanned while they do
    // not sees the cover's inside and gives no points. Empty: always.
    std::function<bool()> sees_out;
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

    // The scan's map, made again from the rows scanned so far when a caller destroyed it.
    ZOX::PointMap map();
    // A copy of the points scanned so far (NaN in the rows still to come), row after row.
    std::vector<double> points() const;
    ZOX::Size size() const { return size_; }

private:
    void run(LineScanSettings settings);
    void scan_line(const LineScanSettings& settings, int line, double* row) const;
    // Writes rows [first, last) of points_ into the map; all of them when the map is new.
    // Needs rows_mutex_.
    ZOX::PointMap publish_rows(int first, int last);

    const DeviceModel& model_;
    const ZOX::Size size_;
    const std::size_t row_values_;

    mutable WorkerMutex rows_mutex_;  // guards points_ and orders the writes into map_
    std::vector<double> points_;
    maps::Result<ZOX::PointMap> map_;

    mutable WorkerMutex mutex_;
    ObjectCondition wake_;
    bool stop_requested_ = false;
    std::thread worker_;
    int worker_process_ = 0;  // the process the worker runs in: a forked child has no worker
};

}  // namespace zoxsim::cameras
