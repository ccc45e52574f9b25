"""The virtual device set."""

from __future__ import annotations

import os
from typing import Any

from . import _native, _scenes

__all__: list[str] = ["devices", "set_devices"]


def devices() -> list[dict[str, Any]]:
    """The virtual devices, in the order SystemListDevices lists them, one dict per device.

    A dict has one key per ``ZOX::DeviceInfo`` field (texts as bytes, enumerations and bit sets
    as int, ``reserved`` as 128 bytes) and one per simulator property: ``image_size``
    (``{"width", "height"}``), ``network`` (``light_machine``, ``left_camera`` and
    ``right_camera``, each ``{"type", "ip_address", "subnet_mask", "gateway", "mtu"}``; used by
    GigE devices only), ``cover`` (a ProtectiveCoverStatus value: the state the protective cover
    is in when the device set is made) and ``cover_travel_ms`` (how long the cover takes to open
    or close fully, 0 to 60000; 0 moves it at once). The dicts are copies: changing them changes
    nothing until they are given to set_devices().

    How the cameras see: ``color_camera`` (BGR8 images, else Mono8), ``scene`` (``{"kind",
    "seed"}``: kind b"tabletop", b"plane" or b"empty"; the seed turns the tabletop and seeds the
    noise), ``disparity_noise_px`` (the pattern decoder's one-sigma noise, 0 to 1; 0 gives an
    ideal decoder: noise-free, exact points, without clipping bias or calibration error),
    ``emulate_acquisition_time`` (captures take as long as a real device's, per mode, the host's
    rendering included; see zoxsim.capture_time), ``ambient_light`` (0 to 10 times the
    projector's irradiance; 0 a dark room), ``full_well_e`` and ``read_noise_e`` (the pixels'
    electrons at full scale without gain and their read noise), ``trueness_error_mm``,
    ``trueness_seed``, ``thermal_drift_mm`` and ``warm_up_s`` (how far the true calibration
    differs from the reported one, and drifts while the device warms with that time constant;
    0 mm turns either off), ``inter_reflection`` (one bounce of the projector's light between
    surfaces), ``decoding_outliers`` (wrong fringe orders at low contrast),
    ``projector_defocus_px`` (the projector's blur away from its focus; 0 always sharp) and
    ``calibration`` (``left`` and ``right``, each
    ``{"camera_matrix": 9 floats, "distortion": 5 floats}``, and the 4 x 4 row-major motions
    ``left_to_right`` and ``left_to_projector`` in metres; all-zero values are derived from the
    image size and working range, which is what the default devices use).

    A scene of the user's own objects: ``scene`` given as a dict ``{"objects": [...]}`` or the
    path of a JSON file holding one (see zoxsim.load_scene); devices() shows it as it was given.
    zoxsim.scene() gives its ground truth.

    Printed targets in front of the device: ``targets`` (``{"markers", "board"}``: a card of
    coded circle markers and a calibration board of circles, each with a ``pose`` of the card's
    centre in the left camera's frame; the ZOX Duo C Pro has both on its table by default, the
    other devices none). zoxsim.targets() gives their ground truth.

    A device that replays a recording also has ``recording`` (its manifest's path, or its tar's;
    bytes) and ``loop``.
    """
    return [_scenes.shown_scene(device) for device in _native.devices()]


def set_devices(devices: list[dict[str, Any]] | tuple[dict[str, Any], ...]) -> None:
    """Replaces the virtual devices; every Device handle handed out so far goes stale.

    Each dict names only the keys it sets (as devices() shows them; texts may be str or
    bytes); the others come from a default device (the USB unit that opens as X1 and X2), and
    a missing ``sn`` becomes ``SIM0001``, ``SIM0002``, ... by position. Texts must leave room
    for their NUL (at most 31 bytes), ``sn`` must be non-empty and unique, ``type`` USB (1) or
    GigE (2), and network settings must pass the checks of SetNetworkConfig. A given camera
    matrix must read [fx skew cx; 0 fy cy; 0 0 1] with fx, fy > 0 and a given motion must be a
    rotation and a translation; a calibration that gives no usable rig is refused when a camera
    is created on the device (X1.Create / X2.Create fail with error 7). Raises ValueError
    naming the device, the key and the problem, and then changes nothing. zoxsim.reset()
    restores the default devices.

    A device that replays a recording of zox's recorder: ``{"recording": path, "loop": False}``
    (a folder, its manifest.json or an uncompressed tar of the folder, read in place). It lists
    with the recorded DeviceInfo, image size and colour; keys given beside the recording change
    what it gives (``"sn"``, say). A recording that cannot be read raises ValueError naming the
    file (or the archive and its member), and leaves the file error (6) as the SDK's last error.
    """
    if not isinstance(devices, (list, tuple)):
        raise ValueError(f"zoxsim.set_devices: expected a list of dicts, not {type(devices).__name__}")
    try:
        _scenes.set_devices([_with_recording_path(device) for device in devices])
    except ValueError as error:
        raise ValueError(f"zoxsim.set_devices: {error}") from None


def _with_recording_path(device: Any) -> Any:
    """A recording's path as the file system's bytes, whatever kind of path it was given as."""
    if isinstance(device, dict) and isinstance(device.get("recording"), (str, os.PathLike)):
        return {**device, "recording": os.fsencode(device["recording"])}
    return device
