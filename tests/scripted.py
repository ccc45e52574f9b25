"""Objects holding handles a scripted SDK handed out, for tests of what the module passes on."""

import zoxsim
from PyZOX import Image, PointMap


def scripted_image(handle):
    """An Image holding `handle`, as if the SDK had returned it."""
    zoxsim.script("ZOX::Image::Clone", returns=handle)
    return Image().Clone()


def scripted_point_map(handle):
    """A PointMap holding `handle`, as if the SDK had returned it."""
    zoxsim.script("ZOX::PointMap::Clone", returns=handle)
    return PointMap().Clone()


def handle_of(point_map):
    """The handle a PointMap holds, as the SDK sees it."""
    point_map.IsValid()
    return zoxsim.calls("ZOX::PointMap::IsValid")[-1].args[0]
