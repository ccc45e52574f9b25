"""What the call journal costs: time per SDK call through PyZOX with the journal off (zoxsim
never imported) and on (zoxsim imported), measured in one run, printed as a ratio.

    python bench/journal_cost.py [calls]
"""

import subprocess
import sys

MEASURE = """
import sys, time
import PyZOX
if {journal}:
    import zoxsim
calls = {calls}
call = PyZOX.GetLastError
best = float("inf")
for _ in range(5):
    start = time.perf_counter()
    for _ in range(calls):
        call()
    best = min(best, time.perf_counter() - start)
print(best / calls * 1e9)
"""


def nanoseconds_per_call(journal: bool, calls: int) -> float:
    code = MEASURE.format(journal=journal, calls=calls)
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return float(result.stdout)


def main() -> None:
    # The repeated runs overfill the journal, so "on" includes evicting the oldest calls, as in
    # a long-running script.
    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 90_000
    off = nanoseconds_per_call(False, calls)
    on = nanoseconds_per_call(True, calls)
    print(f"GetLastError through PyZOX: {off:.0f} ns/call with the journal off, {on:.0f} ns/call on")
    print(f"journal on / off: {on / off:.2f}")


if __name__ == "__main__":
    main()
