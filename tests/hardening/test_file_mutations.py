"""Mutated PNG, PLY and setting files and recordings' manifests, maps and tars, loaded in a worker process with a fixed seed: no crash,
every failure on record in the last error, no load taking more memory than twice what it returns
plus 64 MiB. scripts/fuzz-files runs the same corpus longer, with other seeds."""

import json
import os
import subprocess
import sys

import file_mutations

# About 15 s of CPU time; the sanitized suite runs the same cases under its sanitizers.
COUNT, SEED = 10000, 20261219


def test_mutated_files_load_or_fail_cleanly_within_their_memory_bound(tmp_path):
    worker = [sys.executable, file_mutations.__file__, "--count", str(COUNT), "--seed", str(SEED), "--work", str(tmp_path)]
    done = subprocess.run(worker, capture_output=True, text=True, timeout=900, env=dict(os.environ))
    progress = tmp_path / "progress"
    last = progress.read_text().strip() if progress.exists() else "before the first case"
    assert done.returncode in (0, 1), (
        f"the worker ended with {done.returncode} at {last} (the file is {tmp_path}/case.*):\n{done.stderr[-4000:]}")
    report = json.loads(done.stdout)
    assert not report["problems"], json.dumps(report["problems"][:10], indent=1)
    # The corpus reaches past the first checks: some mutants of each kind still load.
    assert all(report["loaded"].get(kind, 0) > 10 for kind in ("png", "ply", "settings", "manifest", "npy", "tar")), report["loaded"]
