// The module body: every class, enumeration and function of PyZOX, registered in this order.
// The order is part of the interface: signature texts name a class by its Python name only once
// it is registered, exported enumeration members overwrite earlier ones of the same name, and
// overloads of one name are tried in the order they are added.

#include "module/bindings.hpp"

PYBIND11_MODULE(PyZOX, m) {
    using namespace pyzox;
    bind_GetVersion(m);                    //  1
    bind_GetLastError(m);                  //  2
    bind_GetLastErrorMessage(m);           //  3
    bind_Size(m);                          //  4
    bind_ROI(m);                           //  5
    bind_ROIRange(m);                      //  6
    bind_CameraID(m);                      //  7
    bind_PortType(m);                      //  8
    bind_CameraTempSelector(m);            //  9
    bind_ProjectorColor(m);                // 10
    bind_BalanceSelector(m);               // 11
    bind_NetworkType(m);                   // 12
    bind_NetworkDevice(m);                 // 13
    bind_X1CustomTransformCoordinate(m);   // 14
    bind_X2CustomTransformCoordinate(m);   // 15
    bind_SystemListDeviceTypeEnum(m);      // 18
    bind_PointMapUnitEnum(m);              // 19
    bind_ImageTypeEnum(m);                 // 22
    bind_ProtectiveCoverStatus(m);         // 23
    bind_PointMapTypeEnum(m);              // 32
    bind_SmoothnessLevel(m);               // 44
    bind_CaptureMode(m);                   // 45
}
