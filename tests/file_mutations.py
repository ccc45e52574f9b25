"""Mutated files for every file the virtual SDK reads, each loaded and checked in one worker.

The seeds are valid files: PNG of every colour type and bit depth (with and without
transparency, plain and interlaced, filtered in every way), PLY in ASCII and both binary byte
orders (extra properties, lists, an element before the vertices) and setting files of both
camera kinds (X1 and X2), and a recording's manifest and float64 .npy map and a tar of the whole
recording (replayed by zoxsim.set_devices and a capture). Each mutant changes a seed the way damaged or hostile files differ: flipped,
inserted, removed or repeated bytes, a truncation, header fields set to extreme values, PNG
chunks changed with their checksums mended (so that the change reaches the decoder), zlib data
changed under its compression, PLY values and lines changed, JSON values of the wrong kind, tar
header fields changed with or without their checksums mended.

Every load is checked: the process does not crash (the caller sees a signal or a sanitizer
report), a failed load leaves a last error, a successful one gives what the file can hold, and
the load's peak memory stays within twice what it returns plus 64 MiB (the peak is measured by
resetting the kernel's high-water mark before each load; not under a sanitizer, whose shadow
memory and quarantine make it meaningless).

    python tests/file_mutations.py --count 3000 --seed 1      (prints one JSON report)
    python tests/file_mutations.py --replay FILE --kind png  (loads one file)

Used by tests/hardening/test_file_mutations.py (a bounded run) and scripts/fuzz-files (a long one).
"""

from __future__ import annotations

import argparse
import json
import os
import random
import struct
import sys
import tempfile
import zlib

import numpy as np

MIB = 1 << 20
MEMORY_SLACK = 64 * MIB
SIGNATURE = b"\x89PNG\r\n\x1a\n"

# ---------------------------------------------------------------------------------------------
# PNG seeds

# Adam7: first column, first row, column step, row step of each pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
LAYOUTS = [(0, 1), (0, 2), (0, 4), (0, 8), (0, 16), (2, 8), (2, 16), (3, 1), (3, 2), (3, 4), (3, 8),
           (4, 8), (4, 16), (6, 8), (6, 16)]  # fmt: skip


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def pack_row(samples: np.ndarray, depth: int) -> bytes:
    if depth == 16:
        return samples.astype(">u2").tobytes()
    if depth == 8:
        return samples.astype(np.uint8).tobytes()
    bits = (samples.reshape(-1, 1).astype(np.uint8) >> np.arange(depth - 1, -1, -1, dtype=np.uint8)) & 1
    return np.packbits(bits.reshape(-1)).tobytes()


def paeth(a: int, b: int, c: int) -> int:
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filtered(rows: list[bytes], bpp: int, rng: random.Random) -> bytes:
    """Each row behind a filter byte, every filter type used at random."""
    out, prior = bytearray(), bytes(len(rows[0]) if rows else 0)
    for row in rows:
        kind = rng.randrange(5)
        line = bytearray(len(row))
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b, c = prior[i], (prior[i - bpp] if i >= bpp else 0)
            line[i] = (x - (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
        out += bytes([kind]) + line
        prior = row
    return bytes(out)


def png_seed(colour_type: int, depth: int, interlaced: bool, transparency: bool, rng: random.Random,
             width: int = 13, height: int = 11) -> bytes:  # fmt: skip
    channels = CHANNELS[colour_type]
    top = (1 << depth) - 1
    pixels = np.array([[[rng.randint(0, top) for _ in range(channels)] for _ in range(width)] for _ in range(height)])
    palette = bytes(rng.randrange(256) for _ in range(3 * (top + 1))) if colour_type == 3 else b""
    alphas = bytes(rng.randrange(256) for _ in range(rng.randint(1, top + 1))) if colour_type == 3 else b""
    key = struct.pack(">" + "H" * channels, *(rng.randint(0, top) for _ in range(channels)))
    bpp = max(1, channels * depth // 8)
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    raw = b""
    for x0, y0, dx, dy in passes:
        part = pixels[y0::dy, x0::dx]
        if part.size:
            raw += filtered([pack_row(r, depth) for r in part], bpp, rng)
    body = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, int(interlaced)))
    if colour_type == 3:
        body += chunk(b"PLTE", palette)
    if transparency and colour_type in (0, 2, 3):
        body += chunk(b"tRNS", alphas if colour_type == 3 else key)
    body += chunk(b"tEXt", b"Comment\0seed")
    data = zlib.compress(raw, rng.choice([0, 1, 6, 9]))
    cut = rng.randint(0, len(data))
    body += chunk(b"IDAT", data[:cut]) + chunk(b"IDAT", data[cut:])
    return SIGNATURE + body + chunk(b"IEND", b"")


def png_seeds(rng: random.Random) -> list[bytes]:
    seeds = []
    for colour_type, depth in LAYOUTS:
        for interlaced in (False, True):
            seeds.append(png_seed(colour_type, depth, interlaced, colour_type in (0, 2, 3) and rng.random() < 0.6, rng))
    seeds.append(png_seed(2, 8, False, False, rng, width=64, height=48))
    return seeds


def chunks_of(data: bytes) -> list[list[bytes]] | None:
    if not data.startswith(SIGNATURE):
        return None
    found, at = [], len(SIGNATURE)
    while at + 12 <= len(data):
        length = struct.unpack(">I", data[at : at + 4])[0]
        if at + 12 + length > len(data):
            return None
        found.append([data[at + 4 : at + 8], data[at + 8 : at + 8 + length]])
        at += 12 + length
    return found


EXTREME_SIDES = [0, 1, 2, 7, 255, 256, 4096, 65535, 65536, 65537, 1 << 24, (1 << 31) - 1, 1 << 31, (1 << 32) - 1]


def mutate_png_chunks(data: bytes, rng: random.Random) -> bytes | None:
    chunks = chunks_of(data)
    if not chunks:
        return None
    choice = rng.randrange(7)
    if choice == 0:  # an IHDR field
        ihdr = bytearray(chunks[0][1])
        field = rng.randrange(7)
        if field < 2:
            ihdr[4 * field : 4 * field + 4] = struct.pack(">I", rng.choice(EXTREME_SIDES))
        else:
            ihdr[6 + field] = rng.choice([0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 32, 255])
        chunks[0][1] = bytes(ihdr)
    elif choice == 1:  # the decompressed image data
        idat = [c for c in chunks if c[0] == b"IDAT"]
        try:
            raw = bytearray(zlib.decompress(b"".join(c[1] for c in idat)))
        except zlib.error:
            return None
        edit = rng.randrange(3)
        if edit == 0 and raw:
            for _ in range(rng.randint(1, 4)):
                raw[rng.randrange(len(raw))] = rng.randrange(256)
        elif edit == 1:
            raw = raw[: rng.randint(0, len(raw))]
        else:
            raw += bytes(rng.randint(1, 4000))
        chunks = [c for c in chunks if c[0] != b"IDAT"]
        chunks.insert(len(chunks) - 1, [b"IDAT", zlib.compress(bytes(raw))])
    elif choice == 2:  # remove, repeat or swap chunks
        i, j = rng.randrange(len(chunks)), rng.randrange(len(chunks))
        edit = rng.randrange(3)
        if edit == 0:
            del chunks[i]
        elif edit == 1:
            chunks.insert(j, list(chunks[i]))
        else:
            chunks[i], chunks[j] = chunks[j], chunks[i]
    elif choice == 3:  # a chunk of any kind with any content
        kind = rng.choice([b"PLTE", b"tRNS", b"IDAT", b"gAMA", b"sBIT", b"bKGD", b"iCCP", b"zTXt", b"iTXt", b"sPLT",
                           b"hIST", b"pHYs", b"cHRM", b"abCd", b"IHDR", b"IEND"])  # fmt: skip
        size = rng.choice([0, 1, 2, 3, 6, 256 * 3, 769, rng.randint(0, 2000)])
        content = bytes(rng.randrange(256) for _ in range(min(size, 64))) * (size // 64 + 1)
        if kind in (b"iCCP", b"zTXt"):
            content = b"x\0\0" + zlib.compress(bytes(rng.choice([10, 1000, 5 * MIB])))
        chunks.insert(rng.randrange(1, len(chunks) + 1), [kind, content[:size] if kind not in (b"iCCP", b"zTXt") else content])
    elif choice == 4:  # bytes inside a chunk
        target = rng.choice(chunks)
        body = bytearray(target[1])
        if body:
            for _ in range(rng.randint(1, 4)):
                body[rng.randrange(len(body))] ^= 1 << rng.randrange(8)
        target[1] = bytes(body)
    elif choice == 5:  # a huge claim held up by data that decodes to little
        ihdr = bytearray(chunks[0][1])
        ihdr[0:8] = struct.pack(">II", rng.choice([65536, 40000]), rng.choice([32768, 65536]))
        chunks[0][1] = bytes(ihdr)
        chunks = [c for c in chunks if c[0] != b"IDAT"]
        chunks.insert(len(chunks) - 1, [b"IDAT", zlib.compress(bytes(rng.choice([0, 1000, MIB])))])
        chunks.insert(1, [b"teXt", bytes(2 * MIB)])  # makes the file look long enough
    else:  # palette and transparency of odd lengths
        size = rng.choice([0, 1, 3, 255, 256, 257, 768, 771])
        kind = rng.choice([b"PLTE", b"tRNS"])
        chunks = [c for c in chunks if c[0] != kind]
        chunks.insert(1, [kind, bytes(rng.randrange(256) for _ in range(size))])
    body = b"".join(chunk(kind, content) for kind, content in chunks)
    return SIGNATURE + body


# ---------------------------------------------------------------------------------------------
# PLY seeds

PLY_TYPES = {"char": "b", "uchar": "B", "short": "h", "ushort": "H", "int": "i", "uint": "I", "float": "f",
             "double": "d"}  # fmt: skip
PLY_WIDTH, PLY_HEIGHT = 6, 4


def ply_seed(form: str, rng: random.Random) -> bytes:
    count = PLY_WIDTH * PLY_HEIGHT
    axis_type = rng.choice(["float", "double", "int", "short", "uchar"])
    props = [(name, axis_type) for name in "xyz"]
    if rng.random() < 0.5:
        props += [("nx", "float"), ("ny", "float"), ("nz", "float")]
    if rng.random() < 0.5:
        props += [("red", "uchar"), ("green", "uchar"), ("blue", "uchar")]
    rng.shuffle(props)
    vertex_list = rng.random() < 0.3
    faces = rng.random() < 0.4
    header = [f"ply", f"format {form} 1.0", f"comment width {PLY_WIDTH} height {PLY_HEIGHT}"]
    if faces:
        header += ["element face 3", "property list uchar int vertex_indices"]
    header += [f"element vertex {count}"] + [f"property {t} {n}" for n, t in props]
    if vertex_list:
        header.append("property list uchar float extra")
    header.append("end_header")
    out = ("\n".join(header) + "\n").encode()
    order = {"ascii": None, "binary_little_endian": "<", "binary_big_endian": ">"}[form]

    def values(kind: str) -> list:
        if kind in ("float", "double"):
            return [round(rng.uniform(-2, 2), 3)]
        return [rng.randint(0, 100)]

    def item(fields: list) -> bytes:
        if order is None:
            return (" ".join(str(v) for _, v in fields) + "\n").encode()
        return b"".join(struct.pack(order + PLY_TYPES[t], v) for t, v in fields)

    if faces:
        for _ in range(3):
            out += item([("uchar", 3)] + [("int", rng.randrange(count)) for _ in range(3)])
    for _ in range(count):
        fields = [(t, values(t)[0]) for _, t in props]
        if vertex_list:
            n = rng.randint(0, 3)
            fields += [("uchar", n)] + [("float", float(rng.randint(0, 9))) for _ in range(n)]
        out += item(fields)
    return out


def ply_seeds(rng: random.Random) -> list[bytes]:
    return [ply_seed(form, rng) for form in ("ascii", "binary_little_endian", "binary_big_endian") for _ in range(4)]


ODD_NUMBERS = ["0", "1", "-1", "23", "25", "4294967295", "4294967296", "18446744073709551615", "18446744073709551616",
               "9223372036854775807", "1e3", "0x10", "nan", "inf", "-inf", "1e999", "-0", "+5", "", "1" * 60, "."]  # fmt: skip


def mutate_ply_text(data: bytes, rng: random.Random) -> bytes | None:
    end = data.find(b"end_header\n")
    if end < 0:
        return None
    header, body = data[:end].decode().split("\n"), data[end + len(b"end_header\n") :]
    choice = rng.randrange(4)
    if choice == 0:  # a word of the header
        line = rng.randrange(len(header))
        words = header[line].split(" ")
        k = rng.randrange(len(words))
        words[k] = rng.choice(ODD_NUMBERS + list(PLY_TYPES) + ["list", "vertex", "x", "ascii", "binary_big_endian", "2.0"])
        header[line] = " ".join(words)
    elif choice == 1:  # header lines
        i = rng.randrange(len(header))
        if rng.random() < 0.5:
            del header[i]
        else:
            header.insert(rng.randrange(len(header) + 1), header[i])
    elif b"format ascii" in data:  # values and lines of an ASCII body
        lines = body.split(b"\n")
        i = rng.randrange(len(lines))
        words = lines[i].split(b" ")
        edit = rng.randrange(5)
        if edit == 0:
            words.insert(rng.randrange(len(words) + 1), rng.choice(ODD_NUMBERS).encode())
        elif edit == 1 and words:
            del words[rng.randrange(len(words))]
        elif edit == 2 and words:
            words[rng.randrange(len(words))] = rng.choice(ODD_NUMBERS).encode()
        elif edit == 3 and i + 1 < len(lines):
            lines[i : i + 2] = [lines[i] + b" " + lines[i + 1]]
            words = None
        else:
            lines.insert(i, b"")
            words = None
        if words is not None:
            lines[i] = b" ".join(words)
        body = b"\n".join(lines)
    else:  # a list count or a value of a binary body
        body = bytearray(body)
        if body:
            for _ in range(rng.randint(1, 3)):
                body[rng.randrange(len(body))] = rng.choice([0, 1, 0x7F, 0x80, 0xFF, rng.randrange(256)])
        body = bytes(body)
    return ("\n".join(header) + "\n").encode() + b"end_header\n" + body


# ---------------------------------------------------------------------------------------------
# Setting files

ODD_VALUES = [None, True, False, -1, 0, 1, 2**31, 2**64, -(2**63), 1e308, -1e-308, 0.5, "", "x" * 300, [], {},
              [1, 2, 3], {"a": 1}, [[[[[[]]]]]]]  # fmt: skip


def mutate_setting_json(data: bytes, rng: random.Random) -> bytes | None:
    try:
        document = json.loads(data)
    except ValueError:
        return None
    choice = rng.randrange(4)
    if choice == 3:
        return data + rng.choice([b"\0", b"\0garbage", b"\0\0\0", b" \0 {}", b"\n\x00\xff"])
    parents = []

    def walk(node):
        if isinstance(node, dict):
            for key in node:
                parents.append((node, key))
                walk(node[key])
        elif isinstance(node, list):
            for k in range(len(node)):
                parents.append((node, k))
                walk(node[k])

    walk(document)
    parent, key = rng.choice(parents)
    if choice == 0:
        parent[key] = rng.choice(ODD_VALUES)
    elif choice == 1 and isinstance(parent, dict):
        del parent[key]
    elif isinstance(parent, dict):
        parent[rng.choice(["extra", "version", key + "_"])] = rng.choice(ODD_VALUES)
    else:
        parent.append(rng.choice(ODD_VALUES))
    return json.dumps(document).encode()


# ---------------------------------------------------------------------------------------------
# Any file


def mutate_bytes(data: bytes, rng: random.Random) -> bytes:
    data = bytearray(data)
    for _ in range(rng.randint(1, 3)):
        edit = rng.randrange(6)
        at = rng.randrange(len(data) + 1)
        if edit == 0 and data:
            data[min(at, len(data) - 1)] ^= 1 << rng.randrange(8)
        elif edit == 1:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 16)))
        elif edit == 2:
            del data[at : at + rng.randint(1, 64)]
        elif edit == 3:
            data[at:at] = data[at : at + rng.randint(1, 256)] * rng.randint(1, 4)
        elif edit == 4:
            del data[at:]
        elif data:
            data[min(at, len(data) - 1)] = rng.choice([0, 0xFF, 0x7F, 0x80, ord("\n"), ord(" ")])
    return bytes(data)


# ---------------------------------------------------------------------------------------------
# Recordings: the .npy header is the part a reader must not trust


def mutate_npy_header(data: bytes, rng: random.Random) -> bytes | None:
    end = data.find(b"\n")
    if not data.startswith(b"\x93NUMPY") or end < 0:
        return None
    header = data[10:end + 1].decode("latin-1")
    choice = rng.randrange(5)
    if choice == 0:
        header = header.replace("(64, 96, 3)", rng.choice(["(64, 96)", "(4294967296, 4294967296, 3)", "(0, 96, 3)",
                                                          "(64, 96, 3, 1)", "()", "(-1, 96, 3)", "(64,"]))
    elif choice == 1:
        header = header.replace("'<f8'", rng.choice(["'<f4'", "'>f8'", "'|u1'", "'O'", "''", "<f8"]))
    elif choice == 2:
        header = header.replace("False", rng.choice(["True", "0", "None", ""]))
    elif choice == 3:  # a header length that does not match the header
        return data[:8] + struct.pack("<H", rng.choice([0, 1, 0xFFFF, len(header) + 1])) + data[10:]
    else:
        return data[:rng.randrange(len(data))]
    encoded = header.encode("latin-1")
    return data[:8] + struct.pack("<H", len(encoded)) + encoded + data[end + 1:]


# A tar of a recording: its headers' fields, changed with or without their checksum mended.
TAR_FIELDS = {"name": (0, 100), "size": (124, 12), "checksum": (148, 8), "type": (156, 1), "magic": (257, 8),
              "prefix": (345, 155)}
TAR_VALUES = [b"../escape", b"/absolute", b"./", b"77777777777\0", b"00000001000\0", b"99999999999\0",
              b"\x80\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", b"x", b"5", b"1", b"L", b"g", b"", b"\0" * 12]


def tar_headers(data: bytes) -> list[int]:
    """The offsets of the header blocks, as their sizes place them."""
    offsets, at = [], 0
    while at + 512 <= len(data) and data[at:at + 512].strip(b"\0"):
        offsets.append(at)
        try:
            size = int(data[at + 124:at + 136].strip(b"\0 ") or b"0", 8)
        except ValueError:
            break
        at += 512 + (size + 511) // 512 * 512
    return offsets


def mutate_tar_header(data: bytes, rng: random.Random) -> bytes | None:
    offsets = tar_headers(data)
    if not offsets:
        return None
    at = rng.choice(offsets)
    start, length = TAR_FIELDS[rng.choice(list(TAR_FIELDS))]
    value = rng.choice(TAR_VALUES)[:length].ljust(length, b"\0")
    block = bytearray(data[at:at + 512])
    block[start:start + length] = value
    if rng.random() < 0.8 and start != 148:  # mended, so that the change reaches the reader
        block[148:156] = b" " * 8
        block[148:156] = b"%06o\0 " % sum(block)
    return data[:at] + bytes(block) + data[at + 512:]


STRUCTURED = {"png": mutate_png_chunks, "ply": mutate_ply_text, "settings": mutate_setting_json,
              "manifest": mutate_setting_json, "npy": mutate_npy_header, "tar": mutate_tar_header}


def mutant(kind: str, seed: bytes, rng: random.Random) -> bytes:
    if rng.random() < 0.6:
        changed = STRUCTURED[kind](seed, rng)
        if changed is not None:
            return changed
    return mutate_bytes(seed, rng)


# ---------------------------------------------------------------------------------------------
# Loading and checking


def tar_of(folder: str) -> bytes:
    """The recording's folder as the recorder packs it: an uncompressed POSIX tar, pax headers included."""
    import io
    import tarfile

    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as archive:
        archive.add(os.path.join(folder, "manifest.json"), arcname="manifest.json")
        for root, _, files in sorted(os.walk(os.path.join(folder, "captures"))):
            for name in sorted(files):
                path = os.path.join(root, name)
                archive.add(path, arcname=os.path.relpath(path, folder))
        # A long name, so that the seed holds a pax header for the reader to follow.
        archive.add(os.path.join(folder, "manifest.json"), arcname="long/" + "n" * 120 + ".json")
    return buffer.getvalue()


def under_sanitizer() -> bool:
    with open("/proc/self/maps") as maps:
        text = maps.read()
    return "libasan" in text or "libubsan" in text


def _status_kib(field: str) -> int:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field):
                return int(line.split()[1])
    return 0


class Loader:
    def __init__(self, work: str, check_memory: bool):
        import PyZOX
        import zoxsim

        self.PyZOX, self.work, self.check_memory = PyZOX, work, check_memory
        zoxsim.reset()
        zoxsim.set_devices([{"image_size": {"width": 96, "height": 64}}] * 2)
        PyZOX.SystemInit()
        import zox

        # The recording is made first, while its device is free.
        self.zoxsim, self.recording = zoxsim, os.path.join(work, "recording")
        zox.record(os.path.join(work, "seed-recording"), count=1)
        with open(os.path.join(work, "seed-recording", "manifest.json"), "rb") as file:
            self.manifest_seeds = [file.read()]
        with open(os.path.join(work, "seed-recording", "captures", "000000", "points.npy"), "rb") as file:
            self.npy_seeds = [file.read()]
        self.tar_seeds = [tar_of(os.path.join(work, "seed-recording"))]
        first, second = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][:2]
        self.cameras = {"X1": PyZOX.X1.Create(first, PyZOX.CameraID.CameraID_Left), "X2": PyZOX.X2.Create(second)}
        assert all(camera.Open() for camera in self.cameras.values())
        self.setting_seeds = []
        for name, camera in self.cameras.items():
            path = os.path.join(work, f"seed-{name}.json")
            assert camera.SaveSettingToFile(path), PyZOX.GetLastErrorMessage()
            with open(path, "rb") as file:
                self.setting_seeds.append(file.read())

    def load(self, kind: str, path: str) -> tuple[bool, int, tuple[int, str]]:
        """Loads the file: whether it loaded, the bytes of what it gave and the last error right
        after the loading call."""
        PyZOX = self.PyZOX
        if kind == "png":
            image = PyZOX.Image.CreateFromFile(path)
            error = PyZOX.GetLastError(), self.message()
            if not image.IsValid():
                return False, 0, error
            size = image.GetSize()
            channels = 1 if image.GetType() == PyZOX.ImageTypeEnum.Mono8 else 3
            shape = np.asarray(image).shape
            PyZOX.Image.Destroy(image)
            if shape[:2] != (size.height, size.width):
                raise AssertionError(f"the array is {shape} for an image of {size.width} x {size.height}")
            return True, size.width * size.height * channels, error
        if kind == "ply":
            size = PyZOX.Size(PLY_WIDTH, PLY_HEIGHT)
            point_map = PyZOX.PointMap.CreateFromFile(path, size, PyZOX.PointMapUnitEnum.Millimeter)
            error = PyZOX.GetLastError(), self.message()
            if not point_map.IsValid():
                return False, 0, error
            PyZOX.PointMapDestroy(point_map)
            return True, PLY_WIDTH * PLY_HEIGHT * 24, error
        if kind in ("manifest", "npy", "tar"):
            return self.replay(kind, path)
        loaded = self.cameras[self.camera_for(path)].LoadSettingFromFile(path)
        return bool(loaded), 0, (PyZOX.GetLastError(), self.message())

    def replay(self, kind: str, path: str) -> tuple[bool, int, tuple[int, str]]:
        """The seed recording with the file in place of its manifest or its points (or the file
        itself, a tar of the recording), replayed by a device of its own beside the two cameras'
        devices, and captured once."""
        PyZOX, import_shutil = self.PyZOX, __import__("shutil")
        if kind != "tar":
            if os.path.exists(self.recording):
                import_shutil.rmtree(self.recording)
            import_shutil.copytree(os.path.join(self.work, "seed-recording"), self.recording)
            target = "manifest.json" if kind == "manifest" else os.path.join("captures", "000000", "points.npy")
            import_shutil.copyfile(path, os.path.join(self.recording, target))
        try:
            self.zoxsim.set_devices([{"recording": path if kind == "tar" else self.recording, "sn": "ZXREPLAY"}])
        except ValueError:
            return False, 0, (PyZOX.GetLastError(), self.message())
        finally:
            self.cameras_stale = True
        camera = PyZOX.X1.Create(PyZOX.SystemFindDevice("ZXREPLAY"), PyZOX.CameraID.CameraID_Left)
        try:
            if not (camera.IsValid() and camera.Open() and camera.Capture()):
                return False, 0, (PyZOX.GetLastError(), self.message())
            point_map = camera.GetPointMap()
            size = point_map.GetSize()
            return True, size.width * size.height * 48, (PyZOX.GetLastError(), self.message())
        finally:
            if camera.IsValid():
                PyZOX.X1.Destroy(camera)

    def reopen_cameras(self) -> None:
        """The setting files' cameras, again after a recording's device set replaced theirs."""
        PyZOX = self.PyZOX
        self.zoxsim.set_devices([{"image_size": {"width": 96, "height": 64}}] * 2)
        first, second = PyZOX.SystemListDevices(PyZOX.SystemListDeviceTypeEnum.All)[1][:2]
        self.cameras = {"X1": PyZOX.X1.Create(first, PyZOX.CameraID.CameraID_Left), "X2": PyZOX.X2.Create(second)}
        assert all(camera.Open() for camera in self.cameras.values())
        self.cameras_stale = False

    @staticmethod
    def camera_for(path: str) -> str:
        """The camera kind a setting file names, so that most mutants reach its settings."""
        with open(path, "rb") as file:
            return "X2" if b'"camera": "X2"' in file.read() else "X1"

    def message(self) -> str:
        try:
            return self.PyZOX.GetLastErrorMessage()
        except UnicodeDecodeError:  # reported by the tests of the messages themselves
            return "(not UTF-8)"

    def check(self, kind: str, path: str) -> tuple[str | None, bool]:
        """A problem with the load of one file (or None) and whether it loaded."""
        PyZOX = self.PyZOX
        if self.check_memory:
            with open("/proc/self/clear_refs", "w") as refs:
                refs.write("5")  # the high-water mark restarts from the resident size
            before = _status_kib("VmRSS:")
        # A call failing in a known way first, so that a stale error cannot pass for the load's.
        PyZOX.Image().IsValid()
        sentinel = PyZOX.GetLastError(), self.message()
        if kind == "settings" and getattr(self, "cameras_stale", False):
            self.reopen_cameras()
            PyZOX.Image().IsValid()
            sentinel = PyZOX.GetLastError(), self.message()
        loaded, returned, error = self.load(kind, path)
        if self.check_memory:
            grown = (_status_kib("VmHWM:") - before) * 1024
            if grown > 2 * returned + MEMORY_SLACK:
                return f"the load took {grown / MIB:.0f} MiB for a result of {returned / MIB:.1f} MiB", loaded
        if not loaded and (error == sentinel or not 1 <= error[0] <= 9 or not error[1]):
            return f"the load failed with last error {error}", loaded
        return None, loaded


def run(count: int, seed: int, work: str, check_memory: bool | None = None) -> dict:
    """Loads `count` mutants (and every seed); a report of the problems found."""
    if check_memory is None:
        check_memory = not under_sanitizer()
    rng = random.Random(seed)
    loader = Loader(work, check_memory)
    seeds = {"png": png_seeds(rng), "ply": ply_seeds(rng), "settings": loader.setting_seeds,
             "manifest": loader.manifest_seeds, "npy": loader.npy_seeds, "tar": loader.tar_seeds}
    report = {"seed": seed, "count": count, "memory_checked": check_memory, "loaded": {}, "problems": []}
    progress = os.path.join(work, "progress")

    def one(kind: str, data: bytes, label: str) -> None:
        path = os.path.join(work, f"case.{kind}")
        with open(path, "wb") as file:
            file.write(data)
        with open(progress, "w") as file:  # names the case a crash interrupts
            file.write(f"{kind} {label}\n")
        problem, loaded = loader.check(kind, path)
        report["loaded"][kind] = report["loaded"].get(kind, 0) + loaded
        if problem:
            kept = os.path.join(work, f"problem-{len(report['problems'])}.{kind}")
            os.replace(path, kept)
            report["problems"].append({"kind": kind, "case": label, "file": kept, "problem": problem})
        return loaded

    for kind, files in seeds.items():
        for k, data in enumerate(files):
            # A seed must load: a loader refusing valid files would pass every mutant.
            if not one(kind, data, f"seed {k}"):
                report["problems"].append({"kind": kind, "case": f"seed {k}", "problem": "a valid seed did not load"})
    kinds = ["png"] * 5 + ["ply"] * 3 + ["settings"] * 2 + ["manifest", "npy", "tar"]
    for k in range(count):
        kind = rng.choice(kinds)
        data = mutant(kind, rng.choice(seeds[kind]), rng)
        one(kind, data, f"mutant {k}")
    return report


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--work", help="directory for the cases (default: a new temporary one)")
    parser.add_argument("--replay", help="load this one file")
    parser.add_argument("--kind", choices=sorted(STRUCTURED), help="the kind of the replayed file")
    args = parser.parse_args(argv)
    work = args.work or tempfile.mkdtemp(prefix="zox-file-mutations-")
    if args.replay:
        loader = Loader(work, not under_sanitizer())
        problem, loaded = loader.check(args.kind, args.replay)
        print(problem or ("loaded" if loaded else f"refused: {loader.message()}"))
        return 0
    report = run(args.count, args.seed, work)
    print(json.dumps(report))
    return 1 if report["problems"] else 0


if __name__ == "__main__":
    sys.exit(main())
