#include "capture/timing.hpp"

namespace zoxsim::capture {
namespace {

// A sensor reads about 1.3 megapixels in 4 ms over its interface.
constexpr double kReadoutMsPerMegapixel = 3.0;
// The device's processor decodes this many milliseconds per megapixel and camera, per mode:
// Fast decodes coarse fringes only; Ultra unwraps twice the phase steps and refines them;
// Robust and AntiInterReflection check every pixel's code against its neighbours.
double processing_ms_per_megapixel(ZOX::CaptureMode mode) {
    switch (mode) {
        case ZOX::CaptureMode_Fast: return 20.0;
        case ZOX::CaptureMode_Normal: return 140.0;
        case ZOX::CaptureMode_Ultra: return 420.0;
        case ZOX::CaptureMode_Robust: return 260.0;
        case ZOX::CaptureMode_AntiInterReflection: return 330.0;
        default: return 140.0;
    }
}

double megapixels(std::size_t pixels) { return static_cast<double>(pixels) / 1.0e6; }

}  // namespace

CaptureTime capture_time(const CaptureSettings& settings, int projector_width, std::size_t pixels, int cameras) {
    CaptureTime time;
    const ModeTraits* traits = mode_traits(settings.mode);
    if (!traits) return time;
    const int patterns = pattern_sequence(*traits, projector_width).count();
    int frames = 0;
    for (int i = 0; i < settings.exposure_count && i < 3; ++i) {
        time.exposure_ms += static_cast<double>(settings.exposures[i].time_ms) * patterns * settings.exposures[i].scans;
        frames += patterns * settings.exposures[i].scans;
    }
    // The cameras read out side by side.
    time.readout_ms = frames * kReadoutMsPerMegapixel * megapixels(pixels);
    time.processing_ms = processing_ms_per_megapixel(settings.mode) * megapixels(pixels) * cameras *
                         (settings.exposure_count > 1 ? settings.exposure_count : 1);
    return time;
}

CaptureTime image_time(const CaptureSettings& settings, std::size_t pixels) {
    CaptureTime time;
    time.exposure_ms = settings.exposure_2d_ms;
    time.readout_ms = kReadoutMsPerMegapixel * megapixels(pixels);
    return time;
}

}  // namespace zoxsim::capture
