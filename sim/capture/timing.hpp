#pragma once
// How long a real device takes for a capture, from the trigger to the results: every pattern
// frame is exposed and then read out, once per scan and per HDR exposure, and the frames are
// then decoded and filtered, which costs more the more patterns a mode decodes and the more
// pixels there are. The figures follow the published cycle times of structured-light cameras of
// this class: at 11 ms and 1.3 megapixels, Fast about 0.2 s, Normal 0.45 s, Ultra 1 s.

#include "capture/settings.hpp"

namespace zoxsim::capture {

struct CaptureTime {
    double exposure_ms = 0.0;    // the projector and camera exposing (what warms the device)
    double readout_ms = 0.0;     // reading the frames off the sensor
    double processing_ms = 0.0;  // decoding and filtering on the device
    double total_ms() const { return exposure_ms + readout_ms + processing_ms; }
};

// A 3-D capture of `pixels` camera pixels (per camera; `cameras` of them decoded).
CaptureTime capture_time(const CaptureSettings& settings, int projector_width, std::size_t pixels, int cameras);

// A 2-D capture: one exposure and its readout.
CaptureTime image_time(const CaptureSettings& settings, std::size_t pixels);

}  // namespace zoxsim::capture
