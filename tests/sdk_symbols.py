"""Direct calls into the loaded libZOX.so.1, for SDK calls the module never makes the way a test
needs them (a caller's memory, raw data pointers, values outside an enumeration)."""

import ctypes
import os

SDK = ctypes.CDLL("libZOX.so.1", mode=os.RTLD_NOLOAD | os.RTLD_NOW)


class CSize(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int)]


class CHandle(ctypes.Structure):
    _fields_ = [("first", ctypes.c_uint32), ("second", ctypes.c_uint32)]


def sdk_function(symbol, restype, *argtypes):
    function = getattr(SDK, symbol)
    function.restype, function.argtypes = restype, list(argtypes)
    return function
