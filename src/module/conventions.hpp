#pragma once
// Conventions shared by every binding.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>  // every translation unit sees the same casters for vectors

#include "module/constructed.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pyzox {

namespace py = pybind11;

// The interpreter lock released for a scope: arguments are converted with the lock held, the SDK
// is called without it, and results are converted once it is held again. Bindings get it from
// their registration (module/registration.hpp), never one by one.
//
// Taking the lock back survives the interpreter's exit: a daemon thread that comes back from the
// SDK while the interpreter finalises, or after it has finalised, is parked for good instead of
// being ended by CPython, whose way of ending it cannot unwind through C++ frames (the process
// would abort). The process then exits around the parked thread.
class gil_released {
public:
    gil_released();
    ~gil_released();
    gil_released(const gil_released&) = delete;
    gil_released& operator=(const gil_released&) = delete;

private:
    PyThreadState* state_;
};

// The call guard of a binding that releases the lock. It also destroys by-value parameters
// without the lock, so bindings take Python objects by const reference.
using release_gil = py::call_guard<gil_released>;

// Text arguments the SDK takes as NUL-terminated pointers. pybind11 takes a str (as UTF-8), bytes
// or a bytearray for them, and None as a null pointer; the text lives until the call returns.
using text_arg = const char*;

// Handles and records: arguments are taken by value (or by const reference to the Python
// object's own copy), so pybind11 refuses None for them with the TypeError of a failed overload
// before any SDK call; results returned by value become new Python objects owning their copy.

namespace detail {

template <auto Method, class = decltype(Method)>
struct SelfByReference;

template <auto Method, class C, class R, class... A>
struct SelfByReference<Method, R (C::*)(A...)> {
    static R call(C& self, A... args) { return (self.*Method)(std::forward<A>(args)...); }
};

template <auto Method, class C, class R, class... A>
struct SelfByReference<Method, R (C::*)(A...) const> {
    static R call(const C& self, A... args) { return (self.*Method)(std::forward<A>(args)...); }
};

}  // namespace detail

// SDK member functions are bound as `method<&ZOX::Class::Function>`, which takes `self` by
// reference. Given a bare member pointer, pybind11 would let `Class.Function(None)` through as a
// null `this` and call the SDK on it; by reference, None ends in the TypeError of a failed
// overload before any SDK call, like every other class argument.
template <auto Method>
inline constexpr auto method = &detail::SelfByReference<Method>::call;

// Out-values get a defined value, all bytes zero, before the SDK writes (or fails to write) them.
template <class T>
void zero_fill(T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "out-values are plain SDK values");
    std::memset(static_cast<void*>(&value), 0, sizeof value);
}

// Calls `sdk(&out...)` with zero-filled out-values and returns the result tuple (status, out...).
// Use it inside a binding that releases the lock: the tuple holds only native values.
template <class... Outs, class Call>
auto with_outs(Call&& sdk) {
    std::tuple<Outs...> outs;
    std::apply([](auto&... out) { (zero_fill(out), ...); }, outs);
    auto status = std::apply([&](auto&... out) { return sdk(&out...); }, outs);
    return std::tuple_cat(std::make_tuple(status), std::move(outs));
}

// The number of values in a rows x cols grid of `per_cell` values each, for storage the module
// allocates for the SDK to fill. A negative count, or one an int cannot hold (the SDK counts in
// int), is no size at all: std::bad_alloc, which Python sees as MemoryError, before any SDK call.
// The product is formed so that it cannot overflow on the way.
inline std::size_t grid_values(int rows, int cols, int per_cell) {
    const std::int64_t cells = std::int64_t{rows} * cols;  // below 2^62 in magnitude: exact
    if (cells < 0 || per_cell < 0) throw std::bad_alloc();
    if (per_cell != 0 && cells > INT_MAX / per_cell) throw std::bad_alloc();
    return static_cast<std::size_t>(cells * per_cell);
}

// The text of a fixed-size character field: up to its first NUL, and never past the field when
// the SDK left no NUL in it.
template <std::size_t N>
std::string_view fixed_text(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

// A text result that Python receives as bytes rather than str; built without the lock.
struct bytes_result {
    std::string bytes;
};

template <std::size_t N>
bytes_result fixed_bytes(const char (&field)[N]) {
    return {std::string(fixed_text(field))};
}

}  // namespace pyzox

namespace pybind11::detail {

template <>
struct type_caster<pyzox::bytes_result> {
    PYBIND11_TYPE_CASTER(pyzox::bytes_result, const_name("bytes"));
    bool load(handle, bool) { return false; }  // a result type only
    static handle cast(const pyzox::bytes_result& result, return_value_policy, handle) {
        return bytes(result.bytes).release();
    }
};

}  // namespace pybind11::detail
