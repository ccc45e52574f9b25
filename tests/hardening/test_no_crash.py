"""No input crashes the process: generated calls on every binding, each case in a forked worker.

A failure message holds a self-contained reproducer. scripts/fuzz runs the same cases longer.
"""

import subprocess
import sys

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import fuzzing

# The workers are forked from the test process, where NumPy's and OpenCV's idle thread pools
# run; a worker only makes SDK calls of its own and needs no lock those threads could hold, and
# a worker that hung anyway would be reported as a hang.
pytestmark = pytest.mark.filterwarnings("ignore:This process .* is multi-threaded:DeprecationWarning")

FOUND = fuzzing.discover()
GENERATOR = fuzzing.Generator(FOUND)
CI = settings.get_profile("no-crash-ci")


def test_discovery_covers_everything_registered():
    discovered = {(t.owner, t.name) for t in FOUND["targets"]}
    missing = fuzzing.registered_callables() - discovered
    assert not missing, f"bindings the suite would not call: {sorted(missing, key=str)}"
    unparsed = [t.label for t in FOUND["targets"] if t.kind != "get" and not t.signatures]
    assert not unparsed, f"no signature parsed from __doc__: {unparsed}"


def test_discovery_reads_every_overload():
    by_label = {t.label: t for t in FOUND["targets"]}
    capture = by_label["X1.Capture (method)"]
    assert [len(s.params) for s in capture.signatures] == [1, 0]
    assert capture.signatures[0].params[0].type == "X1_CaptureOptions"
    assert by_label["ImageDestroy"].signatures[0].params[0].type == "Image"      # shown as ZOX::Image
    assert [s.params[0].type for s in by_label["DetectCodedCircleMarker"].signatures] == [
        "Image", "numpy.ndarray[numpy.uint8]"]
    assert by_label["PointMap.GetNormalDataPtr (method)"].signatures[0].returns == "NormalData"


@pytest.mark.parametrize("group", fuzzing.target_groups(GENERATOR), ids=lambda g: g[0].label)
def test_every_binding_survives_generated_calls(group):
    # Short cases calling these bindings, one worker each: every binding is reached in every run.
    fuzzing.group_check(GENERATOR, group, settings(CI, max_examples=2))


@settings(CI)
@given(st.lists(fuzzing.cases(GENERATOR), min_size=fuzzing.WORKERS, max_size=fuzzing.WORKERS))
def test_random_call_sequences_never_crash(batch):
    fuzzing.check_batch(batch)


def _case(*sources, allows=frozenset()):
    return fuzzing.Case((), tuple(fuzzing.Step(s, frozenset(allows), frozenset()) for s in sources))


@pytest.mark.parametrize(
    "source, problem",
    [
        ("__import__('ctypes').string_at(0)", "crash: signal SIGSEGV"),
        ("__import__('os').abort()", "crash: signal SIGABRT"),
        ("__import__('time').sleep(30)", "hang: no end after 1 s"),
        ("{}['missing']", "undocumented exception: KeyError"),
    ],
)
def test_the_harness_reports_crashes_hangs_and_exceptions_with_a_reproducer(source, problem):
    case = _case("v0 = PyZOX.Size(1, 2)", "PyZOX.Size('x')", source, allows={"TypeError"})
    failure = fuzzing.first_failure([case], timeout=1.0)
    assert failure is not None and failure.problem.startswith(problem)
    assert failure.reproducer.splitlines()[0] == "import PyZOX, zoxsim; zoxsim.reset()"
    assert failure.reproducer.endswith(
        "v0 = PyZOX.Size(1, 2)\nwith contextlib.suppress(TypeError):\n    PyZOX.Size('x')\n" + source)


def test_a_reproducer_runs_on_its_own(tmp_path):
    case = _case("v0 = PyZOX.ImageCreate(PyZOX.ImageTypeEnum.Mono8, PyZOX.Size(4, 3))",
                 "PyZOX.ImageDestroy(v0)", "assert not v0.IsValid()", "{}['missing']")
    failure = fuzzing.first_failure([case])
    script = tmp_path / "reproducer.py"
    script.write_text(failure.reproducer)
    run = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=60)
    assert run.returncode == 1 and run.stderr.strip().endswith("KeyError: 'missing'")
