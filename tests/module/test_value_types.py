"""Behaviour of the small record classes Size, ROI and ROIRange."""

import pytest

import PyZOX

INT32_MAX = 2147483647
INT32_MIN = -2147483648

# Python properties of each class, in field order.  For Size, `cols` and
# `rows` are second names for `width` and `height`.
FIELDS = {
    "Size": ("width", "height"),
    "ROI": ("x", "y", "width", "height"),
    "ROIRange": (
        "x_step", "y_step", "width_step", "height_step",
        "width_min", "height_min", "width_max", "height_max",
    ),
}
PROPERTIES = {
    "Size": ("width", "height", "cols", "rows"),
    "ROI": FIELDS["ROI"],
    "ROIRange": FIELDS["ROIRange"],
}
CLASS_PROPERTY_PAIRS = [
    (cls, prop) for cls, props in PROPERTIES.items() for prop in props
]


def read_all(obj, names):
    return tuple(getattr(obj, n) for n in names)


@pytest.mark.parametrize("cls_name", list(PROPERTIES))
def test_argument_free_constructor_zeroes_every_field(cls_name):
    obj = getattr(PyZOX, cls_name)()
    assert read_all(obj, PROPERTIES[cls_name]) == (0,) * len(PROPERTIES[cls_name])
    assert all(type(v) is int for v in read_all(obj, PROPERTIES[cls_name]))


@pytest.mark.parametrize(
    "cls_name, args",
    [
        ("Size", (640, 480)),
        ("Size", (-3, -4)),
        ("Size", (INT32_MAX, INT32_MIN)),
        ("ROI", (1, 2, 3, 4)),
        ("ROI", (-1, -2, -3, -4)),
        ("ROI", (INT32_MIN, INT32_MAX, 0, -7)),
    ],
)
def test_memberwise_constructor_stores_arguments_in_field_order(cls_name, args):
    obj = getattr(PyZOX, cls_name)(*args)
    assert read_all(obj, FIELDS[cls_name]) == args


def test_size_cols_and_rows_are_width_and_height():
    s = PyZOX.Size(640, 480)
    assert (s.cols, s.rows) == (640, 480)
    s.cols = 5
    assert (s.width, s.height) == (5, 480)
    s.height = 7
    assert (s.cols, s.rows) == (5, 7)
    s.rows = -9
    s.width = 11
    assert (s.width, s.height, s.cols, s.rows) == (11, -9, 11, -9)


@pytest.mark.parametrize("cls_name", list(FIELDS))
def test_each_setter_writes_only_its_own_field(cls_name):
    # Distinct values per field expose a property bound to the wrong field.
    obj = getattr(PyZOX, cls_name)()
    names = FIELDS[cls_name]
    for i, name in enumerate(names):
        setattr(obj, name, (i + 1) * 1000003 * (-1) ** i)
    assert read_all(obj, names) == tuple(
        (i + 1) * 1000003 * (-1) ** i for i in range(len(names))
    )


@pytest.mark.parametrize(
    "cls_name, args, kwargs",
    [
        ("Size", (1,), {}),
        ("Size", (1, 2, 3), {}),
        ("Size", (1.5, 2), {}),
        ("Size", (1, 2.0), {}),
        ("Size", ("1", "2"), {}),
        ("Size", (None, 2), {}),
        ("Size", (INT32_MAX + 1, 0), {}),
        ("Size", (0, INT32_MIN - 1), {}),
        ("Size", (), {"width": 1, "height": 2}),
        ("Size", (), {"arg0": 1, "arg1": 2}),
        ("Size", (1,), {"height": 2}),
        ("ROI", (1, 2, 3), {}),
        ("ROI", (1, 2, 3, 4, 5), {}),
        ("ROI", (1, 2, 3, 4.0), {}),
        ("ROI", (0, 0, 0, INT32_MAX + 1), {}),
        ("ROI", (INT32_MIN - 1, 0, 0, 0), {}),
        ("ROI", (), {"x": 1, "y": 2, "width": 3, "height": 4}),
        ("ROIRange", (1,), {}),
        ("ROIRange", (0,) * 8, {}),
        ("ROIRange", (), {"x_step": 1}),
    ],
)
def test_constructor_refuses_unmatched_arguments(cls_name, args, kwargs):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        getattr(PyZOX, cls_name)(*args, **kwargs)


@pytest.mark.parametrize("cls_name, prop", CLASS_PROPERTY_PAIRS)
def test_setter_accepts_the_whole_int32_range(cls_name, prop):
    obj = getattr(PyZOX, cls_name)()
    for value in (INT32_MAX, INT32_MIN, -5, 0):
        setattr(obj, prop, value)
        assert getattr(obj, prop) == value


@pytest.mark.parametrize("bad", [INT32_MAX + 1, INT32_MIN - 1, 2**64, 1.0, "1", None])
@pytest.mark.parametrize("cls_name, prop", CLASS_PROPERTY_PAIRS)
def test_refused_set_raises_type_error_and_keeps_the_field(cls_name, prop, bad):
    obj = getattr(PyZOX, cls_name)()
    setattr(obj, prop, 1234)
    with pytest.raises(TypeError):
        setattr(obj, prop, bad)
    assert getattr(obj, prop) == 1234


@pytest.mark.parametrize("cls_name, prop", CLASS_PROPERTY_PAIRS)
def test_deleting_a_property_raises_attribute_error(cls_name, prop):
    obj = getattr(PyZOX, cls_name)()
    setattr(obj, prop, 3)
    with pytest.raises(AttributeError):
        delattr(obj, prop)
    assert getattr(obj, prop) == 3


@pytest.mark.parametrize(
    "cls_name, attr", [("Size", "depth"), ("Size", "Width"), ("ROI", "w"), ("ROIRange", "x")]
)
def test_unknown_attribute_cannot_be_set(cls_name, attr):
    obj = getattr(PyZOX, cls_name)()
    with pytest.raises(AttributeError):
        setattr(obj, attr, 1)
    assert not hasattr(obj, attr)


@pytest.mark.parametrize(
    "cls_name, args", [("Size", (1, 2)), ("ROI", (1, 2, 3, 4)), ("ROIRange", ())]
)
def test_equality_is_identity(cls_name, args):
    cls = getattr(PyZOX, cls_name)
    a, b = cls(*args), cls(*args)
    assert a == a
    assert not (a != a)
    assert a != b
    assert not (a == b)


@pytest.mark.parametrize("cls_name", list(PROPERTIES))
def test_class_identity_and_no_docstring(cls_name):
    cls = getattr(PyZOX, cls_name)
    assert cls.__module__ == "PyZOX"
    assert cls.__qualname__ == cls_name
    assert cls.__doc__ is None


@pytest.mark.parametrize(
    "cls_name, doc",
    [
        (
            "Size",
            "__init__(*args, **kwargs)\nOverloaded function.\n\n"
            "1. __init__(self: PyZOX.Size) -> None\n\n"
            "2. __init__(self: PyZOX.Size, arg0: int, arg1: int) -> None\n",
        ),
        (
            "ROI",
            "__init__(*args, **kwargs)\nOverloaded function.\n\n"
            "1. __init__(self: PyZOX.ROI) -> None\n\n"
            "2. __init__(self: PyZOX.ROI, arg0: int, arg1: int, arg2: int, arg3: int) -> None\n",
        ),
        ("ROIRange", "__init__(self: PyZOX.ROIRange) -> None\n"),
    ],
)
def test_constructor_signature_text(cls_name, doc):
    assert getattr(PyZOX, cls_name).__init__.__doc__ == doc


@pytest.mark.parametrize("cls_name, prop", CLASS_PROPERTY_PAIRS)
def test_property_signature_text(cls_name, prop):
    # The owner parameter is shown as `self` or as `arg0` depending on how
    # the accessor is bound; the types must be the registered class and int.
    p = getattr(getattr(PyZOX, cls_name), prop)
    assert not p.__doc__
    assert p.fget.__doc__ in {
        f"(self: PyZOX.{cls_name}) -> int\n",
        f"(arg0: PyZOX.{cls_name}) -> int\n",
    }
    assert p.fset.__doc__ in {
        f"(self: PyZOX.{cls_name}, arg0: int) -> None\n",
        f"(arg0: PyZOX.{cls_name}, arg1: int) -> None\n",
    }
