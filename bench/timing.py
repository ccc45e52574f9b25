"""Timing shared by the benchmarks, which run as scripts from this folder."""

import time


def best_time(action, rounds: int = 7, after=lambda result: None) -> float:
    """The fastest of `rounds` runs of `action`; `after` gets each result outside the timing."""
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        result = action()
        best = min(best, time.perf_counter() - start)
        after(result)
    return best
