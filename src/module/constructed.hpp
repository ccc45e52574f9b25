#pragma once
// Only constructed objects reach a binding. `Class.__new__(Class)` makes a Python object whose
// __init__ never ran: it holds no C++ value, and pybind11 would hand a binding fresh,
// uninitialised memory for it. Every class and enumeration of the module converts its arguments
// (`self` included, property accessors and array views too) through the caster below, which
// refuses such an object with TypeError before any SDK call.
//
// A class registered without being listed here fails to compile (module/registration.hpp), and
// tests/test_uninitialised.py calls every binding of every class with such an object.

#include <ZOX/ZOX.h>
#include <pybind11/pybind11.h>

#include <type_traits>
#include <typeinfo>

#include "maps/normal_data.hpp"

namespace pyzox {

namespace py = pybind11;

// Throws TypeError when `src` is an instance of the class bound to `type` whose value was never
// constructed; leaves every other object to the conversion itself.
void require_constructed(py::handle src, const std::type_info& type);

template <class T>
class constructed_caster : public py::detail::type_caster_base<T> {
public:
    bool load(py::handle src, bool convert) {
        require_constructed(src, typeid(T));
        return py::detail::type_caster_base<T>::load(src, convert);
    }
};

}  // namespace pyzox

#define PYZOX_CONSTRUCTED_ONLY(Type)                                                \
    namespace pybind11::detail {                                                    \
    template <>                                                                     \
    class type_caster<Type> : public ::pyzox::constructed_caster<Type> {};          \
    }

// Every class of the module, in registration order.
PYZOX_CONSTRUCTED_ONLY(ZOX::Size)
PYZOX_CONSTRUCTED_ONLY(ZOX::ROI)
PYZOX_CONSTRUCTED_ONLY(ZOX::ROIRange)
PYZOX_CONSTRUCTED_ONLY(ZOX::DeviceInfo)
PYZOX_CONSTRUCTED_ONLY(ZOX::Device)
PYZOX_CONSTRUCTED_ONLY(ZOX::Image)
PYZOX_CONSTRUCTED_ONLY(ZOX::DepthMap)
PYZOX_CONSTRUCTED_ONLY(ZOX::ConfidenceMap)
PYZOX_CONSTRUCTED_ONLY(ZOX::CorrespondMap)
PYZOX_CONSTRUCTED_ONLY(ZOX::PointMap)
PYZOX_CONSTRUCTED_ONLY(::NormalData)
PYZOX_CONSTRUCTED_ONLY(ZOX::X1::CaptureOptions)
PYZOX_CONSTRUCTED_ONLY(ZOX::X1::CustomTransformOptions)
PYZOX_CONSTRUCTED_ONLY(ZOX::X1)
PYZOX_CONSTRUCTED_ONLY(ZOX::X2::CaptureOptions)
PYZOX_CONSTRUCTED_ONLY(ZOX::X2::CustomTransformOptions)
PYZOX_CONSTRUCTED_ONLY(ZOX::X2)
PYZOX_CONSTRUCTED_ONLY(ZOX::Compensator_FixedMarkers)
PYZOX_CONSTRUCTED_ONLY(ZOX::CodedCircleMarkerType)
PYZOX_CONSTRUCTED_ONLY(ZOX::CodedCircleMarker)

// Every enumeration of the module, in registration order.
PYZOX_CONSTRUCTED_ONLY(ZOX::CameraID)
PYZOX_CONSTRUCTED_ONLY(ZOX::PortType)
PYZOX_CONSTRUCTED_ONLY(ZOX::CameraTempSelector)
PYZOX_CONSTRUCTED_ONLY(ZOX::ProjectorColor)
PYZOX_CONSTRUCTED_ONLY(ZOX::BalanceSelector)
PYZOX_CONSTRUCTED_ONLY(ZOX::NetworkType)
PYZOX_CONSTRUCTED_ONLY(ZOX::NetworkDevice)
PYZOX_CONSTRUCTED_ONLY(ZOX::X1::CustomTransformOptions::CoordinateSelect)
PYZOX_CONSTRUCTED_ONLY(ZOX::X2::CustomTransformOptions::CoordinateSelect)
PYZOX_CONSTRUCTED_ONLY(ZOX::SystemListDeviceType::Enum)
PYZOX_CONSTRUCTED_ONLY(ZOX::PointMapUnit::Enum)
PYZOX_CONSTRUCTED_ONLY(ZOX::ImageType::Enum)
PYZOX_CONSTRUCTED_ONLY(ZOX::ProtectiveCoverStatus)
PYZOX_CONSTRUCTED_ONLY(ZOX::PointMapType::Enum)
PYZOX_CONSTRUCTED_ONLY(ZOX::SmoothnessLevel)
PYZOX_CONSTRUCTED_ONLY(ZOX::CaptureMode)

#undef PYZOX_CONSTRUCTED_ONLY

namespace pyzox {

// True for the types listed above.
template <class T>
inline constexpr bool converts_constructed_only =
    std::is_base_of_v<constructed_caster<T>, py::detail::make_caster<T>>;

}  // namespace pyzox
