import pytest
import zoxsim


@pytest.fixture(autouse=True)
def fresh_sdk():
    """Every test starts from the virtual SDK's fresh state, journal empty."""
    zoxsim.reset()
    yield
