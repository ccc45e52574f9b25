#pragma once
// How bindings are registered. Classes are registered as `bound_class<T>` and module functions
// with `def(m, ...)`: every method, static method, constructor and function registered so runs
// with the interpreter lock released (module/conventions.hpp, `gil_released`), except the ones
// named in `kKeepsLock`. Property accessors, array views and enumeration members make no SDK
// call and keep the lock.
//
// tests/test_lock_release.py blocks the SDK call of every binding that makes one and checks that
// another Python thread runs meanwhile (or, for the list below, that none does).

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "module/conventions.hpp"

namespace pyzox {

// The bindings that keep the interpreter lock for their whole call, by "Class.method" (a
// constructor is "Class.__init__"). The confidence and correspondence maps call the SDK with the
// lock held; the X2 scan-count accessors touch only the record.
inline constexpr std::string_view kKeepsLock[] = {
    "ConfidenceMap.__init__",
    "ConfidenceMap.IsValid",
    "ConfidenceMap.GetSize",
    "CorrespondMap.__init__",
    "CorrespondMap.IsValid",
    "CorrespondMap.GetSize",
    "X2_CaptureOptions.GetHDRScanTimesContent",
    "X2_CaptureOptions.SetHDRScanTimesContent",
};

inline bool keeps_lock(std::string_view qualified_name) {
    return std::find(std::begin(kKeepsLock), std::end(kKeepsLock), qualified_name) != std::end(kKeepsLock);
}

// A module function.
template <class F, class... Extra>
void def(py::module_& m, const char* name, F&& f, const Extra&... extra) {
    if (keeps_lock(name)) {
        m.def(name, std::forward<F>(f), extra...);
    } else {
        m.def(name, std::forward<F>(f), extra..., release_gil());
    }
}

// A class. It offers only the registrations above and the lock-keeping accessors, so nothing can
// be added to it that skips the decision.
template <class T>
class bound_class : private py::class_<T> {
    using base = py::class_<T>;
    static_assert(converts_constructed_only<T>, "list the class in module/constructed.hpp");

public:
    template <class... Extra>
    bound_class(py::handle scope, const char* name, const Extra&... extra)
        : base(scope, name, extra...), name_(name) {}

    template <class F, class... Extra>
    bound_class& def(const char* name, F&& f, const Extra&... extra) {
        if (keeps_lock(qualified(name))) {
            base::def(name, std::forward<F>(f), extra...);
        } else {
            base::def(name, std::forward<F>(f), extra..., release_gil());
        }
        return *this;
    }

    template <class... Args, class... Extra>
    bound_class& def(const py::detail::initimpl::constructor<Args...>& init, const Extra&... extra) {
        if (keeps_lock(qualified("__init__"))) {
            base::def(init, extra...);
        } else {
            base::def(init, extra..., release_gil());
        }
        return *this;
    }

    template <class F, class... Extra>
    bound_class& def_static(const char* name, F&& f, const Extra&... extra) {
        if (keeps_lock(qualified(name))) {
            base::def_static(name, std::forward<F>(f), extra...);
        } else {
            base::def_static(name, std::forward<F>(f), extra..., release_gil());
        }
        return *this;
    }

    template <class... A>
    bound_class& def_readwrite(A&&... a) {
        base::def_readwrite(std::forward<A>(a)...);
        return *this;
    }

    template <class... A>
    bound_class& def_readonly(A&&... a) {
        base::def_readonly(std::forward<A>(a)...);
        return *this;
    }

    template <class... A>
    bound_class& def_property_readonly(A&&... a) {
        base::def_property_readonly(std::forward<A>(a)...);
        return *this;
    }

    template <class... A>
    bound_class& def_buffer(A&&... a) {
        base::def_buffer(std::forward<A>(a)...);
        return *this;
    }

private:
    std::string qualified(const char* name) const { return name_ + "." + name; }

    std::string name_;
};

}  // namespace pyzox
