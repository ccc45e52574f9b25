"""Every binding that calls the SDK lets other Python threads run meanwhile, except the few that
keep the interpreter lock by design.

Each row holds the binding's SDK function on entry (zoxsim.hold) and calls the binding in a
thread. The main thread, which needs the lock to run at all, then watches for the call waiting at
the hold: it can only see that if the binding released the lock; a binding that kept it returns
after the hold's timeout without the main thread having run. Nothing depends on timing: the
timeouts only end the calls of bindings that keep the lock.
"""

import threading
import time

import pytest
import zoxsim

import bindings_table

ROWS = [row for row in bindings_table.rows() if not row.target.raises]

# The bindings that keep the lock while they call the SDK.
KEEPS_LOCK = {"ConfidenceMap.IsValid", "ConfidenceMap.GetSize", "CorrespondMap.IsValid", "CorrespondMap.GetSize"}

HOLD_WHILE_RELEASED = 10.0   # only a binding that is wrongly holding the lock waits this long
HOLD_WHILE_KEPT = 0.2


def makes_no_sdk_call(row) -> bool:
    target = row.target
    if target.kind == "constructor":
        return target.owner != "Compensator_FixedMarkers"   # the one SDK object built by __init__
    return (target.name.startswith(("GetHDR", "SetHDR")) or target.name == "SetTransform"
            or target.owner == "NormalData")


def first_sdk_call(row, path):
    call = bindings_table.call_of(row, path)
    zoxsim.clear_calls()
    call()
    calls = zoxsim.calls()
    return calls[0].name if calls else None


def other_threads_ran_during(row, path, sdk_function, timeout) -> bool:
    """Whether this thread ran while the binding's SDK call was in progress in another thread."""
    call = bindings_table.call_of(row, path)
    zoxsim.hold(sdk_function, timeout=timeout)
    worker = threading.Thread(target=call)
    worker.start()
    try:
        while worker.is_alive():
            if zoxsim.held(sdk_function):
                return True
            time.sleep(0.0005)
        return False
    finally:
        zoxsim.release(sdk_function)
        worker.join()


def test_every_sdk_calling_binding_releases_the_lock_unless_listed(tmp_path):
    path = str(tmp_path / "file")
    wrong = []
    for row in ROWS:
        sdk_function = first_sdk_call(row, path)
        if sdk_function is None:
            if not makes_no_sdk_call(row):
                wrong.append(f"{row.label}: made no SDK call")
            continue
        if makes_no_sdk_call(row):
            wrong.append(f"{row.label}: called {sdk_function}, where no SDK call was expected")
            continue
        keeps = row.qualified_name in KEEPS_LOCK
        ran = other_threads_ran_during(row, path, sdk_function, HOLD_WHILE_KEPT if keeps else HOLD_WHILE_RELEASED)
        if ran == keeps:
            wrong.append(f"{row.label}: {'released' if ran else 'kept'} the interpreter lock during {sdk_function}")
    assert not wrong, "\n".join(wrong)


def test_the_table_covers_the_bindings_that_keep_the_lock():
    assert KEEPS_LOCK <= {row.qualified_name for row in ROWS}


def test_a_held_call_waits_until_released_and_a_released_hold_lets_calls_through():
    import PyZOX

    zoxsim.hold("ZOX::GetLastError", timeout=HOLD_WHILE_RELEASED)
    results = []
    worker = threading.Thread(target=lambda: results.append(PyZOX.GetLastError()))
    worker.start()
    while not zoxsim.held("ZOX::GetLastError"):
        time.sleep(0.0005)
    assert results == [] and worker.is_alive()
    zoxsim.release("ZOX::GetLastError")
    worker.join()
    assert results == [0] and zoxsim.held("ZOX::GetLastError") == 0
    assert PyZOX.GetLastError() == 0   # no longer held


@pytest.mark.parametrize("name, timeout", [("ZOX::NoSuchFunction", 1.0), ("ZOX::GetLastError", 0), ("ZOX::GetLastError", -1),
                                           ("ZOX::GetLastError", float("nan")), ("ZOX::GetLastError", 3601)])
def test_hold_refuses_unknown_functions_and_bad_timeouts(name, timeout):
    with pytest.raises(ValueError, match="zoxsim.hold"):
        zoxsim.hold(name, timeout=timeout)


def test_reset_lets_held_calls_go():
    import PyZOX

    zoxsim.hold("ZOX::GetVersion", timeout=HOLD_WHILE_RELEASED)
    worker = threading.Thread(target=PyZOX.GetVersion)
    worker.start()
    while not zoxsim.held("ZOX::GetVersion"):
        time.sleep(0.0005)
    zoxsim.reset()
    worker.join(timeout=HOLD_WHILE_RELEASED / 2)
    assert not worker.is_alive()
