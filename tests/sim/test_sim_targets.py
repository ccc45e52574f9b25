"""The printed targets of the virtual devices: the `targets` device property (a marker card and a
circle board placed relative to the left camera) and zoxsim.targets(), their ground truth."""

import math

import numpy as np
import pytest
import zoxsim

NOTHING_PLACED = {
    "markers": {
        "count": 0, "r0_mm": 5.0, "N": 12, "r1_to_r0_ratio": 2.0, "r2_to_r0_ratio": 3.0, "spacing_mm": 40.0,
        "pose": {"rotation": [0.0, 0.0, 0.0], "translation": [0.0, 0.0, 0.0]},
    },
    "board": {
        "rows": 0, "cols": 0, "spacing_mm": 30.0, "radius_mm": 7.5,
        "pose": {"rotation": [0.0, 0.0, 0.0], "translation": [0.0, 0.0, 0.0]},
    },
}
IN_FRONT = {"rotation": [0.0, 0.0, 0.0], "translation": [0.0, 0.0, 0.6]}


def test_only_the_colour_device_has_targets_until_they_are_placed():
    devices = zoxsim.devices()
    assert [d["targets"] == NOTHING_PLACED for d in devices] == [True, False, True]
    assert zoxsim.targets("ZXD2M2304001") == {"markers": [], "board": []}
    truth = zoxsim.targets("ZXD2C2401002")
    assert [code for code, _ in truth["markers"]] == zoxsim.marker_codes(9) and len(truth["board"]) == 20


def test_placed_targets_round_trip_and_their_truth_follows_the_pose():
    turned = {"rotation": [0.0, math.pi / 2, 0.0], "translation": [0.01, -0.02, 0.7]}
    targets = {
        "markers": {"count": 5, "r0_mm": 4.0, "N": 8, "r1_to_r0_ratio": 1.8, "r2_to_r0_ratio": 2.6,
                    "spacing_mm": 30.0, "pose": IN_FRONT},
        "board": {"rows": 2, "cols": 3, "spacing_mm": 20.0, "radius_mm": 5.0, "pose": turned},
    }
    zoxsim.set_devices([{"sn": "CARDS", "targets": targets}])
    assert zoxsim.devices()[0]["targets"] == targets
    truth = zoxsim.targets(b"CARDS")
    # Three to a row, centred on the card; the codes of 8-sector markers in ascending order.
    assert [code for code, _ in truth["markers"]] == [1, 3, 5, 7, 9] == zoxsim.marker_codes(5, 8)
    np.testing.assert_allclose([c for _, c in truth["markers"]],
                               [[-0.03, -0.015, 0.6], [0, -0.015, 0.6], [0.03, -0.015, 0.6], [-0.03, 0.015, 0.6],
                                [0, 0.015, 0.6]], atol=1e-12)
    # Turned a quarter about the camera's y axis, the board's x runs along the camera's -z.
    np.testing.assert_allclose(truth["board"][0], [0.01, -0.02 - 0.01, 0.7 + 0.02], atol=1e-12)
    np.testing.assert_allclose(truth["board"][5], [0.01, -0.02 + 0.01, 0.7 - 0.02], atol=1e-12)


def test_marker_codes_are_their_own_smallest_rotation_and_run_out_for_few_sectors():
    codes = zoxsim.marker_codes(40, 12)
    rotations = lambda c: [((c >> k) | (c << (12 - k))) & 0xFFF for k in range(12)]
    assert codes == sorted(codes) and len(set(codes)) == 40
    assert all(min(rotations(c)) == c != 0 for c in codes)
    assert zoxsim.marker_codes(10, 3) == [1, 3, 7]


@pytest.mark.parametrize(
    "targets, says",
    [
        ({"markers": {"count": -1}}, "field 'markers': field 'count': expected 0 (no card) to 1000, got -1"),
        ({"markers": {"count": 6, "N": 4, "pose": IN_FRONT}}, "field 'count': markers of 4 sectors have only 5"),
        ({"markers": {"N": 2}}, "field 'N': expected 3 to 31 sectors, got 2"),
        ({"markers": {"r0_mm": 0.0}}, "field 'r0_mm'"),
        ({"markers": {"r1_to_r0_ratio": 3.5}}, "expected 1 < r1/r0 < r2/r0 <= 20, got 3.5 and 3"),
        ({"markers": {"spacing_mm": 30.0}}, "field 'spacing_mm': neighbouring markers would overlap"),
        ({"markers": {"count": 3}}, "field 'pose': field 'translation': the card's centre must lie in front"),
        ({"markers": {"pose": {"rotation": [0.0, math.inf, 0.0]}}}, "field 'pose': rotation and translation must be finite"),
        ({"board": {"rows": 1, "cols": 4}}, "fields 'rows' and 'cols': expected both 0 (no board) or both 2 to 100"),
        ({"board": {"rows": 3}}, "got 3 and 0"),
        ({"board": {"radius_mm": -1.0}}, "field 'radius_mm'"),
        ({"board": {"spacing_mm": 15.0}}, "field 'board': field 'spacing_mm': neighbouring circles would touch"),
        ({"board": {"rows": 2, "cols": 2, "pose": {"translation": [0.0, 0.0, -0.5]}}}, "got z = -0.5"),
        ({"markers": {"size": 3}}, "unknown field 'size'"),
    ],
)
def test_bad_targets_are_refused_naming_the_key_and_change_nothing(targets, says):
    before = zoxsim.devices()
    with pytest.raises(ValueError, match="device 0: field 'targets': ") as error:
        zoxsim.set_devices([{"targets": targets}])
    assert says in str(error.value)
    assert zoxsim.devices() == before


def test_the_truth_of_an_unknown_device_is_refused():
    with pytest.raises(ValueError, match="no virtual device has the serial number 'NOPE'"):
        zoxsim.targets("NOPE")
