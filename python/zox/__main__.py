"""python -m zox: record captures into a recording, export one to MCAP, look at one in a browser."""

from __future__ import annotations

import argparse
import importlib
import pathlib
import sys
from collections.abc import Callable, Sequence
from typing import Any

from .errors import ZoxError
from .options import X1Options, X2Options


def _progress(total: int) -> tuple[Callable[[int], None], Callable[[], None]]:
    """A progress bar (tqdm when installed, else a line of text) and its closing call."""
    try:
        tqdm = importlib.import_module("tqdm")
    except ImportError:
        def show(done: int) -> None:
            print(f"\r{done}/{total} captures", end="", file=sys.stderr, flush=True)
        return show, lambda: print(file=sys.stderr)
    bar = tqdm.tqdm(total=total, unit="capture", file=sys.stderr)
    last = [0]

    def update(done: int) -> None:
        bar.update(done - last[0])
        last[0] = done
    return update, bar.close


def _record(arguments: argparse.Namespace) -> int:
    from .recording import record

    options = None
    if arguments.options is not None:
        options_type = X2Options if arguments.kind == "x2" else X1Options
        options = options_type.from_json(pathlib.Path(arguments.options).read_text(encoding="utf-8"))
    update, close = _progress(arguments.count)
    try:
        summary = record(arguments.out, serial=arguments.serial, kind=arguments.kind, count=arguments.count,
                         interval=arguments.interval, options=options, settings=arguments.settings, progress=update,
                         tar=arguments.tar)
    finally:
        close()
    print(summary)
    return 130 if summary.interrupted else 0


def _export(arguments: argparse.Namespace) -> int:
    from .export import export_mcap

    count = export_mcap(arguments.recording, arguments.mcap)
    print(f"wrote {count} messages to {arguments.mcap}")
    return 0


def _view(arguments: argparse.Namespace) -> int:
    from .view import write_view

    page = write_view(arguments.path, arguments.out, max_points=arguments.points)
    print(page)
    return 0


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="python -m zox", description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    rec = commands.add_parser("record", help="record captures of a camera into a recording folder")
    rec.add_argument("--serial", help="the device's serial number (the first that opens as --kind if left out)")
    rec.add_argument("--kind", choices=("x1", "x2"), default="x1")
    rec.add_argument("--count", type=int, default=1, help="number of captures")
    rec.add_argument("--interval", type=float, default=0.0, help="seconds from one capture's start to the next's")
    rec.add_argument("--settings", help="a camera setting file to load first")
    rec.add_argument("--options", help="a JSON file of capture options (zox's to_json) for every capture")
    rec.add_argument("--tar", action="store_true", help="write one uncompressed tar file OUT instead of a folder")
    rec.add_argument("out", help="the recording folder to write")
    rec.set_defaults(run=_record)
    exp = commands.add_parser("export", help="export a recording to a robotics format")
    exp.add_argument("--mcap", required=True, help="the MCAP file to write (Foxglove schemas)")
    exp.add_argument("recording")
    exp.set_defaults(run=_export)
    view = commands.add_parser("view", help="write a self-contained HTML page showing a recording, capture or PLY")
    view.add_argument("path", help="a recording, a capture folder of Frame.save, or a PLY file")
    view.add_argument("--out", help="the HTML file (PATH with .html when left out)")
    view.add_argument("--points", type=int, default=50_000, help="most points the 3-D views show")
    view.set_defaults(run=_view)
    return parser


def main(argv: Sequence[str] | None = None) -> int:
    arguments = _parser().parse_args(argv)
    run: Any = arguments.run
    try:
        return int(run(arguments))
    except (ZoxError, ValueError, OSError) as error:
        print(f"python -m zox {arguments.command}: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
