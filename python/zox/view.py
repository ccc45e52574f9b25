"""python -m zox view: one self-contained HTML page (plotly's offline bundle inside, so no network
is needed) showing a recording, a capture folder written by `Frame.save`, or a PLY file.

Per capture: the 2-D image(s) at full size, the 3-D view of the (downsampled) point cloud in the
image's colours, the depth colour-mapped (near red, far blue) with its scale bar, the confidence,
the share of valid points and the depth histogram. Needs ``pip install "PyZOX[view]"``.
"""

from __future__ import annotations

import base64
import html
import importlib
import os
import pathlib
from dataclasses import dataclass
from typing import Any

import numpy
import numpy.typing

from . import _png
from ._sdk import StrPath
from .recording import MANIFEST, open_recording

__all__ = ["write_view", "Capture", "read_ply"]

IMAGE_TOP = 40
"""Pixels above a capture's images: its title bar (the layout is fixed, so a test finds each part)."""
CLOUD_SIZE = (640, 480)
MAP_SIZE = (480, 480)
_MAX_MAP_SIDE = 320  # heatmaps are shown at most this many samples across


@dataclass
class Capture:
    """What a page shows of one capture."""

    title: str
    images: list[numpy.typing.NDArray[numpy.uint8]]
    bgr: bool
    points: numpy.typing.NDArray[numpy.float64] | None
    colours: numpy.typing.NDArray[numpy.uint8] | None  # one RGB per point of `points`, same shape
    confidence: numpy.typing.NDArray[numpy.float64] | None


def _plotly() -> Any:
    try:
        return importlib.import_module("plotly.graph_objects"), importlib.import_module("plotly.offline")
    except ImportError:
        raise ImportError("python -m zox view needs plotly: pip install 'PyZOX[view]'") from None


def read_ply(path: pathlib.Path) -> tuple[numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.uint8] | None]:
    """The vertices (n, 3, metres when the file says millimetres or the values look like them) and
    their colours of a binary little-endian or ASCII PLY file."""
    data = path.read_bytes()
    end = data.find(b"end_header")
    if not data.startswith(b"ply") or end < 0:
        raise ValueError(f"{path}: not a PLY file")
    header = data[:end].decode("ascii", "replace").splitlines()
    body = data[data.index(b"\n", end) + 1:]
    types = {"char": "i1", "uchar": "u1", "short": "<i2", "ushort": "<u2", "int": "<i4", "uint": "<u4",
             "float": "<f4", "double": "<f8", "int8": "i1", "uint8": "u1", "int16": "<i2", "uint16": "<u2",
             "int32": "<i4", "uint32": "<u4", "float32": "<f4", "float64": "<f8"}
    count, fields, ascii_format, in_vertex, millimetres = 0, [], False, False, False
    for line in header:
        words = line.split()
        if not words:
            continue
        if words[0] == "format":
            ascii_format = words[1] == "ascii"
            if not ascii_format and words[1] != "binary_little_endian":
                raise ValueError(f"{path}: {words[1]} PLY is not read")
        elif words[0] == "comment" and "millimet" in line.lower():
            millimetres = True
        elif words[0] == "element":
            in_vertex = words[1] == "vertex"
            if in_vertex:
                count = int(words[2])
        elif words[0] == "property" and in_vertex:
            if words[1] == "list":
                raise ValueError(f"{path}: list properties of vertices are not read")
            fields.append((words[2], types[words[1]]))
    dtype = numpy.dtype(fields)
    if ascii_format:
        table = numpy.loadtxt(body.decode().splitlines()[:count], ndmin=2)
        vertices = numpy.zeros(count, dtype=dtype)
        for k, (name, _) in enumerate(fields):
            vertices[name] = table[:, k]
    else:
        vertices = numpy.frombuffer(body[:count * dtype.itemsize], dtype=dtype, count=count)
    points = numpy.stack([vertices[a].astype(numpy.float64) for a in ("x", "y", "z")], axis=-1)
    if millimetres:
        points = points / 1000.0
    names = set(dtype.names or ())
    colours = None
    if {"red", "green", "blue"} <= names:
        colours = numpy.stack([vertices[c].astype(numpy.uint8) for c in ("red", "green", "blue")], axis=-1)
    return points, colours


def _rgb(image: numpy.typing.NDArray[numpy.uint8], bgr: bool) -> numpy.typing.NDArray[numpy.uint8]:
    if image.ndim == 2:
        return numpy.repeat(image[..., None], 3, axis=2)
    return image[..., ::-1] if bgr else image


def _captures(path: pathlib.Path) -> tuple[str, list[Capture]]:
    if path.suffix.lower() == ".ply":
        cloud, cloud_colours = read_ply(path)
        return path.name, [Capture(path.name, [], False, cloud, cloud_colours, None)]
    if path.is_dir() and not (path / MANIFEST).exists():  # a capture folder of Frame.save
        images = [_png.decode_png((path / name).read_bytes(), bgr=True)
                  for name in ("image.png", "image_right.png") if (path / name).exists()]
        saved = read_ply(path / "points.ply") if (path / "points.ply").exists() else None
        return path.name, [Capture(path.name, images, True, saved[0] if saved else None,
                                   saved[1] if saved else None, None)]
    captures = []
    with open_recording(path) as recording:
        for capture in recording:
            arrays = capture.arrays()
            images = [arrays[name] for name in ("image", "image_right") if name in arrays]
            points = arrays.get("points")
            colours = None
            if points is not None and images and images[0].shape[:2] == points.shape[:2]:
                colours = _rgb(images[0], recording.image_format == "BGR8")
            options = capture.options
            title = (f"capture {capture.index} ({capture.type.upper()}, counter {capture.counter}, "
                     f"exposure {options.get('exposure_time_3d', '?')} ms)")
            captures.append(Capture(title, images, recording.image_format == "BGR8", points, colours,
                                    arrays.get("confidence")))
        name = f"{recording.kind.upper()} recording of {recording.serial} ({len(recording)} captures)"
    return name, captures


def _image_tag(image: numpy.typing.NDArray[numpy.uint8], bgr: bool, label: str) -> str:
    data = base64.b64encode(_png.encode_png(image, bgr=bgr)).decode()
    height, width = image.shape[:2]
    return (f'<figure><img alt="{html.escape(label)}" width="{width}" height="{height}" '
            f'src="data:image/png;base64,{data}"><figcaption>{html.escape(label)}</figcaption></figure>')


def _thinned(values: numpy.typing.NDArray[numpy.float64]) -> numpy.typing.NDArray[numpy.float64]:
    step = max(1, int(numpy.ceil(max(values.shape[:2]) / _MAX_MAP_SIDE)))
    return values[::step, ::step]


def _figures(capture: Capture, max_points: int, go: Any) -> list[str]:
    """The capture's plots as HTML fragments (plotly.js is on the page once)."""
    plotly_io = importlib.import_module("plotly.io")

    parts = []

    def add(figure: Any) -> None:
        parts.append(plotly_io.to_html(figure, include_plotlyjs=False, full_html=False,
                                       config={"displaylogo": False}))

    if capture.points is not None:
        flat = capture.points.reshape(-1, 3)
        valid = numpy.isfinite(flat[:, 2])
        chosen = numpy.flatnonzero(valid)
        if chosen.size > max_points:
            chosen = chosen[numpy.linspace(0, chosen.size - 1, max_points).astype(numpy.int64)]
        xyz = flat[chosen]
        colours = capture.colours.reshape(-1, 3)[chosen] if capture.colours is not None else None
        marker: dict[str, Any] = {"size": 2}
        marker["color"] = ([f"rgb({r},{g},{b})" for r, g, b in colours] if colours is not None else xyz[:, 2])
        axis = {"showbackground": False, "showgrid": False, "zeroline": False, "title": ""}
        cloud = go.Figure(go.Scatter3d(x=xyz[:, 0], y=xyz[:, 1], z=xyz[:, 2], mode="markers", marker=marker))
        cloud.update_layout(width=CLOUD_SIZE[0], height=CLOUD_SIZE[1], margin={"l": 0, "r": 0, "t": 30, "b": 0},
                            title=f"point cloud: {chosen.size} of {int(valid.sum())} points",
                            paper_bgcolor="white",
                            scene={"xaxis": axis, "yaxis": axis, "zaxis": axis, "aspectmode": "data",
                                   "camera": {"up": {"x": 0, "y": -1, "z": 0}, "eye": {"x": 0, "y": 0, "z": -1.6}}})
        add(cloud)
        if capture.points.ndim == 3:
            depth = capture.points[..., 2]
            share = float(numpy.isfinite(depth).mean())
            shown = _thinned(depth) * 1000.0
            heat = go.Figure(go.Heatmap(z=shown, colorscale="Turbo", reversescale=True,
                                        colorbar={"title": {"text": "depth mm"}}))
            heat.update_layout(width=MAP_SIZE[0], height=MAP_SIZE[1], title=f"depth: {share:.1%} of pixels valid",
                               yaxis={"autorange": "reversed", "scaleanchor": "x"}, plot_bgcolor="black")
            add(heat)
        finite = capture.points[..., 2][numpy.isfinite(capture.points[..., 2])] * 1000.0
        counts, edges = numpy.histogram(finite, bins=64) if finite.size else (numpy.zeros(0), numpy.zeros(1))
        histogram = go.Figure(go.Bar(x=(edges[:-1] + edges[1:]) / 2, y=counts, marker={"color": "steelblue"}))
        histogram.update_layout(width=MAP_SIZE[0], height=MAP_SIZE[1] * 2 // 3, title="depth histogram",
                                xaxis={"title": "depth mm"}, yaxis={"title": "points"}, bargap=0)
        add(histogram)
    if capture.confidence is not None:
        confidence = go.Figure(go.Heatmap(z=_thinned(capture.confidence), colorscale="Greys", reversescale=True,
                                          zmin=0, zmax=1, colorbar={"title": {"text": "confidence"}}))
        confidence.update_layout(width=MAP_SIZE[0], height=MAP_SIZE[1], title="confidence",
                                 yaxis={"autorange": "reversed", "scaleanchor": "x"})
        add(confidence)
    return parts


_STYLE = f"""
body {{ margin: 0; font-family: sans-serif; background: white; }}
section {{ border-bottom: 1px solid #ccc; }}
h2 {{ margin: 0; height: {IMAGE_TOP}px; line-height: {IMAGE_TOP}px; font-size: 18px; padding-left: 8px;
      overflow: hidden; white-space: nowrap; }}
.images, .plots {{ display: flex; flex-wrap: wrap; align-items: flex-start; }}
figure {{ margin: 0; }} figure img {{ display: block; }} figcaption {{ font-size: 12px; padding: 2px 8px; }}
"""


def write_view(path: StrPath, out: StrPath | None = None, *, max_points: int = 50_000) -> pathlib.Path:
    """Writes the page and returns its path (`path` with ``.html`` when `out` is None).

    The first capture's first image stands at the page's left edge, IMAGE_TOP pixels below the
    page title, at full size; its point cloud follows in the first plot below the images.
    """
    go, offline = _plotly()
    source = pathlib.Path(os.fsdecode(path))
    target = pathlib.Path(os.fsdecode(out)) if out is not None else source.with_name(source.name.rstrip("/") + ".html")
    name, captures = _captures(source)
    sections = []
    for capture in captures:
        labels = ("left image", "right image") if len(capture.images) > 1 else ("image",)
        images = "".join(_image_tag(image, capture.bgr, label) for image, label in zip(capture.images, labels))
        plots = "".join(f"<div>{part}</div>" for part in _figures(capture, max_points, go))
        sections.append(f'<section><h2>{html.escape(capture.title)}</h2><div class="images">{images}</div>'
                        f'<div class="plots">{plots}</div></section>')
    page = (f'<!DOCTYPE html><html><head><meta charset="utf-8"><title>{html.escape(name)}</title>'
            f"<style>{_STYLE}</style><script>{offline.get_plotlyjs()}</script></head>"
            f"<body>{''.join(sections)}</body></html>")
    target.write_text(page, encoding="utf-8")
    return target
