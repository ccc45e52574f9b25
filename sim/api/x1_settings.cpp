// The members of X1: automatic settings, ROI, protective cover, setting files, stored capture
// option parameters and encoded images. The others are in x1.cpp.

#include <ZOX/X1.h>

#include "cameras/auto_settings.hpp"
#include "cameras/cover.hpp"
#include "cameras/encoded_images.hpp"
#include "cameras/roi.hpp"
#include "cameras/setting_files.hpp"
#include "cameras/stored_options.hpp"
#include "core/entry.hpp"

namespace ZOX {

namespace cameras = zoxsim::cameras;
using cameras::CoverCommand;
using zoxsim::in;
using zoxsim::inout;
using zoxsim::out;
using zoxsim::params;

// Stores the options through the camera's handle, with no file name involved; SaveSettingToFile is
// the variant that takes one. LoadCaptureOptionParameters is the counterpart, and marks its record
// out where this one marks it in.
bool X1::SaveCaptureOptionParameters(const CaptureOptions& options) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this), in(options)), [&] { return cameras::save_capture_option_parameters(*this, options); });
}

bool X1::LoadCaptureOptionParameters(CaptureOptions& options) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this), out(&options)), [&] { return cameras::load_capture_option_parameters(*this, options); });
}

bool X1::SaveEncodedImagesData(const char* filename) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this), in(filename)), [&] { return cameras::save_encoded_images(*this, filename); });
}

// The options are inout: they must be valid on entry, and their exposure is the starting point of
// the test renders. A 3-D exposure letting in light 20 whose 99th percentile reads 0.45, against a
// target of 0.9, becomes 20 * 0.9 / 0.45 = 40, that is 40 ms if the limits allow. The record is
// written only on success.
bool X1::GetAutoCaptureSetting(CaptureOptions& options, const ROI& roi) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this), inout(options), in(roi)), [&] { return cameras::auto_capture_setting(*this, options, roi); });
}

// Sets two or three HDR exposures. The longest gets at least twice the light of the shortest, and
// a spread above four adds their geometric mean: lights 2 and 18 give 2, 6 and 18.
bool X1::GetAutoHdrCaptureSetting(CaptureOptions& options, const ROI& roi) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this), inout(options), in(roi)),
        [&] { return cameras::auto_hdr_capture_setting(*this, options, roi); });
}

// Takes no ROI argument because it measures inside options.roi. With points 0.5 mm apart and less
// noise than that, the distance becomes 1.5 mm and the point number 7, a quarter of about 28
// neighbours. It also switches use_auto_noise_removal off, so that these values count.
bool X1::GetAutoNoiseRemovalSetting(CaptureOptions& options) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this), inout(options)), [&] { return cameras::auto_noise_removal_setting(*this, options); });
}

bool X1::LoadSettingFromFile(const char* filename) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this), in(filename)), [&] { return cameras::load_setting_file(*this, filename); });
}

bool X1::SaveSettingToFile(const char* filename) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this), in(filename)), [&] { return cameras::save_setting_file(*this, filename); });
}

bool X1::CheckRoi(ROI roi) {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this), in(roi)),
                                              [&] { return cameras::check_roi(*this, roi); });
}

// The ROI is passed by value, so the caller's copy stays as it was and the adjusted one is the
// return value.
ROI X1::AutoAdjustRoi(ROI roi) {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this), in(roi)),
                                                   [&] { return cameras::auto_adjust_roi(*this, roi); });
}

bool X1::GetRoiRange(ROIRange& range) {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this), out(&range)),
                                                 [&] { return cameras::get_roi_range(*this, range); });
}

// The automatic settings measure through the cover: they fail with InvalidState if it blocks the
// view or moves during the test renders.
bool X1::OpenProtectiveCover() {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this)), [&] { return cameras::command_cover(*this, CoverCommand::Open); });
}

bool X1::CloseProtectiveCover() {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this)), [&] { return cameras::command_cover(*this, CoverCommand::Close); });
}

bool X1::ResetProtectiveCover() {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this)), [&] { return cameras::command_cover(*this, CoverCommand::Reset); });
}

// Differs from OpenProtectiveCover only in the command sent. GetProtectiveCoverStatus is the way
// to ask for the cover's state afterwards.
bool X1::OpenProtectiveCoverAsync() {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this)), [&] { return cameras::command_cover(*this, CoverCommand::OpenAsync); });
}

bool X1::CloseProtectiveCoverAsync() {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this)), [&] { return cameras::command_cover(*this, CoverCommand::CloseAsync); });
}

bool X1::GetProtectiveCoverStatus(ProtectiveCoverStatus& status) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this), out(&status)), [&] { return cameras::cover_status(*this, status); });
}

}  // namespace ZOX
