// The members X1 and X2 share under the same signatures: automatic settings, ROI, protective
// cover, setting files, stored capture option parameters and encoded images. Each is one entry,
// written once here for both kinds; the kinds' other members are in x1.cpp and x2.cpp.

#include <ZOX/X1.h>
#include <ZOX/X2.h>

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
using zoxsim::entry;
using zoxsim::in;
using zoxsim::inout;
using zoxsim::out;
using zoxsim::params;
using zoxsim::this_function;

#define ZOX_SHARED_CAMERA_MEMBERS(Camera) \
bool Camera::SaveCaptureOptionParameters(const CaptureOptions& options) { \
    return entry<this_function()>(params(in(*this), in(options)), \
                                  [&] { return cameras::save_capture_option_parameters(*this, options); }); \
} \
bool Camera::LoadCaptureOptionParameters(CaptureOptions& options) { \
    return entry<this_function()>(params(in(*this), out(&options)), \
                                  [&] { return cameras::load_capture_option_parameters(*this, options); }); \
} \
bool Camera::SaveEncodedImagesData(const char* filename) { \
    return entry<this_function()>(params(in(*this), in(filename)), \
                                  [&] { return cameras::save_encoded_images(*this, filename); }); \
} \
bool Camera::GetAutoCaptureSetting(CaptureOptions& options, const ROI& roi) { \
    return entry<this_function()>(params(in(*this), inout(options), in(roi)), \
                                  [&] { return cameras::auto_capture_setting(*this, options, roi); }); \
} \
bool Camera::GetAutoHdrCaptureSetting(CaptureOptions& options, const ROI& roi) { \
    return entry<this_function()>(params(in(*this), inout(options), in(roi)), \
                                  [&] { return cameras::auto_hdr_capture_setting(*this, options, roi); }); \
} \
bool Camera::GetAutoNoiseRemovalSetting(CaptureOptions& options) { \
    return entry<this_function()>(params(in(*this), inout(options)), \
                                  [&] { return cameras::auto_noise_removal_setting(*this, options); }); \
} \
bool Camera::LoadSettingFromFile(const char* filename) { \
    return entry<this_function()>(params(in(*this), in(filename)), \
                                  [&] { return cameras::load_setting_file(*this, filename); }); \
} \
bool Camera::SaveSettingToFile(const char* filename) { \
    return entry<this_function()>(params(in(*this), in(filename)), \
                                  [&] { return cameras::save_setting_file(*this, filename); }); \
} \
bool Camera::CheckRoi(ROI roi) { \
    return entry<this_function()>(params(in(*this), in(roi)), [&] { return cameras::check_roi(*this, roi); }); \
} \
ROI Camera::AutoAdjustRoi(ROI roi) { \
    return entry<this_function()>(params(in(*this), in(roi)), \
                                  [&] { return cameras::auto_adjust_roi(*this, roi); }); \
} \
bool Camera::GetRoiRange(ROIRange& range) { \
    return entry<this_function()>(params(in(*this), out(&range)), \
                                  [&] { return cameras::get_roi_range(*this, range); }); \
} \
bool Camera::OpenProtectiveCover() { \
    return entry<this_function()>(params(in(*this)), \
                                  [&] { return cameras::command_cover(*this, CoverCommand::Open); }); \
} \
bool Camera::CloseProtectiveCover() { \
    return entry<this_function()>(params(in(*this)), \
                                  [&] { return cameras::command_cover(*this, CoverCommand::Close); }); \
} \
bool Camera::ResetProtectiveCover() { \
    return entry<this_function()>(params(in(*this)), \
                                  [&] { return cameras::command_cover(*this, CoverCommand::Reset); }); \
} \
bool Camera::OpenProtectiveCoverAsync() { \
    return entry<this_function()>(params(in(*this)), \
                                  [&] { return cameras::command_cover(*this, CoverCommand::OpenAsync); }); \
} \
bool Camera::CloseProtectiveCoverAsync() { \
    return entry<this_function()>(params(in(*this)), \
                                  [&] { return cameras::command_cover(*this, CoverCommand::CloseAsync); }); \
} \
bool Camera::GetProtectiveCoverStatus(ProtectiveCoverStatus& status) { \
    return entry<this_function()>(params(in(*this), out(&status)), \
                                  [&] { return cameras::cover_status(*this, status); }); \
}

ZOX_SHARED_CAMERA_MEMBERS(X1)
ZOX_SHARED_CAMERA_MEMBERS(X2)

}  // namespace ZOX
