// X2_CaptureOptions: the X2 camera's capture settings, every scalar, enumeration and ROI field a
// read-write property, and the HDR tables reached through their accessors.

#include <ZOX/X2.h>

#include "module/bindings.hpp"
#include "module/conventions.hpp"
#include "options/hdr_tables.hpp"

namespace pyzox {
namespace {

using Options = ZOX::X2::CaptureOptions;

constexpr HdrLimits<int> x2_hdr_scan_times_limits{1, 8};

}  // namespace

// The two scan-count accessors keep the interpreter lock (module/registration.hpp lists them).
void bind_X2_CaptureOptions(py::module_& m) {
    bound_class<Options>(m, "X2_CaptureOptions")
        .def(py::init<>())
        .def_readwrite("transform_to_camera", &Options::transform_to_camera)
        .def_readwrite("projector_brightness", &Options::projector_brightness)
        .def_readwrite("calc_normal", &Options::calc_normal)
        .def_readwrite("calc_normal_radius", &Options::calc_normal_radius)
        .def_readwrite("light_contrast_threshold", &Options::light_contrast_threshold)
        .def_readwrite("edge_noise_reduction_threshold", &Options::edge_noise_reduction_threshold)
        .def_readwrite("use_auto_noise_removal", &Options::use_auto_noise_removal)
        .def_readwrite("noise_removal_distance", &Options::noise_removal_distance)
        .def_readwrite("noise_removal_point_number", &Options::noise_removal_point_number)
        .def_readwrite("exposure_time_2d", &Options::exposure_time_2d)
        .def_readwrite("exposure_time_3d", &Options::exposure_time_3d)
        .def_readwrite("gain_2d", &Options::gain_2d)
        .def_readwrite("gain_3d", &Options::gain_3d)
        .def_readwrite("hdr_exposure_times", &Options::hdr_exposure_times)
        .def_readwrite("use_projector_capturing_2d_image", &Options::use_projector_capturing_2d_image)
        .def_readwrite("correspond2d", &Options::correspond2d)
        .def_readwrite("smoothness", &Options::smoothness)
        .def_readwrite("downsample_distance", &Options::downsample_distance)
        .def_readwrite("scan_times", &Options::scan_times)
        .def_readwrite("use_auto_bilateral_filter", &Options::use_auto_bilateral_filter)
        .def_readwrite("bilateral_filter_kernal_size", &Options::bilateral_filter_kernal_size)
        .def_readwrite("bilateral_filter_depth_sigma", &Options::bilateral_filter_depth_sigma)
        .def_readwrite("bilateral_filter_space_sigma", &Options::bilateral_filter_space_sigma)
        .def_readwrite("line_scanner_scan_time_ms", &Options::line_scanner_scan_time_ms)
        .def_readwrite("line_scanner_exposure_time_us", &Options::line_scanner_exposure_time_us)
        .def_readwrite("line_scanner_min_distance", &Options::line_scanner_min_distance)
        .def_readwrite("line_scanner_max_distance", &Options::line_scanner_max_distance)
        .def_readwrite("line_scanner_laser_position", &Options::line_scanner_laser_position)
        .def_readwrite("reflection_filter_threshold", &Options::reflection_filter_threshold)
        .def_readwrite("smooth_sigma", &Options::smooth_sigma)
        .def_readwrite("roi", &Options::roi)
        .def("GetHDRExposureTimeContent", &hdr_entry<&Options::hdr_exposure_time_content>)
        .def("SetHDRExposureTimeContent",
             &set_hdr_entry<&Options::hdr_exposure_time_content, hdr_exposure_time_limits>)
        .def("GetHDRGainContent", &hdr_entry<&Options::hdr_gain_content>)
        .def("SetHDRGainContent", &set_hdr_entry<&Options::hdr_gain_content, hdr_gain_limits>)
        .def("GetHDRProjectorBrightnessContent",
             &hdr_entry<&Options::hdr_projector_brightness_content>)
        .def("SetHDRProjectorBrightnessContent",
             &set_hdr_entry<&Options::hdr_projector_brightness_content,
                            hdr_projector_brightness_limits>)
        .def("SetHDRScanTimesContent",
             &set_hdr_entry<&Options::hdr_scan_times_content, x2_hdr_scan_times_limits>)
        .def("GetHDRScanTimesContent", &hdr_entry<&Options::hdr_scan_times_content>)
        .def_readwrite("gamma_2d", &Options::gamma_2d)
        .def_readwrite("gamma_3d", &Options::gamma_3d)
        .def_readwrite("projector_color", &Options::projector_color)
        .def_readwrite("capture_mode", &Options::capture_mode)
        .def_readwrite("confidence_threshold", &Options::confidence_threshold);
}

}  // namespace pyzox
