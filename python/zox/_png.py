"""PNG files of 8-bit grey or colour images, written and read with zlib alone.

Recordings keep their images as PNG so that any tool reads them; zox writes them itself (the
SDK's own image files belong to the SDK, whose format a vendor may choose) and reads any
8-bit grey, RGB or RGBA PNG without interlacing, whatever its row filters.
"""

from __future__ import annotations

import os
import struct
import zlib
from typing import TypeAlias

import numpy
import numpy.typing

Pixels: TypeAlias = numpy.typing.NDArray[numpy.uint8]
_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}  # colour type -> samples per pixel


def _chunk(kind: bytes, data: bytes | memoryview) -> list[bytes | memoryview]:
    return _chunk_of_parts(kind, [data])


def _chunk_of_parts(kind: bytes, parts: list[bytes | memoryview]) -> list[bytes | memoryview]:
    """A chunk whose data is `parts`, one after the other."""
    crc = zlib.crc32(kind)
    for part in parts:
        crc = zlib.crc32(part, crc)
    return [struct.pack(">I", sum(len(part) for part in parts)) + kind, *parts, struct.pack(">I", crc & 0xFFFFFFFF)]


# A stored deflate block holds at most this many bytes.
_STORED_BLOCK = 0xFFFF


def _stored_zlib(data: memoryview) -> list[bytes | memoryview]:
    """`data` as a zlib stream of stored (uncompressed) deflate blocks, in pieces that are slices
    of `data`: zlib at level 0 copies every byte in small blocks, at a fifth of the speed."""
    parts: list[bytes | memoryview] = [b"\x78\x01"]  # deflate, 32 KiB window, no dictionary, fastest
    for at in range(0, max(len(data), 1), _STORED_BLOCK):
        block = data[at:at + _STORED_BLOCK]
        final = at + _STORED_BLOCK >= len(data)
        parts += [struct.pack("<BHH", final, len(block), len(block) ^ 0xFFFF), block]
    return [*parts, struct.pack(">I", zlib.adler32(data) & 0xFFFFFFFF)]


def png_parts(pixels: Pixels, bgr: bool = False, level: int = 1) -> list[bytes | memoryview]:
    """A grey (h, w) or colour (h, w, 3) image as the pieces of a PNG file, in order (written one
    after the other, the pixels are never copied into one buffer); `bgr` when the channels run
    blue first."""
    if pixels.dtype != numpy.uint8 or pixels.ndim not in (2, 3) or (pixels.ndim == 3 and pixels.shape[2] != 3):
        raise ValueError(f"a PNG image is uint8 (h, w) or (h, w, 3), got {pixels.dtype} {pixels.shape}")
    height, width = pixels.shape[:2]
    channels = 3 if pixels.ndim == 3 else 1
    filtered = numpy.empty((height, width * channels + 1), dtype=numpy.uint8)
    filtered[:, 0] = 0  # filter type 0 on every row; the pixels copied once, in PNG's channel order
    rows = filtered[:, 1:].reshape(pixels.shape)
    if channels == 3 and bgr:
        for channel in range(3):  # channel by channel: five times faster than one reversed copy
            rows[..., channel] = pixels[..., 2 - channel]
    else:
        rows[...] = pixels
    header = struct.pack(">IIBBBBB", width, height, 8, 2 if channels == 3 else 0, 0, 0, 0)
    data = memoryview(filtered).cast("B")
    stream: list[bytes | memoryview] = _stored_zlib(data) if level == 0 else [zlib.compress(data, level)]
    return [_SIGNATURE, *_chunk(b"IHDR", header), *_chunk_of_parts(b"IDAT", stream), *_chunk(b"IEND", b"")]


def encode_png(pixels: Pixels, bgr: bool = False, level: int = 1) -> bytes:
    """The PNG file of `png_parts` as one bytes object."""
    return b"".join(png_parts(pixels, bgr, level))


def write_png(path: str | os.PathLike[str], pixels: Pixels, bgr: bool = False, level: int = 1) -> int:
    """Writes the PNG file; returns its length in bytes."""
    parts = [memoryview(part).cast("B") for part in png_parts(pixels, bgr, level)]
    length = sum(len(part) for part in parts)
    with open(path, "wb", buffering=0) as file:
        _write_all(file.fileno(), parts)
    return length


# The pieces one writev takes at most (POSIX's least IOV_MAX is 16; Linux takes 1024).
_MAX_PIECES = os.sysconf("SC_IOV_MAX") if hasattr(os, "sysconf") else 16


def _write_all(fd: int, parts: list[memoryview]) -> None:
    """Writes the pieces in order with as few system calls as the kernel allows (a stored image is
    a few hundred of them), resuming after a short write; the list is consumed."""
    first = 0
    while first < len(parts):
        written = os.writev(fd, parts[first:first + _MAX_PIECES])
        while first < len(parts) and written >= len(parts[first]):
            written -= len(parts[first])
            first += 1
        if written:
            parts[first] = parts[first][written:]


def decode_png(data: bytes, bgr: bool = False) -> Pixels:
    """The pixels of PNG bytes: (h, w) for grey, (h, w, 3) for colour (alpha dropped); BGR with `bgr`."""
    if not data.startswith(_SIGNATURE):
        raise ValueError("not a PNG file")
    at, header, compressed = len(_SIGNATURE), None, []
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            raise ValueError("the PNG file is truncated")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None:
        raise ValueError("the PNG file has no header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in _CHANNELS or interlace:
        raise ValueError(f"only 8-bit grey or colour PNG without interlacing is read (depth {depth}, type {colour})")
    channels = _CHANNELS[colour]
    stride = width * channels
    raw = numpy.frombuffer(zlib.decompress(b"".join(compressed)), dtype=numpy.uint8)
    if raw.size != height * (stride + 1):
        raise ValueError("the PNG file's data does not match its size")
    rows = raw.reshape(height, stride + 1)
    image = _unfilter(rows, channels)
    pixels = image.reshape(height, width, channels) if channels > 1 else image.reshape(height, width)
    if channels == 2:
        pixels = pixels[..., 0]
    elif channels == 4:
        pixels = pixels[..., :3]
    if pixels.ndim == 3 and bgr:
        pixels = pixels[..., ::-1]
    return numpy.ascontiguousarray(pixels)


def _unfilter(rows: Pixels, bpp: int) -> Pixels:
    if not rows[:, 0].any():
        return rows[:, 1:].copy()
    out = numpy.zeros((rows.shape[0], rows.shape[1] - 1), dtype=numpy.uint8)
    previous = numpy.zeros(rows.shape[1] - 1, dtype=numpy.int32)
    for y in range(rows.shape[0]):
        kind, line = rows[y, 0], rows[y, 1:].astype(numpy.int32)
        if kind == 2:
            line = (line + previous) & 0xFF
        elif kind in (1, 3, 4):  # these depend on the pixel to the left: byte by byte
            for x in range(line.size):
                left = int(line[x - bpp]) if x >= bpp else 0
                up, corner = int(previous[x]), int(previous[x - bpp]) if x >= bpp else 0
                if kind == 1:
                    predictor = left
                elif kind == 3:
                    predictor = (left + up) // 2
                else:
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + predictor) & 0xFF
        elif kind != 0:
            raise ValueError(f"unknown PNG row filter {kind}")
        out[y] = line
        previous = line
    return out
