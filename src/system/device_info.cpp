// DeviceInfo: the SDK's description of a device, read-only. Texts are read up to their first NUL
// and never past their 32 bytes; enumeration fields refer into the record and keep it alive.

#include <ZOX/Device.h>

#include <string_view>

#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

template <auto Field>
std::string_view text_of(const ZOX::DeviceInfo& info) {
    return fixed_text(info.*Field);
}

}  // namespace

void bind_DeviceInfo(py::module_& m) {
    using Info = ZOX::DeviceInfo;
    bound_class<Info>(m, "DeviceInfo")
        .def_property_readonly("name", &text_of<&Info::name>)
        .def_property_readonly("sn", &text_of<&Info::sn>)
        .def_property_readonly("factroydate", &text_of<&Info::factroydate>)
        .def_property_readonly("port", &text_of<&Info::port>)
        .def_readonly("type", &Info::type)
        .def_readonly("cameraid", &Info::cameraid)
        .def_readonly("boardmodel", &Info::boardmodel)
        .def_readonly("support_x2", &Info::support_x2)
        .def_readonly("support_color", &Info::support_color)
        .def_readonly("workingdist_near_mm", &Info::workingdist_near_mm)
        .def_readonly("workingdist_far_mm", &Info::workingdist_far_mm)
        .def_readonly("support_x1", &Info::support_x1)
        .def_readonly("support_capture_mode", &Info::support_capture_mode)
        .def_readonly("support_protective_cover", &Info::support_protective_cover);
}

}  // namespace pyzox
