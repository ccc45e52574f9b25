#pragma once
// The camera kinds, each described once: its handle, its option records, the results it fills,
// its names. The virtual cameras' code is written against CameraKind<Handle> (and Held<Handle>,
// what a camera of the kind keeps), so a new kind is one more specialisation here, its name in
// ZOX_CAMERA_KINDS (which instantiates that code), its entries in sim/api and its handle's
// journal encoding and live count (core/handles.hpp, core/live.hpp).

#include <ZOX/ZOX.h>

#include <variant>


namespace zoxsim::cameras {

template <class Handle>
struct CameraKind;

// One camera of the device with the projector; its results follow that camera (Left or Right).
template <>
struct CameraKind<ZOX::X1> {
    using Options = ZOX::X1::CaptureOptions;
    using Transform = ZOX::X1::CustomTransformOptions;
    static constexpr const char* name = "X1";
    // Both cameras at once: a right image and a correspondence map beside the left results, and
    // the per-camera calls take a CameraID.
    static constexpr bool both_cameras = false;
    // Capture-option parameter sets a device stores for the kind: one per camera.
    static constexpr int stored_parameter_sets = 2;
    // Whether its setting files keep the white balance (only X1 has balance calls).
    static constexpr bool white_balance_in_setting_files = true;
    static bool offered_by(const ZOX::DeviceInfo& info) { return info.support_x1; }
};

// Both cameras of the device with the projector.
template <>
struct CameraKind<ZOX::X2> {
    using Options = ZOX::X2::CaptureOptions;
    using Transform = ZOX::X2::CustomTransformOptions;
    static constexpr const char* name = "X2";
    static constexpr bool both_cameras = true;
    static constexpr int stored_parameter_sets = 1;
    static constexpr bool white_balance_in_setting_files = false;
    static bool offered_by(const ZOX::DeviceInfo& info) { return info.support_x2; }
};

// Every kind, for instantiating the camera code written against them: X(handle type).
#define ZOX_CAMERA_KINDS(X) X(ZOX::X1) X(ZOX::X2)

// A handle type of one of the kinds.
template <class Handle>
concept CameraHandle = requires { typename CameraKind<Handle>::Options; };

template <class Handle>
using OptionsOf = typename CameraKind<Handle>::Options;
template <class Handle>
using TransformOf = typename CameraKind<Handle>::Transform;

// What a camera of the kind keeps of its own records: the options the argument-free captures
// use (the record given to the latest capture with options, or one loaded from a setting file;
// the record's defaults at first) and the custom transformation.
template <class Handle>
struct Held {
    OptionsOf<Handle> options{};
    TransformOf<Handle> transform{};
};

using HeldRecords = std::variant<Held<ZOX::X1>, Held<ZOX::X2>>;

}  // namespace zoxsim::cameras
