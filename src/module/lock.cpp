// The interpreter lock around SDK calls, and how a thread takes it back.

#include <Python.h>
#include <unistd.h>

#include "module/conventions.hpp"

namespace pyzox {
namespace {

// The interpreter has finalised: no thread may run Python again. (While it finalises, the
// finalising thread itself may still call bindings, from a __del__ for example; CPython tells
// the other threads apart when they ask for the lock.)
bool interpreter_gone() { return !Py_IsInitialized() && !_Py_IsFinalizing(); }

[[noreturn]] void park_forever() {
    for (;;) pause();
}

// CPython ends a daemon thread that asks for the lock once finalisation has begun with
// pthread_exit, whose forced unwinding would run through pybind11's dispatcher (which holds
// Python objects) and through noexcept frames, aborting the process. Finalisation can begin while
// this thread waits for the lock, so that unwinding is caught here too, and the thread parked
// inside the handler: the unwinding never goes further, and the process ends around it.
void take_back(PyThreadState* state) {
    if (interpreter_gone()) park_forever();
    try {
        PyEval_RestoreThread(state);
    } catch (...) {
        // Only pthread_exit's forced unwinding can leave PyEval_RestoreThread (caught as `...`:
        // its exception object is null, which a catch by reference would bind to).
        park_forever();
    }
}

}  // namespace

gil_released::gil_released() : state_(PyEval_SaveThread()) {}

gil_released::~gil_released() { take_back(state_); }

}  // namespace pyzox
