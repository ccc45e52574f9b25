import PyZOX
import pytest
import zoxsim


@pytest.fixture(autouse=True)
def fresh_sdk():
    """Every test starts from the virtual SDK's fresh state, journal empty."""
    zoxsim.reset()
    yield


@pytest.fixture
def device():
    """A Device holding the handle (3, 9), as a scripted SDK returned it; the journal is empty."""
    zoxsim.script("ZOX::SystemFindDevice", returns=(3, 9))
    found = PyZOX.SystemFindDevice("ZX-0042")
    zoxsim.clear_calls()
    return found
