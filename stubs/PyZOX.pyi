from __future__ import annotations
import numpy
import numpy.typing
import typing
class Size:
    cols: int
    height: int
    rows: int
    width: int
    @typing.overload
    def __init__(self) -> None:
        ...
    @typing.overload
    def __init__(self, arg0: int, arg1: int) -> None:
        ...
class ROI:
    height: int
    width: int
    x: int
    y: int
    @typing.overload
    def __init__(self) -> None:
        ...
    @typing.overload
    def __init__(self, arg0: int, arg1: int, arg2: int, arg3: int) -> None:
        ...
class ROIRange:
    height_max: int
    height_min: int
    height_step: int
    width_max: int
    width_min: int
    width_step: int
    x_step: int
    y_step: int
    def __init__(self) -> None:
        ...
class CameraID:
    """
    Members:
    
      CameraID_NONE
    
      CameraID_0
    
      CameraID_1
    
      CameraID_2
    
      CameraID_Left
    
      CameraID_Right
    
      CameraID_Both
    """
    CameraID_0: typing.ClassVar[CameraID]
    CameraID_1: typing.ClassVar[CameraID]
    CameraID_2: typing.ClassVar[CameraID]
    CameraID_Both: typing.ClassVar[CameraID]
    CameraID_Left: typing.ClassVar[CameraID]
    CameraID_NONE: typing.ClassVar[CameraID]
    CameraID_Right: typing.ClassVar[CameraID]
    __members__: typing.ClassVar[dict[str, CameraID]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class PortType:
    """
    Members:
    
      PortType_NONE
    
      PortType_USB
    
      PortType_GIGE
    """
    PortType_GIGE: typing.ClassVar[PortType]
    PortType_NONE: typing.ClassVar[PortType]
    PortType_USB: typing.ClassVar[PortType]
    __members__: typing.ClassVar[dict[str, PortType]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class CameraTempSelector:
    """
    Members:
    
      CameraTempSelector_Camera
    
      CameraTempSelector_CoreBoard
    
      CameraTempSelector_FpgaCore
    
      CameraTempSelector_Framegrabberboard
    
      CameraTempSelector_Sensor
    
      CameraTempSelector_SensorBoard
    """
    CameraTempSelector_Camera: typing.ClassVar[CameraTempSelector]
    CameraTempSelector_CoreBoard: typing.ClassVar[CameraTempSelector]
    CameraTempSelector_FpgaCore: typing.ClassVar[CameraTempSelector]
    CameraTempSelector_Framegrabberboard: typing.ClassVar[CameraTempSelector]
    CameraTempSelector_Sensor: typing.ClassVar[CameraTempSelector]
    CameraTempSelector_SensorBoard: typing.ClassVar[CameraTempSelector]
    __members__: typing.ClassVar[dict[str, CameraTempSelector]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class ProjectorColor:
    """
    Members:
    
      ProjectorColor_None
    
      ProjectorColor_Red
    
      ProjectorColor_Green
    
      ProjectorColor_Blue
    
      ProjectorColor_White
    """
    ProjectorColor_Blue: typing.ClassVar[ProjectorColor]
    ProjectorColor_Green: typing.ClassVar[ProjectorColor]
    ProjectorColor_None: typing.ClassVar[ProjectorColor]
    ProjectorColor_Red: typing.ClassVar[ProjectorColor]
    ProjectorColor_White: typing.ClassVar[ProjectorColor]
    __members__: typing.ClassVar[dict[str, ProjectorColor]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class BalanceSelector:
    """
    Members:
    
      BalanceSelector_None
    
      BalanceSelector_Red
    
      BalanceSelector_Green
    
      BalanceSelector_Blue
    """
    BalanceSelector_Blue: typing.ClassVar[BalanceSelector]
    BalanceSelector_Green: typing.ClassVar[BalanceSelector]
    BalanceSelector_None: typing.ClassVar[BalanceSelector]
    BalanceSelector_Red: typing.ClassVar[BalanceSelector]
    __members__: typing.ClassVar[dict[str, BalanceSelector]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class NetworkType:
    """
    Members:
    
      NetworkType_DHCP
    
      NetworkType_STATIC
    """
    NetworkType_DHCP: typing.ClassVar[NetworkType]
    NetworkType_STATIC: typing.ClassVar[NetworkType]
    __members__: typing.ClassVar[dict[str, NetworkType]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class NetworkDevice:
    """
    Members:
    
      NetworkDevice_LightMachine
    
      NetworkDevice_LeftCamera
    
      NetworkDevice_RightCamera
    """
    NetworkDevice_LeftCamera: typing.ClassVar[NetworkDevice]
    NetworkDevice_LightMachine: typing.ClassVar[NetworkDevice]
    NetworkDevice_RightCamera: typing.ClassVar[NetworkDevice]
    __members__: typing.ClassVar[dict[str, NetworkDevice]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class X1CustomTransformCoordinate:
    """
    Members:
    
      CoordinateSelect_Disabled
    
      CoordinateSelect_Camera
    
      CoordinateSelect_CaliBoard
    """
    CoordinateSelect_CaliBoard: typing.ClassVar[X1CustomTransformCoordinate]
    CoordinateSelect_Camera: typing.ClassVar[X1CustomTransformCoordinate]
    CoordinateSelect_Disabled: typing.ClassVar[X1CustomTransformCoordinate]
    __members__: typing.ClassVar[dict[str, X1CustomTransformCoordinate]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class X2CustomTransformCoordinate:
    """
    Members:
    
      CoordinateSelect_Disabled
    
      CoordinateSelect_CameraLeft
    
      CoordinateSelect_CameraRight
    
      CoordinateSelect_CaliBoard
    """
    CoordinateSelect_CaliBoard: typing.ClassVar[X2CustomTransformCoordinate]
    CoordinateSelect_CameraLeft: typing.ClassVar[X2CustomTransformCoordinate]
    CoordinateSelect_CameraRight: typing.ClassVar[X2CustomTransformCoordinate]
    CoordinateSelect_Disabled: typing.ClassVar[X2CustomTransformCoordinate]
    __members__: typing.ClassVar[dict[str, X2CustomTransformCoordinate]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class DeviceInfo:
    @property
    def boardmodel(self) -> int:
        ...
    @property
    def cameraid(self) -> CameraID:
        ...
    @property
    def factroydate(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def port(self) -> str:
        ...
    @property
    def sn(self) -> str:
        ...
    @property
    def support_capture_mode(self) -> CaptureMode:
        ...
    @property
    def support_color(self) -> ProjectorColor:
        ...
    @property
    def support_protective_cover(self) -> bool:
        ...
    @property
    def support_x1(self) -> bool:
        ...
    @property
    def support_x2(self) -> bool:
        ...
    @property
    def type(self) -> PortType:
        ...
    @property
    def workingdist_far_mm(self) -> int:
        ...
    @property
    def workingdist_near_mm(self) -> int:
        ...
class Device:
    @staticmethod
    def Destroy(arg0: Device) -> None:
        ...
    def GetDeviceInfo(self) -> tuple[bool, DeviceInfo]:
        ...
    def GetNetworkConfig(self, arg0: NetworkDevice) -> tuple[NetworkType, bytes, bytes, bytes, int]:
        ...
    def IsValid(self) -> bool:
        ...
    def Print(self) -> None:
        ...
    def SetNetworkConfig(self, arg0: NetworkDevice, arg1: NetworkType, arg2: str, arg3: str, arg4: str) -> bool:
        ...
class SystemListDeviceTypeEnum:
    """
    Members:
    
      USB
    
      GigE
    
      All
    """
    All: typing.ClassVar[SystemListDeviceTypeEnum]
    GigE: typing.ClassVar[SystemListDeviceTypeEnum]
    USB: typing.ClassVar[SystemListDeviceTypeEnum]
    __members__: typing.ClassVar[dict[str, SystemListDeviceTypeEnum]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class PointMapUnitEnum:
    """
    Members:
    
      Meter
    
      Millimeter
    """
    Meter: typing.ClassVar[PointMapUnitEnum]
    Millimeter: typing.ClassVar[PointMapUnitEnum]
    __members__: typing.ClassVar[dict[str, PointMapUnitEnum]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class ImageTypeEnum:
    """
    Members:
    
      None
    
      Mono8
    
      RGB8
    
      BGR8
    """
    BGR8: typing.ClassVar[ImageTypeEnum]
    Mono8: typing.ClassVar[ImageTypeEnum]
    RGB8: typing.ClassVar[ImageTypeEnum]
    __members__: typing.ClassVar[dict[str, ImageTypeEnum]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class ProtectiveCoverStatus:
    """
    Members:
    
      ProtectiveCoverStatus_Unknown
    
      ProtectiveCoverStatus_Closed
    
      ProtectiveCoverStatus_Closing
    
      ProtectiveCoverStatus_Open
    
      ProtectiveCoverStatus_Opening
    """
    ProtectiveCoverStatus_Closed: typing.ClassVar[ProtectiveCoverStatus]
    ProtectiveCoverStatus_Closing: typing.ClassVar[ProtectiveCoverStatus]
    ProtectiveCoverStatus_Open: typing.ClassVar[ProtectiveCoverStatus]
    ProtectiveCoverStatus_Opening: typing.ClassVar[ProtectiveCoverStatus]
    ProtectiveCoverStatus_Unknown: typing.ClassVar[ProtectiveCoverStatus]
    __members__: typing.ClassVar[dict[str, ProtectiveCoverStatus]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class Image:
    @staticmethod
    def CreateFromFile(arg0: str) -> Image:
        ...
    @staticmethod
    def Destroy(arg0: Image) -> None:
        ...
    def Clone(self) -> Image:
        ...
    def GetSize(self) -> Size:
        ...
    def GetType(self) -> ImageTypeEnum:
        ...
    def IsValid(self) -> bool:
        ...
    def SaveImage(self, arg0: str) -> bool:
        ...
    def __buffer__(self, __flags: int) -> memoryview:
        """
        Return a buffer object that exposes the underlying memory of the object.
        """
    def __init__(self) -> None:
        ...
    def __release_buffer__(self, __buffer: memoryview) -> None:
        """
        Release the buffer object that exposes the underlying memory of the object.
        """
class DepthMap:
    def GetSize(self) -> Size:
        ...
    def IsValid(self) -> bool:
        ...
    def SaveDepthMap(self, arg0: str, arg1: bool) -> bool:
        ...
    def __buffer__(self, __flags: int) -> memoryview:
        """
        Return a buffer object that exposes the underlying memory of the object.
        """
    def __init__(self) -> None:
        ...
    def __release_buffer__(self, __buffer: memoryview) -> None:
        """
        Release the buffer object that exposes the underlying memory of the object.
        """
class ConfidenceMap:
    def GetSize(self) -> Size:
        ...
    def IsValid(self) -> bool:
        ...
    def __buffer__(self, __flags: int) -> memoryview:
        """
        Return a buffer object that exposes the underlying memory of the object.
        """
    def __init__(self) -> None:
        ...
    def __release_buffer__(self, __buffer: memoryview) -> None:
        """
        Release the buffer object that exposes the underlying memory of the object.
        """
class CorrespondMap:
    def GetSize(self) -> Size:
        ...
    def IsValid(self) -> bool:
        ...
    def __buffer__(self, __flags: int) -> memoryview:
        """
        Return a buffer object that exposes the underlying memory of the object.
        """
    def __init__(self) -> None:
        ...
    def __release_buffer__(self, __buffer: memoryview) -> None:
        """
        Release the buffer object that exposes the underlying memory of the object.
        """
class PointMapTypeEnum:
    """
    Members:
    
      None
    
      PointsOnly
    
      PointsNormals
    """
    PointsNormals: typing.ClassVar[PointMapTypeEnum]
    PointsOnly: typing.ClassVar[PointMapTypeEnum]
    __members__: typing.ClassVar[dict[str, PointMapTypeEnum]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class PointMap:
    @staticmethod
    def CreateFromFile(arg0: str, arg1: Size, arg2: PointMapUnitEnum) -> PointMap:
        ...
    @staticmethod
    def Destroy(arg0: PointMap) -> None:
        ...
    def Clone(self) -> PointMap:
        ...
    def GetNormalDataPtr(self) -> NormalData:
        ...
    def GetSize(self) -> Size:
        ...
    def IsValid(self) -> bool:
        ...
    def Save(self, filename: str, unit: PointMapUnitEnum = PointMapUnitEnum.Millimeter, isBinary: bool = True) -> bool:
        ...
    def SaveWithImage(self, filename: str, image: Image, unit: PointMapUnitEnum = PointMapUnitEnum.Millimeter, isBinary: bool = True) -> bool:
        ...
    def __buffer__(self, __flags: int) -> memoryview:
        """
        Return a buffer object that exposes the underlying memory of the object.
        """
    def __init__(self) -> None:
        ...
    def __release_buffer__(self, __buffer: memoryview) -> None:
        """
        Release the buffer object that exposes the underlying memory of the object.
        """
class NormalData:
    def GetSize(self) -> Size:
        ...
    def IsValid(self) -> bool:
        ...
    def __buffer__(self, __flags: int) -> memoryview:
        """
        Return a buffer object that exposes the underlying memory of the object.
        """
    def __init__(self) -> None:
        ...
    def __release_buffer__(self, __buffer: memoryview) -> None:
        """
        Release the buffer object that exposes the underlying memory of the object.
        """
class X1_CaptureOptions:
    bilateral_filter_depth_sigma: float
    bilateral_filter_kernal_size: int
    bilateral_filter_space_sigma: float
    calc_normal: bool
    calc_normal_radius: int
    capture_mode: CaptureMode
    confidence_threshold: float
    downsample_distance: float
    exposure_time_2d: int
    exposure_time_3d: int
    filter_range: int
    gain_2d: float
    gain_3d: float
    gamma_2d: float
    gamma_3d: float
    hdr_exposure_times: int
    light_contrast_threshold: int
    noise_removal_distance: float
    noise_removal_point_number: int
    phase_filter_range: int
    projector_brightness: int
    reflection_filter_threshold: int
    roi: ROI
    scan_times: int
    smooth_sigma: float
    smoothness: SmoothnessLevel
    transform_to_camera: bool
    truncate_z_max: float
    truncate_z_min: float
    use_auto_bilateral_filter: bool
    use_auto_noise_removal: bool
    use_projector_capturing_2d_image: bool
    def GetHDRExposureTimeContent(self, arg0: int) -> int:
        ...
    def GetHDRGainContent(self, arg0: int) -> float:
        ...
    def GetHDRProjectorBrightnessContent(self, arg0: int) -> int:
        ...
    def GetHDRScanTimesContent(self, arg0: int) -> int:
        ...
    def SetHDRExposureTimeContent(self, arg0: int, arg1: int) -> bool:
        ...
    def SetHDRGainContent(self, arg0: int, arg1: float) -> bool:
        ...
    def SetHDRProjectorBrightnessContent(self, arg0: int, arg1: int) -> bool:
        ...
    def SetHDRScanTimesContent(self, arg0: int, arg1: int) -> bool:
        ...
    def __init__(self) -> None:
        ...
class X1_CustomTransformOptions:
    coordinate_select: X1CustomTransformCoordinate
    def SetTransform(self, arg0: numpy.typing.ArrayLike) -> None:
        ...
    def __init__(self) -> None:
        ...
class SmoothnessLevel:
    """
    Members:
    
      SmoothnessLevel_Off
    
      SmoothnessLevel_Weak
    
      SmoothnessLevel_Normal
    
      SmoothnessLevel_Strong
    """
    SmoothnessLevel_Normal: typing.ClassVar[SmoothnessLevel]
    SmoothnessLevel_Off: typing.ClassVar[SmoothnessLevel]
    SmoothnessLevel_Strong: typing.ClassVar[SmoothnessLevel]
    SmoothnessLevel_Weak: typing.ClassVar[SmoothnessLevel]
    __members__: typing.ClassVar[dict[str, SmoothnessLevel]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class CaptureMode:
    """
    Members:
    
      CaptureMode_Fast
    
      CaptureMode_Normal
    
      CaptureMode_Ultra
    
      CaptureMode_Robust
    
      CaptureMode_AntiInterReflection
    
      CaptureMode_SwingLineScan
    
      CaptureMode_FixedLineScan
    """
    CaptureMode_AntiInterReflection: typing.ClassVar[CaptureMode]
    CaptureMode_Fast: typing.ClassVar[CaptureMode]
    CaptureMode_FixedLineScan: typing.ClassVar[CaptureMode]
    CaptureMode_Normal: typing.ClassVar[CaptureMode]
    CaptureMode_Robust: typing.ClassVar[CaptureMode]
    CaptureMode_SwingLineScan: typing.ClassVar[CaptureMode]
    CaptureMode_Ultra: typing.ClassVar[CaptureMode]
    __members__: typing.ClassVar[dict[str, CaptureMode]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class X1:
    @staticmethod
    def Create(device: Device, camid: CameraID = CameraID.CameraID_0) -> X1:
        ...
    @staticmethod
    def Destroy(arg0: X1) -> None:
        ...
    def AutoAdjustRoi(self, arg0: ROI) -> ROI:
        ...
    def AutoWhiteBalance(self, arg0: int, arg1: X1_CaptureOptions, arg2: ROI) -> bool:
        ...
    @typing.overload
    def Capture(self, arg0: X1_CaptureOptions) -> bool:
        ...
    @typing.overload
    def Capture(self) -> bool:
        ...
    def Capture2D(self, opts: X1_CaptureOptions = ...) -> bool:
        ...
    def CheckRoi(self, arg0: ROI) -> bool:
        ...
    def Close(self) -> None:
        ...
    def CloseProtectiveCover(self) -> bool:
        ...
    def CloseProtectiveCoverAsync(self) -> bool:
        ...
    def GetAutoCaptureSetting(self, opts: X1_CaptureOptions = ..., roi: ROI = ...) -> tuple[bool, X1_CaptureOptions]:
        ...
    def GetAutoHdrCaptureSetting(self, opts: X1_CaptureOptions = ..., roi: ROI = ...) -> tuple[bool, X1_CaptureOptions]:
        ...
    def GetAutoNoiseRemovalSetting(self, arg0: X1_CaptureOptions) -> tuple[bool, X1_CaptureOptions]:
        ...
    def GetBalanceRange(self, arg0: BalanceSelector) -> tuple[bool, float, float]:
        ...
    def GetBalanceRatio(self, arg0: BalanceSelector) -> tuple[bool, float]:
        ...
    def GetCameraResolution(self) -> tuple[bool, Size]:
        ...
    def GetCameraTemperature(self, arg0: CameraTempSelector) -> tuple[bool, float]:
        ...
    def GetConfidenceMap(self) -> ConfidenceMap:
        ...
    def GetCustomTransformation(self) -> tuple[bool, X1_CustomTransformOptions]:
        ...
    def GetDepthMap(self) -> DepthMap:
        ...
    def GetExposureTimeRange(self) -> tuple[bool, int, int]:
        ...
    def GetExtrinsicMatrix(self) -> tuple[bool, list[float]]:
        ...
    def GetGainRange(self) -> tuple[bool, float, float]:
        ...
    def GetGammaRange(self) -> tuple[bool, float, float]:
        ...
    def GetImage(self) -> Image:
        ...
    def GetIntrinsicParameters(self) -> tuple[bool, list[float], list[float]]:
        ...
    def GetPointMap(self) -> PointMap:
        ...
    def GetProtectiveCoverStatus(self) -> tuple[bool, ProtectiveCoverStatus]:
        ...
    def GetRoiRange(self) -> tuple[bool, ROIRange]:
        ...
    def IsOpen(self) -> bool:
        ...
    def IsPhysicallyConnected(self) -> bool:
        ...
    def IsValid(self) -> bool:
        ...
    def LoadCaptureOptionParameters(self) -> tuple[bool, X1_CaptureOptions]:
        ...
    def LoadSettingFromFile(self, arg0: str) -> bool:
        ...
    def Open(self) -> bool:
        ...
    def OpenProtectiveCover(self) -> bool:
        ...
    def OpenProtectiveCoverAsync(self) -> bool:
        ...
    def ResetProtectiveCover(self) -> bool:
        ...
    def SaveCaptureOptionParameters(self, arg0: X1_CaptureOptions) -> bool:
        ...
    def SaveEncodedImagesData(self, arg0: str) -> bool:
        ...
    def SaveSettingToFile(self, arg0: str) -> bool:
        ...
    def SetBalanceRatio(self, arg0: BalanceSelector, arg1: float) -> bool:
        ...
    def SetBandwidth(self, arg0: float) -> bool:
        ...
    def SetCustomTransformation(self, arg0: X1_CustomTransformOptions) -> bool:
        ...
    def __init__(self) -> None:
        ...
class X2_CaptureOptions:
    bilateral_filter_depth_sigma: float
    bilateral_filter_kernal_size: int
    bilateral_filter_space_sigma: float
    calc_normal: bool
    calc_normal_radius: int
    capture_mode: CaptureMode
    confidence_threshold: float
    correspond2d: bool
    downsample_distance: float
    edge_noise_reduction_threshold: int
    exposure_time_2d: int
    exposure_time_3d: int
    gain_2d: float
    gain_3d: float
    gamma_2d: float
    gamma_3d: float
    hdr_exposure_times: int
    light_contrast_threshold: int
    line_scanner_exposure_time_us: int
    line_scanner_laser_position: int
    line_scanner_max_distance: int
    line_scanner_min_distance: int
    line_scanner_scan_time_ms: int
    noise_removal_distance: float
    noise_removal_point_number: int
    projector_brightness: int
    projector_color: ProjectorColor
    reflection_filter_threshold: int
    roi: ROI
    scan_times: int
    smooth_sigma: float
    smoothness: SmoothnessLevel
    transform_to_camera: CameraID
    use_auto_bilateral_filter: bool
    use_auto_noise_removal: bool
    use_projector_capturing_2d_image: bool
    def GetHDRExposureTimeContent(self, arg0: int) -> int:
        ...
    def GetHDRGainContent(self, arg0: int) -> float:
        ...
    def GetHDRProjectorBrightnessContent(self, arg0: int) -> int:
        ...
    def GetHDRScanTimesContent(self, arg0: int) -> int:
        ...
    def SetHDRExposureTimeContent(self, arg0: int, arg1: int) -> bool:
        ...
    def SetHDRGainContent(self, arg0: int, arg1: float) -> bool:
        ...
    def SetHDRProjectorBrightnessContent(self, arg0: int, arg1: int) -> bool:
        ...
    def SetHDRScanTimesContent(self, arg0: int, arg1: int) -> bool:
        ...
    def __init__(self) -> None:
        ...
class X2_CustomTransformOptions:
    coordinate_select: X2CustomTransformCoordinate
    def SetTransform(self, arg0: numpy.typing.ArrayLike) -> None:
        ...
    def __init__(self) -> None:
        ...
class X2:
    @staticmethod
    def Create(device: Device) -> X2:
        ...
    @staticmethod
    def Destroy(arg0: X2) -> None:
        ...
    def AutoAdjustRoi(self, arg0: ROI) -> ROI:
        ...
    def AutoWhiteBalance(self, arg0: int, arg1: X2_CaptureOptions, arg2: ROI) -> bool:
        ...
    @typing.overload
    def Capture(self, arg0: X2_CaptureOptions) -> bool:
        ...
    @typing.overload
    def Capture(self) -> bool:
        ...
    def Capture2D(self, cid: CameraID, opts: X2_CaptureOptions = ...) -> bool:
        ...
    def CheckRoi(self, arg0: ROI) -> bool:
        ...
    def Close(self) -> None:
        ...
    def CloseProtectiveCover(self) -> bool:
        ...
    def CloseProtectiveCoverAsync(self) -> bool:
        ...
    def GetAutoCaptureSetting(self, opts: X2_CaptureOptions = ..., roi: ROI = ...) -> tuple[bool, X2_CaptureOptions]:
        ...
    def GetAutoHdrCaptureSetting(self, opts: X2_CaptureOptions = ..., roi: ROI = ...) -> tuple[bool, X2_CaptureOptions]:
        ...
    def GetAutoNoiseRemovalSetting(self, arg0: X2_CaptureOptions) -> tuple[bool, X2_CaptureOptions]:
        ...
    def GetCameraResolution(self) -> tuple[bool, Size]:
        ...
    def GetCameraTemperature(self, arg0: CameraID, arg1: CameraTempSelector) -> tuple[bool, float]:
        ...
    def GetConfidenceMap(self) -> ConfidenceMap:
        ...
    def GetCorrespondMap(self) -> CorrespondMap:
        ...
    def GetCustomTransformation(self) -> tuple[bool, X2_CustomTransformOptions]:
        ...
    def GetDepthMap(self) -> DepthMap:
        ...
    def GetExposureTimeRange(self) -> tuple[bool, int, int]:
        ...
    def GetExtrinsicMatrix(self, arg0: CameraID) -> tuple[bool, list[float]]:
        ...
    @typing.overload
    def GetFixedLineScanPointMap(self) -> PointMap:
        ...
    @typing.overload
    def GetFixedLineScanPointMap(self, arg0: PointMap) -> bool:
        ...
    def GetGainRange(self) -> tuple[bool, float, float]:
        ...
    def GetGammaRange(self) -> tuple[bool, float, float]:
        ...
    def GetImage(self, arg0: CameraID) -> Image:
        ...
    def GetIntrinsicParameters(self, arg0: CameraID) -> tuple[bool, list[float], list[float]]:
        ...
    def GetPointMap(self) -> PointMap:
        ...
    def GetProtectiveCoverStatus(self) -> tuple[bool, ProtectiveCoverStatus]:
        ...
    def GetRoiRange(self) -> tuple[bool, ROIRange]:
        ...
    def IsOpen(self) -> bool:
        ...
    def IsPhysicallyConnected(self) -> bool:
        ...
    def IsValid(self) -> bool:
        ...
    def LoadCaptureOptionParameters(self) -> tuple[bool, X2_CaptureOptions]:
        ...
    def LoadSettingFromFile(self, arg0: str) -> bool:
        ...
    def Open(self) -> bool:
        ...
    def OpenProtectiveCover(self) -> bool:
        ...
    def OpenProtectiveCoverAsync(self) -> bool:
        ...
    def ResetProtectiveCover(self) -> bool:
        ...
    def SaveCaptureOptionParameters(self, arg0: X2_CaptureOptions) -> bool:
        ...
    def SaveEncodedImagesData(self, arg0: str) -> bool:
        ...
    def SaveSettingToFile(self, arg0: str) -> bool:
        ...
    def SetBandwidth(self, arg0: float) -> bool:
        ...
    def SetCustomTransformation(self, arg0: X2_CustomTransformOptions) -> bool:
        ...
    @typing.overload
    def StartFixedLineScan(self, arg0: X2_CaptureOptions) -> bool:
        ...
    @typing.overload
    def StartFixedLineScan(self) -> bool:
        ...
    def StopFixedLineScan(self) -> bool:
        ...
    def __init__(self) -> None:
        ...
class Compensator_FixedMarkers:
    def Apply(self, arg0: PointMap) -> tuple[bool, PointMap]:
        ...
    def Initialize(self, arg0: PointMap, arg1: Image, arg2: int) -> int:
        ...
    def Update(self, arg0: PointMap, arg1: Image) -> tuple[bool, float]:
        ...
    def __init__(self) -> None:
        ...
class CodedCircleMarkerType:
    N: int
    r1_to_r0_ratio: float
    r2_to_r0_ratio: float
    def __init__(self) -> None:
        ...
class CodedCircleMarker:
    code: int
    x: float
    y: float
    def __init__(self) -> None:
        ...
@typing.overload
def DetectCodedCircleMarker(arg0: Image, arg1: CodedCircleMarkerType) -> list[CodedCircleMarker]:
    ...
@typing.overload
def DetectCodedCircleMarker(arg0: numpy.typing.ArrayLike, arg1: CodedCircleMarkerType) -> list[CodedCircleMarker]:
    ...
def GetExternalCameraExtrinsicMatrix(arg0: Image, arg1: PointMap, arg2: numpy.typing.ArrayLike, arg3: Image, arg4: PointMap, arg5: numpy.typing.ArrayLike, arg6: Image, arg7: PointMap, arg8: numpy.typing.ArrayLike, arg9: int, arg10: int, arg11: list[float], arg12: list[float]) -> tuple[bool, list[float], float]:
    ...
def GetExternalCameraPointMap(arg0: PointMap, arg1: int, arg2: int, arg3: list[float], arg4: list[float], arg5: list[float]) -> PointMap:
    ...
def GetLastError() -> int:
    ...
def GetLastErrorMessage() -> str:
    ...
def GetTwoCameraTransformByCodedCircleMarker(arg0: PointMap, arg1: Image, arg2: PointMap, arg3: Image, arg4: CodedCircleMarkerType) -> tuple[int, numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.float64]]:
    ...
def GetVersion() -> str:
    ...
def ImageCreate(arg0: ImageTypeEnum, arg1: Size) -> Image:
    ...
def ImageDestroy(img: Image, no_reuse: bool = True) -> None:
    """
    Destroy the image
    """
def ImageTypeGetPixelSize(arg0: ImageTypeEnum) -> int:
    ...
def ImageTypeToString(arg0: ImageTypeEnum) -> str:
    ...
def PointMapCreate(arg0: PointMapTypeEnum, arg1: Size) -> PointMap:
    ...
def PointMapDestroy(arg0: PointMap) -> None:
    ...
def PointMapTypeToString(arg0: PointMapTypeEnum) -> str:
    ...
def SystemFindDevice(serialNumber: str) -> Device:
    """
    Find the device with serial number.
    """
def SystemInit() -> bool:
    """
    Initialize system.
    """
def SystemIsInited() -> bool:
    """
    System Is Inited?
    """
def SystemListDeviceTypeToString(arg0: SystemListDeviceTypeEnum) -> str:
    ...
def SystemListDevices(arg0: SystemListDeviceTypeEnum) -> tuple[int, list[Device]]:
    ...
def SystemShutdown() -> None:
    """
    Shut down the system.
    """
@typing.overload
def TestAccuracy(arg0: Image, arg1: PointMap, arg2: int, arg3: int, arg4: float) -> tuple[int, list[float], list[float], float, float]:
    ...
@typing.overload
def TestAccuracy(arg0: Image, arg1: PointMap, arg2: list[float], arg3: list[float], arg4: int, arg5: int, arg6: float) -> tuple[int, list[float], list[float], float, float]:
    ...
def TransformPointCloud(arg0: numpy.typing.ArrayLike, arg1: numpy.typing.ArrayLike, arg2: PointMap) -> None:
    ...
All: SystemListDeviceTypeEnum
BGR8: ImageTypeEnum
BalanceSelector_Blue: BalanceSelector
BalanceSelector_Green: BalanceSelector
BalanceSelector_None: BalanceSelector
BalanceSelector_Red: BalanceSelector
CameraID_0: CameraID
CameraID_1: CameraID
CameraID_2: CameraID
CameraID_Both: CameraID
CameraID_Left: CameraID
CameraID_NONE: CameraID
CameraID_Right: CameraID
CameraTempSelector_Camera: CameraTempSelector
CameraTempSelector_CoreBoard: CameraTempSelector
CameraTempSelector_FpgaCore: CameraTempSelector
CameraTempSelector_Framegrabberboard: CameraTempSelector
CameraTempSelector_Sensor: CameraTempSelector
CameraTempSelector_SensorBoard: CameraTempSelector
CaptureMode_AntiInterReflection: CaptureMode
CaptureMode_Fast: CaptureMode
CaptureMode_FixedLineScan: CaptureMode
CaptureMode_Normal: CaptureMode
CaptureMode_Robust: CaptureMode
CaptureMode_SwingLineScan: CaptureMode
CaptureMode_Ultra: CaptureMode
CoordinateSelect_CaliBoard: X2CustomTransformCoordinate
CoordinateSelect_Camera: X1CustomTransformCoordinate
CoordinateSelect_CameraLeft: X2CustomTransformCoordinate
CoordinateSelect_CameraRight: X2CustomTransformCoordinate
CoordinateSelect_Disabled: X2CustomTransformCoordinate
GigE: SystemListDeviceTypeEnum
Meter: PointMapUnitEnum
Millimeter: PointMapUnitEnum
Mono8: ImageTypeEnum
NetworkDevice_LeftCamera: NetworkDevice
NetworkDevice_LightMachine: NetworkDevice
NetworkDevice_RightCamera: NetworkDevice
NetworkType_DHCP: NetworkType
NetworkType_STATIC: NetworkType
PointsNormals: PointMapTypeEnum
PointsOnly: PointMapTypeEnum
PortType_GIGE: PortType
PortType_NONE: PortType
PortType_USB: PortType
ProjectorColor_Blue: ProjectorColor
ProjectorColor_Green: ProjectorColor
ProjectorColor_None: ProjectorColor
ProjectorColor_Red: ProjectorColor
ProjectorColor_White: ProjectorColor
RGB8: ImageTypeEnum
SmoothnessLevel_Normal: SmoothnessLevel
SmoothnessLevel_Off: SmoothnessLevel
SmoothnessLevel_Strong: SmoothnessLevel
SmoothnessLevel_Weak: SmoothnessLevel
USB: SystemListDeviceTypeEnum
