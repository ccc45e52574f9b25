// The module body: every class, enumeration and function of PyZOX, registered in this order.
// The order is part of the interface: signature texts name a class by its Python name only once
// it is registered, exported enumeration members overwrite earlier ones of the same name, and
// overloads of one name are tried in the order they are added.

#include "module/bindings.hpp"

// Runs when Python first imports the module. The name given here becomes part of the exported init
// function, so it must match the file name of the built extension. An exception from a row ends
// the import with an error, leaving no half-registered module to use.
PYBIND11_MODULE(PyZOX, m) {
    using namespace pyzox;
    bind_GetVersion(m);                    //  1
    bind_GetLastError(m);                  //  2
    bind_GetLastErrorMessage(m);           //  3
    bind_Size(m);                          //  4
    // Has to precede the X2 row, where a `ZOX::ROI{}` default is converted to a Python object
    // during registration.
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
    bind_DeviceInfo(m);                    // 16
    bind_Device(m);                        // 17
    bind_SystemListDeviceTypeEnum(m);      // 18
    // `PointMap.Save` and `SaveWithImage` have a Millimeter default that is converted while row 36
    // runs, so the unit enumeration must exist by then.
    bind_PointMapUnitEnum(m);              // 19
    bind_SystemListDeviceTypeToString(m);  // 20
    bind_SystemListDevices(m);             // 21
    bind_ImageTypeEnum(m);                 // 22
    bind_ProtectiveCoverStatus(m);         // 23
    bind_ImageTypeToString(m);             // 24
    bind_ImageTypeGetPixelSize(m);         // 25
    // Comes before the Image class in row 28, so the signature text of ImageCreate shows the C++
    // type name for its result. Calls still work, because pybind11 looks up the type when it
    // converts the result. Moving this row below Image would change the help text.
    bind_ImageCreate(m);                   // 26
    bind_ImageDestroy(m);                  // 27
    bind_Image(m);                         // 28
    bind_DepthMap(m);                      // 29
    bind_ConfidenceMap(m);                 // 30
    bind_CorrespondMap(m);                 // 31
    bind_PointMapTypeEnum(m);              // 32
    bind_PointMapTypeToString(m);          // 33
    bind_PointMapCreate(m);                // 34
    bind_PointMapDestroy(m);               // 35
    bind_PointMap(m);                      // 36
    bind_NormalData(m);                    // 37
    bind_SystemInit(m);                    // 38
    bind_SystemIsInited(m);                // 39
    bind_SystemShutdown(m);                // 40
    bind_SystemFindDevice(m);              // 41
    bind_X1_CaptureOptions(m);             // 42
    bind_X1_CustomTransformOptions(m);     // 43
    bind_SmoothnessLevel(m);               // 44
    bind_CaptureMode(m);                   // 45
    bind_X1(m);                            // 46
    // Needed before row 49, since Capture2D and the automatic setting methods of X2 take
    // default-constructed options.
    bind_X2_CaptureOptions(m);             // 47
    bind_X2_CustomTransformOptions(m);     // 48
    bind_X2(m);                            // 49
    bind_Compensator_FixedMarkers(m);                 // 50
    bind_GetExternalCameraExtrinsicMatrix(m);         // 51
    bind_GetExternalCameraPointMap(m);                // 52
    bind_CodedCircleMarkerType(m);                    // 53
    bind_CodedCircleMarker(m);                        // 54
    // This and the next row add to the same Python name, so swapping them would make pybind11 try
    // the array overload before the Image one.
    bind_DetectCodedCircleMarker_image(m);            // 55
    bind_DetectCodedCircleMarker_array(m);            // 56
    bind_GetTwoCameraTransformByCodedCircleMarker(m); // 57
    bind_TransformPointCloud(m);                      // 58
    // The two TestAccuracy rows likewise share one name, and their order is the order of the
    // attempts.
    bind_TestAccuracy_camera_calibration(m);          // 59
    bind_TestAccuracy_given_calibration(m);           // 60
}
