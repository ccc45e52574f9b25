"""Behaviour of the sixteen enumeration types and their module exports."""

import operator
import pickle

import pytest

import PyZOX

UINT32_MAX = 4294967295

# (Python name, [(member name, value), ...] in registration order, exported)
ENUMS = [
    ("CameraID", [("CameraID_NONE", 0), ("CameraID_0", 1), ("CameraID_1", 2),
                  ("CameraID_2", 4), ("CameraID_Left", 1), ("CameraID_Right", 2),
                  ("CameraID_Both", 3)], True),
    ("PortType", [("PortType_NONE", 0), ("PortType_USB", 1), ("PortType_GIGE", 2)], True),
    ("CameraTempSelector", [("CameraTempSelector_Camera", 0),
                            ("CameraTempSelector_CoreBoard", 1),
                            ("CameraTempSelector_FpgaCore", 2),
                            ("CameraTempSelector_Framegrabberboard", 3),
                            ("CameraTempSelector_Sensor", 4),
                            ("CameraTempSelector_SensorBoard", 5)], True),
    ("ProjectorColor", [("ProjectorColor_None", 0), ("ProjectorColor_Red", 1),
                        ("ProjectorColor_Green", 2), ("ProjectorColor_Blue", 4),
                        ("ProjectorColor_White", 8)], True),
    ("BalanceSelector", [("BalanceSelector_None", 0), ("BalanceSelector_Red", 1),
                         ("BalanceSelector_Green", 2), ("BalanceSelector_Blue", 3)], True),
    ("NetworkType", [("NetworkType_DHCP", 0), ("NetworkType_STATIC", 1)], True),
    ("NetworkDevice", [("NetworkDevice_LightMachine", 0), ("NetworkDevice_LeftCamera", 1),
                       ("NetworkDevice_RightCamera", 2)], True),
    ("X1CustomTransformCoordinate", [("CoordinateSelect_Disabled", 0),
                                     ("CoordinateSelect_Camera", 1),
                                     ("CoordinateSelect_CaliBoard", 2)], True),
    ("X2CustomTransformCoordinate", [("CoordinateSelect_Disabled", 0),
                                     ("CoordinateSelect_CameraLeft", 1),
                                     ("CoordinateSelect_CameraRight", 2),
                                     ("CoordinateSelect_CaliBoard", 3)], True),
    ("SystemListDeviceTypeEnum", [("USB", 1), ("GigE", 2), ("All", 3)], True),
    ("PointMapUnitEnum", [("Meter", 0), ("Millimeter", 1)], True),
    ("ImageTypeEnum", [("None", 0), ("Mono8", 1), ("RGB8", 2), ("BGR8", 3)], True),
    ("ProtectiveCoverStatus", [("ProtectiveCoverStatus_Unknown", 0),
                               ("ProtectiveCoverStatus_Closed", 1),
                               ("ProtectiveCoverStatus_Closing", 2),
                               ("ProtectiveCoverStatus_Open", 3),
                               ("ProtectiveCoverStatus_Opening", 4)], False),
    ("PointMapTypeEnum", [("None", 0), ("PointsOnly", 1), ("PointsNormals", 2)], True),
    ("SmoothnessLevel", [("SmoothnessLevel_Off", 0), ("SmoothnessLevel_Weak", 1),
                         ("SmoothnessLevel_Normal", 2), ("SmoothnessLevel_Strong", 3)], True),
    ("CaptureMode", [("CaptureMode_Fast", 1), ("CaptureMode_Normal", 2),
                     ("CaptureMode_Ultra", 4), ("CaptureMode_Robust", 8),
                     ("CaptureMode_AntiInterReflection", 16),
                     ("CaptureMode_SwingLineScan", 32),
                     ("CaptureMode_FixedLineScan", 64)], True),
]
ENUM_IDS = [e[0] for e in ENUMS]
MEMBERS = [(enum, name, value) for enum, members, _ in ENUMS for name, value in members]
MEMBER_IDS = [f"{enum}.{name}" for enum, name, _ in MEMBERS]


def canonical_name(enum, value):
    """Name of the first member of `enum` holding `value`, or "???"."""
    members = next(m for e, m, _ in ENUMS if e == enum)
    return next((n for n, v in members if v == value), "???")


def last_exporter():
    """Module attribute name -> enumeration whose export is written last."""
    owner = {}
    for enum, members, exported in ENUMS:
        if exported:
            for name, _ in members:
                owner[name] = enum
    return owner


def enum_type(name):
    return getattr(PyZOX, name)


def member(enum, name):
    return getattr(enum_type(enum), name)


@pytest.mark.parametrize("enum, members, exported", ENUMS, ids=ENUM_IDS)
def test_type_lists_its_members_in_order(enum, members, exported):
    t = enum_type(enum)
    assert t.__module__ == "PyZOX"
    assert t.__qualname__ == enum
    listing = t.__members__
    assert type(listing) is dict
    assert [(k, type(v), v.value) for k, v in listing.items()] == [
        (n, t, v) for n, v in members
    ]
    for n, v in members:
        assert listing[n] is getattr(t, n)
    listing.clear()  # a fresh dict each time: the type is not affected
    assert len(t.__members__) == len(members)


@pytest.mark.parametrize("enum, members, exported", ENUMS, ids=ENUM_IDS)
def test_member_doc_listing(enum, members, exported):
    expected = "Members:" + "".join("\n\n  " + n for n, _ in members)
    assert enum_type(enum).__doc__ == expected


@pytest.mark.parametrize("enum, members, exported", ENUMS, ids=ENUM_IDS)
def test_exported_members_are_module_attributes(enum, members, exported):
    owner = last_exporter()
    for name, _ in members:
        if not exported:
            assert not hasattr(PyZOX, name)
        elif owner[name] == enum:
            assert getattr(PyZOX, name) is member(enum, name)


@pytest.mark.parametrize(
    "attr, enum, value",
    [
        ("CoordinateSelect_Disabled", "X2CustomTransformCoordinate", 0),
        ("CoordinateSelect_CaliBoard", "X2CustomTransformCoordinate", 3),
        ("None", "PointMapTypeEnum", 0),
        ("CoordinateSelect_Camera", "X1CustomTransformCoordinate", 1),
    ],
)
def test_later_export_overwrites_same_name(attr, enum, value):
    got = getattr(PyZOX, attr)
    assert type(got) is enum_type(enum)
    assert got is member(enum, attr)
    assert got.value == value


def test_protective_cover_status_stays_on_its_type():
    assert not hasattr(PyZOX, "ProtectiveCoverStatus_Open")
    assert PyZOX.ProtectiveCoverStatus.ProtectiveCoverStatus_Open.value == 3


def test_camera_id_aliases_take_the_first_name():
    c = PyZOX.CameraID
    assert c.CameraID_Left == c.CameraID_0
    assert c.CameraID_Right == c.CameraID_1
    assert c.CameraID_Both != c.CameraID_2
    assert c.CameraID_Left.name == "CameraID_0"
    assert repr(c.CameraID_Left) == "<CameraID.CameraID_0: 1>"
    assert str(c.CameraID_Left) == "CameraID.CameraID_0"
    assert repr(c.CameraID_Right) == "<CameraID.CameraID_1: 2>"
    assert PyZOX.CameraID_Left is c.CameraID_Left


@pytest.mark.parametrize("enum, name, value", MEMBERS, ids=MEMBER_IDS)
def test_member_name_repr_and_str(enum, name, value):
    m = member(enum, name)
    shown = canonical_name(enum, value)
    assert m.name == shown
    assert repr(m) == f"<{enum}.{shown}: {value}>"
    assert str(m) == f"{enum}.{shown}"


@pytest.mark.parametrize("enum, name, value", MEMBERS, ids=MEMBER_IDS)
def test_member_behaves_like_its_integer(enum, name, value):
    m = member(enum, name)
    assert type(m.value) is int and m.value == value
    assert int(m) == value
    assert operator.index(m) == value
    assert list(range(100))[m] == value
    assert m == value and value == m
    assert not (m != value)
    assert m != value + 1 and not (m == value + 1)
    assert hash(m) == hash(value)
    assert {value: "hit"}[m] == "hit"
    assert m != None  # noqa: E711
    assert not (m == None)  # noqa: E711


@pytest.mark.parametrize(
    "enum, value, shown",
    [
        ("CameraID", 7, "???"),
        ("CameraID", 3, "CameraID_Both"),
        ("CaptureMode", 3, "???"),
        ("CaptureMode", 0, "???"),
        ("SystemListDeviceTypeEnum", 0, "???"),
        ("ProtectiveCoverStatus", 5, "???"),
        ("ImageTypeEnum", 0, "None"),
        ("ProjectorColor", UINT32_MAX, "???"),
    ],
)
def test_instance_from_value_without_member(enum, value, shown):
    obj = enum_type(enum)(value)
    assert obj.name == shown
    assert repr(obj) == f"<{enum}.{shown}: {value}>"
    assert str(obj) == f"{enum}.{shown}"


@pytest.mark.parametrize("value", [0, 1, 2**31, UINT32_MAX])
@pytest.mark.parametrize("enum", ENUM_IDS)
def test_constructor_accepts_the_uint32_range(enum, value):
    t = enum_type(enum)
    obj = t(value)
    assert type(obj) is t
    assert obj.value == value and int(obj) == value
    assert hash(obj) == hash(value)
    assert t(value=value) == obj


@pytest.mark.parametrize("bad", [-1, UINT32_MAX + 1, 1.0, "1", None])
@pytest.mark.parametrize("enum", ENUM_IDS)
def test_constructor_refuses_values_outside_uint32(enum, bad):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        enum_type(enum)(bad)


@pytest.mark.parametrize("enum", ENUM_IDS)
def test_constructor_requires_one_argument(enum):
    t = enum_type(enum)
    with pytest.raises(TypeError):
        t()
    with pytest.raises(TypeError):
        t(1, 2)


def test_constructed_instance_equals_member_but_is_new():
    first = PyZOX.CameraID(1)
    assert first == PyZOX.CameraID.CameraID_0
    assert first is not PyZOX.CameraID.CameraID_0
    assert first is not PyZOX.CameraID(1)


@pytest.mark.parametrize(
    "a, b, equal",
    [
        (("ImageTypeEnum", "Mono8"), ("PointMapTypeEnum", "PointsOnly"), True),
        (("CameraID", "CameraID_Both"), ("ImageTypeEnum", "BGR8"), True),
        (("CameraID", "CameraID_2"), ("CaptureMode", "CaptureMode_Ultra"), True),
        (("ProjectorColor", "ProjectorColor_White"), ("CaptureMode", "CaptureMode_Robust"), True),
        (("ProtectiveCoverStatus", "ProtectiveCoverStatus_Unknown"), ("PointMapTypeEnum", "None"), True),
        (("ImageTypeEnum", "Mono8"), ("ImageTypeEnum", "RGB8"), False),
        (("CameraID", "CameraID_Both"), ("CameraID", "CameraID_2"), False),
        (("SystemListDeviceTypeEnum", "All"), ("BalanceSelector", "BalanceSelector_Red"), False),
    ],
)
def test_equality_across_enumerations_compares_values(a, b, equal):
    x, y = member(*a), member(*b)
    assert (x == y) is equal and (y == x) is equal
    assert (x != y) is (not equal) and (y != x) is (not equal)


@pytest.mark.parametrize(
    "op", [operator.lt, operator.le, operator.gt, operator.ge,
           operator.add, operator.or_, operator.and_]
)
def test_no_ordering_or_arithmetic(op):
    fast = PyZOX.CaptureMode.CaptureMode_Fast
    with pytest.raises(TypeError):
        op(fast, PyZOX.CaptureMode.CaptureMode_Normal)
    with pytest.raises(TypeError):
        op(fast, 2)


@pytest.mark.parametrize("enum, members, exported", ENUMS, ids=ENUM_IDS)
def test_pickle_round_trip(enum, members, exported):
    t = enum_type(enum)
    for obj in [getattr(t, n) for n, _ in members] + [t(UINT32_MAX)]:
        assert obj.__getstate__() == obj.value
        back = pickle.loads(pickle.dumps(obj))
        assert type(back) is t
        assert back == obj and back.value == obj.value and back.name == obj.name


@pytest.mark.parametrize("state", [-1, UINT32_MAX + 1, 1.0])
def test_setstate_refuses_values_outside_uint32(state):
    t = PyZOX.CaptureMode
    obj = t.__new__(t)
    with pytest.raises(TypeError):
        obj.__setstate__(state)
    obj = t.__new__(t)
    obj.__setstate__(UINT32_MAX)
    assert obj.value == UINT32_MAX


def test_module_attributes_follow_registration_order():
    # The version and error functions and the value records come first, then each enumeration
    # with its exported members right after it. A name written again by a later export keeps
    # its first place, bound to the later member. Classes and functions registered between the
    # enumerations are left out here; the module frame's tests place them.
    seq = ["GetVersion", "GetLastError", "GetLastErrorMessage", "Size", "ROI", "ROIRange"]
    for enum, members, exported in ENUMS:
        seq.append(enum)
        if exported:
            seq.extend(n for n, _ in members)
    expected = list(dict.fromkeys(seq))
    own = [n for n in vars(PyZOX) if n in set(expected)]
    assert own == expected
