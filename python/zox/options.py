"""Capture options as frozen dataclasses made from PyZOX's own records.

Each field's name, Python type and default are read from a fresh `PyZOX.X1_CaptureOptions` /
`PyZOX.X2_CaptureOptions` when this module is imported, so they are the SDK's defaults as the
loaded library has them. Fields both records share are declared once, in `CaptureOptions`; the
accepted ranges are one table, `RANGES`, keyed by field name. Values are checked when an options
object is made (also by `replace` and `from_dict`), so a wrong value fails with the field's name
and range before any SDK call.

The dictionaries of `to_dict` / `from_dict` (and their JSON and YAML texts) are the
`capture_options` object of the SDK's setting files: the SDK's field names, enumerations as their
numbers, `roi` as `{"x", "y", "width", "height"}` and the HDR tables as lists of three.
"""

from __future__ import annotations

import dataclasses
import importlib
import json
import numbers
import operator
import types
from collections.abc import Mapping, Sequence
from dataclasses import dataclass, field
from typing import Any, ClassVar, Self

import numpy

import PyZOX

from .errors import OptionError

__all__ = ["Roi", "Range", "RANGES", "CaptureOptions", "X1Options", "X2Options"]


@dataclass(frozen=True)
class Roi:
    """A region of interest in pixels; all zero means the whole image."""

    x: int = 0
    y: int = 0
    width: int = 0
    height: int = 0

    def to_sdk(self) -> PyZOX.ROI:
        return PyZOX.ROI(self.x, self.y, self.width, self.height)

    @classmethod
    def from_sdk(cls, roi: PyZOX.ROI) -> Roi:
        return cls(roi.x, roi.y, roi.width, roi.height)


@dataclass(frozen=True)
class Range:
    """The values a field accepts, both ends included."""

    low: float
    high: float
    unit: str = ""

    def __contains__(self, value: object) -> bool:
        return isinstance(value, (int, float)) and self.low <= value <= self.high

    def __str__(self) -> str:
        return f"{self.low:g} to {self.high:g}{' ' + self.unit if self.unit else ''}"


_INT32 = Range(-2**31, 2**31 - 1)
# What the SDK accepts, by field name, for both records. Distances a user types are millimetres.
RANGES: Mapping[str, Range] = types.MappingProxyType({
    "exposure_time_2d": Range(3, 100, "ms"), "exposure_time_3d": Range(3, 100, "ms"),
    "gain_2d": Range(0.0, 20.0, "dB"), "gain_3d": Range(0.0, 20.0, "dB"),
    "gamma_2d": Range(0.1, 4.0), "gamma_3d": Range(0.1, 4.0),
    "projector_brightness": Range(1, 240), "scan_times": Range(1, 16), "hdr_exposure_times": Range(0, 3),
    "hdr_exposure_time_content": Range(3, 100, "ms"), "hdr_gain_content": Range(0.0, 20.0, "dB"),
    "hdr_projector_brightness_content": Range(1, 240), "hdr_scan_times_content": Range(1, 8),
    "light_contrast_threshold": Range(0, 255), "confidence_threshold": Range(0.0, 1.0),
    "truncate_z_min": Range(-1e6, 1e6, "mm"), "truncate_z_max": Range(-1e6, 1e6, "mm"),
    "edge_noise_reduction_threshold": Range(0, 16, "px"), "smooth_sigma": Range(0.05, 50.0, "px"),
    "bilateral_filter_kernal_size": Range(0, 31, "px"), "bilateral_filter_depth_sigma": Range(0.0, 1000.0, "mm"),
    "bilateral_filter_space_sigma": Range(0.0, 100.0, "px"), "noise_removal_distance": Range(0.0, 1000.0, "mm"),
    "noise_removal_point_number": Range(0, 1000), "calc_normal_radius": Range(1, 64, "px"),
    "downsample_distance": Range(0.0, 1000.0, "mm"),
    "filter_range": _INT32, "phase_filter_range": _INT32, "reflection_filter_threshold": _INT32,
    "line_scanner_scan_time_ms": Range(1, 60000, "ms"), "line_scanner_exposure_time_us": Range(1, 100000, "us"),
    "line_scanner_min_distance": Range(0, 2**31 - 1, "mm"), "line_scanner_max_distance": Range(0, 2**31 - 1, "mm"),
    "line_scanner_laser_position": Range(0, 65535),
})
# The X1 record's HDR scan counts take 2 to 4 through their setter; 1 is the record's default.
_X1_RANGES = {"hdr_scan_times_content": Range(1, 4)}

# The HDR tables have no property: each is read and written entry by entry.
_HDR_TABLES = {
    "hdr_exposure_time_content": ("GetHDRExposureTimeContent", "SetHDRExposureTimeContent"),
    "hdr_gain_content": ("GetHDRGainContent", "SetHDRGainContent"),
    "hdr_scan_times_content": ("GetHDRScanTimesContent", "SetHDRScanTimesContent"),
    "hdr_projector_brightness_content": ("GetHDRProjectorBrightnessContent", "SetHDRProjectorBrightnessContent"),
}
_HDR_ENTRIES = 3


def _read(record: Any, name: str) -> Any:
    """A record's field as a plain value that does not refer into the record."""
    if name in _HDR_TABLES:
        getter = getattr(record, _HDR_TABLES[name][0])
        return tuple(getter(i) for i in range(_HDR_ENTRIES))
    value = getattr(record, name)
    if isinstance(value, PyZOX.ROI):
        return Roi.from_sdk(value)
    if isinstance(value, (bool, int, float)):
        return value
    return type(value)(int(value))


def _write(record: Any, name: str, value: Any) -> None:
    if name in _HDR_TABLES:
        getter, setter = (getattr(record, method) for method in _HDR_TABLES[name])
        for i, entry in enumerate(value):
            if getter(i) != entry and not setter(i, entry):
                raise OptionError(type(record).__name__, name, f"[{i}] = {entry!r} is refused by the record")
    elif isinstance(value, Roi):
        record.roi = value.to_sdk()
    else:
        setattr(record, name, value)


def _single_precision(record_type: type, name: str) -> bool:
    """Whether the record keeps the field in single precision (0.1 does not read back as 0.1)."""
    probe = record_type()
    if name in _HDR_TABLES:
        getter, setter = (getattr(probe, method) for method in _HDR_TABLES[name])
        setter(0, 0.1)
        return bool(getter(0) != 0.1)
    setattr(probe, name, 0.1)
    return bool(getattr(probe, name) != 0.1)


_X1_RECORD = PyZOX.X1_CaptureOptions()
_X2_RECORD = PyZOX.X2_CaptureOptions()


def _x1(name: str) -> Any:
    return field(default=_read(_X1_RECORD, name))


def _x2(name: str) -> Any:
    return field(default=_read(_X2_RECORD, name))


# Fields of both records: the defaults are the same in both (the tests hold the X2 record to it).
_shared = _x1


@dataclass(frozen=True, kw_only=True)
class CaptureOptions:
    """The options both camera kinds share; use `X1Options` or `X2Options`."""

    record_type: ClassVar[type[Any]]
    camera: ClassVar[str]
    """"X1" or "X2": the camera kind, as setting files name it."""
    ranges: ClassVar[Mapping[str, Range]] = RANGES

    calc_normal: bool = _shared("calc_normal")
    calc_normal_radius: int = _shared("calc_normal_radius")
    light_contrast_threshold: int = _shared("light_contrast_threshold")
    use_auto_noise_removal: bool = _shared("use_auto_noise_removal")
    noise_removal_distance: float = _shared("noise_removal_distance")
    noise_removal_point_number: int = _shared("noise_removal_point_number")
    exposure_time_2d: int = _shared("exposure_time_2d")
    exposure_time_3d: int = _shared("exposure_time_3d")
    projector_brightness: int = _shared("projector_brightness")
    gain_2d: float = _shared("gain_2d")
    gain_3d: float = _shared("gain_3d")
    hdr_exposure_times: int = _shared("hdr_exposure_times")
    hdr_exposure_time_content: tuple[int, int, int] = _shared("hdr_exposure_time_content")
    hdr_gain_content: tuple[float, float, float] = _shared("hdr_gain_content")
    hdr_scan_times_content: tuple[int, int, int] = _shared("hdr_scan_times_content")
    hdr_projector_brightness_content: tuple[int, int, int] = _shared("hdr_projector_brightness_content")
    gamma_2d: float = _shared("gamma_2d")
    gamma_3d: float = _shared("gamma_3d")
    use_projector_capturing_2d_image: bool = _shared("use_projector_capturing_2d_image")
    smoothness: PyZOX.SmoothnessLevel = _shared("smoothness")
    downsample_distance: float = _shared("downsample_distance")
    capture_mode: PyZOX.CaptureMode = _shared("capture_mode")
    confidence_threshold: float = _shared("confidence_threshold")
    roi: Roi = _shared("roi")
    bilateral_filter_kernal_size: int = _shared("bilateral_filter_kernal_size")
    bilateral_filter_depth_sigma: float = _shared("bilateral_filter_depth_sigma")
    bilateral_filter_space_sigma: float = _shared("bilateral_filter_space_sigma")
    scan_times: int = _shared("scan_times")
    use_auto_bilateral_filter: bool = _shared("use_auto_bilateral_filter")
    reflection_filter_threshold: int = _shared("reflection_filter_threshold")
    smooth_sigma: float = _shared("smooth_sigma")

    def __post_init__(self) -> None:
        if type(self) is CaptureOptions:
            raise TypeError("CaptureOptions holds the shared fields: make X1Options or X2Options")
        for item in dataclasses.fields(self):
            value = _Field.of(type(self), item).normalise(getattr(self, item.name))
            object.__setattr__(self, item.name, value)
        self._check_together()

    def _check_together(self) -> None:
        """Checks between fields; none in common."""

    def replace(self, **changes: Any) -> Self:
        """A copy with some fields changed (checked like a new object)."""
        return dataclasses.replace(self, **changes)

    # Conversions -------------------------------------------------------------------------------

    def to_record(self) -> Any:
        """A new PyZOX record holding these options."""
        record = self.record_type()
        for item in dataclasses.fields(self):
            _write(record, item.name, getattr(self, item.name))
        return record

    @classmethod
    def from_record(cls, record: Any) -> Self:
        if not isinstance(record, cls.record_type):
            raise TypeError(f"{cls.__name__}.from_record needs a PyZOX.{cls.record_type.__name__}, "
                            f"got {type(record).__name__}")
        return cls(**{item.name: _read(record, item.name) for item in dataclasses.fields(cls)})

    def to_dict(self) -> dict[str, Any]:
        """The options as the `capture_options` object of a setting file holds them."""
        return {item.name: _Field.of(type(self), item).plain(getattr(self, item.name))
                for item in dataclasses.fields(self)}

    @classmethod
    def from_dict(cls, values: Mapping[str, Any]) -> Self:
        """Options from such a dictionary; fields it does not name keep their defaults."""
        known = {item.name for item in dataclasses.fields(cls)}
        for name in values:
            if name not in known:
                raise OptionError(cls.__name__, str(name), "is not an option of this camera kind")
        return cls(**values)

    @classmethod
    def from_settings(cls, settings: Mapping[str, Any]) -> Self:
        """The capture options of a whole setting file (as `json.load` reads it)."""
        camera = settings.get("camera")
        if camera != cls.camera:
            raise ValueError(f"a setting file of camera {camera!r} holds no {cls.__name__}")
        return cls.from_dict(settings["settings"]["capture_options"])

    def to_json(self, **dump_options: Any) -> str:
        return json.dumps(self.to_dict(), **dump_options)

    @classmethod
    def from_json(cls, text: str | bytes) -> Self:
        return cls.from_dict(json.loads(text))

    def to_yaml(self) -> str:
        """YAML of the same dictionary; needs PyYAML (``pip install PyZOX[yaml]``)."""
        return str(_yaml().safe_dump(self.to_dict(), sort_keys=False))

    @classmethod
    def from_yaml(cls, text: str | bytes) -> Self:
        return cls.from_dict(_yaml().safe_load(text))

    @classmethod
    def range_of(cls, name: str) -> Range | None:
        """The accepted values of a numeric field (or of each entry of an HDR table)."""
        return cls.ranges.get(name)


@dataclass(frozen=True, kw_only=True)
class X1Options(CaptureOptions):
    """Options of an X1 capture (one camera with the projector)."""

    record_type: ClassVar[type[Any]] = PyZOX.X1_CaptureOptions
    camera: ClassVar[str] = "X1"
    ranges: ClassVar[Mapping[str, Range]] = types.MappingProxyType({**RANGES, **_X1_RANGES})

    transform_to_camera: bool = _x1("transform_to_camera")
    filter_range: int = _x1("filter_range")
    phase_filter_range: int = _x1("phase_filter_range")
    truncate_z_min: float = _x1("truncate_z_min")
    truncate_z_max: float = _x1("truncate_z_max")

    def _check_together(self) -> None:
        if self.truncate_z_min > self.truncate_z_max:
            raise OptionError(type(self).__name__, "truncate_z_min",
                              f"must not exceed truncate_z_max (got {self.truncate_z_min} > {self.truncate_z_max})")


@dataclass(frozen=True, kw_only=True)
class X2Options(CaptureOptions):
    """Options of an X2 capture (both cameras with the projector) and of its fixed line scan."""

    record_type: ClassVar[type[Any]] = PyZOX.X2_CaptureOptions
    camera: ClassVar[str] = "X2"

    transform_to_camera: PyZOX.CameraID = _x2("transform_to_camera")
    edge_noise_reduction_threshold: int = _x2("edge_noise_reduction_threshold")
    projector_color: PyZOX.ProjectorColor = _x2("projector_color")
    correspond2d: bool = _x2("correspond2d")
    line_scanner_scan_time_ms: int = _x2("line_scanner_scan_time_ms")
    line_scanner_exposure_time_us: int = _x2("line_scanner_exposure_time_us")
    line_scanner_min_distance: int = _x2("line_scanner_min_distance")
    line_scanner_max_distance: int = _x2("line_scanner_max_distance")
    line_scanner_laser_position: int = _x2("line_scanner_laser_position")


@dataclass(frozen=True)
class _Field:
    """How one field's values are checked and converted, learnt from its default."""

    owner: str
    name: str
    default: Any
    range: Range | None
    single: bool

    _cache: ClassVar[dict[tuple[type, str], _Field]] = {}

    @classmethod
    def of(cls, options: type[CaptureOptions], item: dataclasses.Field[Any]) -> _Field:
        key = (options, item.name)
        if key not in cls._cache:
            single = isinstance(_first(item.default), float) and _single_precision(options.record_type, item.name)
            cls._cache[key] = cls(options.__name__, item.name, item.default, options.range_of(item.name), single)
        return cls._cache[key]

    def fail(self, problem: str, index: str = "") -> OptionError:
        return OptionError(self.owner, self.name, problem, index)

    def normalise(self, value: Any) -> Any:
        default = self.default
        if isinstance(default, tuple):
            if isinstance(value, (str, bytes)) or not isinstance(value, Sequence) or len(value) != len(default):
                raise self.fail(f"must be {len(default)} values (got {value!r})")
            return tuple(self.scalar(entry, default[0], f"[{i}]") for i, entry in enumerate(value))
        return self.scalar(value, default)

    def scalar(self, value: Any, default: Any, index: str = "") -> Any:
        if isinstance(default, bool):
            if not isinstance(value, (bool, numpy.bool_)):
                raise self.fail(f"must be True or False (got {value!r})", index)
            return bool(value)
        if isinstance(default, Roi):
            return self.roi(value)
        if isinstance(default, int):
            if isinstance(value, (bool, numpy.bool_)):
                raise self.fail(f"must be an integer (got {value!r})", index)
            try:
                number: float = operator.index(value)
            except TypeError:
                raise self.fail(f"must be an integer (got {value!r})", index) from None
        elif isinstance(default, float):
            if isinstance(value, (bool, numpy.bool_)) or not isinstance(value, numbers.Real):
                raise self.fail(f"must be a number (got {value!r})", index)
            number = float(value)
        else:
            return self.member(value, type(default))
        if self.range is not None and number not in self.range:
            raise self.fail(f"must be {self.range} (got {value!r})", index)
        return float(numpy.float32(number)) if self.single else number

    def member(self, value: Any, enumeration: Any) -> Any:
        members: dict[str, Any] = enumeration.__members__
        if isinstance(value, enumeration):
            if int(value) in {int(m) for m in members.values()}:
                return value
        elif isinstance(value, str) and value in members:
            return members[value]
        elif isinstance(value, (int, numpy.integer)) and not isinstance(value, bool):
            for member in members.values():
                if int(member) == value:
                    return member
        names = ", ".join(f"{name} ({int(member)})" for name, member in members.items())
        raise self.fail(f"must be one of {enumeration.__name__} {names} (got {value!r})")

    def roi(self, value: Any) -> Roi:
        if isinstance(value, PyZOX.ROI):
            value = Roi.from_sdk(value)
        elif isinstance(value, Mapping):
            unknown = set(value) - {"x", "y", "width", "height"}
            if unknown:
                raise self.fail(f"has no part {', '.join(sorted(map(str, unknown)))}")
            value = Roi(**value)
        elif isinstance(value, Sequence) and not isinstance(value, (str, bytes)) and len(value) == 4:
            value = Roi(*value)
        if not isinstance(value, Roi):
            raise self.fail(f"must be a zox.Roi, a dict of x, y, width and height, or 4 integers (got {value!r})")
        for part in ("x", "y", "width", "height"):
            number = getattr(value, part)
            if isinstance(number, bool) or not isinstance(number, (int, numpy.integer)) or not 0 <= number < 2**31:
                raise self.fail(f"must be an integer from 0 to 2147483647 (got {number!r})", f".{part}")
        return Roi(*(int(getattr(value, part)) for part in ("x", "y", "width", "height")))

    def plain(self, value: Any) -> Any:
        """The value as JSON holds it."""
        if isinstance(value, tuple):
            return list(value)
        if isinstance(value, Roi):
            return dataclasses.asdict(value)
        if isinstance(value, (bool, int, float)):
            return value
        return int(value)


def _first(default: Any) -> Any:
    return default[0] if isinstance(default, tuple) else default


def _yaml() -> Any:
    try:
        return importlib.import_module("yaml")
    except ImportError:
        raise ImportError("zox's YAML needs PyYAML: pip install pyyaml (or PyZOX[yaml])") from None
