#pragma once
// The entry every SDK function of the library goes through. A function names itself (by
// this_function(), below), lists its parameters with their roles, and hands its real work to the
// simulator:
//
//     return entry<this_function()>(params(in(*this), in(options)), [&] { return camera.capture(options); });
//
// The entry journals the arguments, waits while the function is held, consults the script table,
// and either decodes a scripted result and outs or runs the body. A body that throws fails the call through the last error.

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "core/codec.hpp"
#include "core/errors.hpp"
#include "core/hold.hpp"
#include "core/journal.hpp"
#include "core/locks.hpp"
#include "core/records.hpp"
#include "core/registry.hpp"
#include "core/running.hpp"
#include "core/script.hpp"

namespace zoxsim {

// Parameter roles. Each knows how it is journalled and, for the ones the SDK writes through,
// how a scripted out value is checked and written.

// A value the SDK only reads: passed by value or by const reference, `*this` included.
template <class T>
struct In {
    const T& value;
    static constexpr bool is_out = false;
    static std::string type_name() { return Codec<T>::type_name(); }
    Value encode() const { return Codec<T>::encode(value); }
};

// A pointer to data the SDK reads or fills by its own rules (pixel memory, float lists): the
// journal shows its address.
template <class T>
struct Data {
    const T* pointer;
    static constexpr bool is_out = false;
    static std::string type_name() { return "a data pointer"; }
    Value encode() const { return Value::address(pointer); }
};

// A single value the SDK writes through a pointer or reference.
template <class T>
struct Out {
    T* pointer;
    static constexpr bool is_out = true;
    static std::string type_name() { return Codec<T>::type_name(); }
    static std::string check(const Value& v) { return Codec<T>::check(v); }
    Value encode() const { return Value::address(pointer); }
    void write(const Value& v) const {
        if (pointer) Codec<T>::decode(v, *pointer);
    }
};

// An array of `capacity` elements the SDK fills; a scripted list longer than the capacity the
// caller gave is cut to it.
template <class T>
struct OutArray {
    T* pointer;
    std::size_t capacity;
    static constexpr bool is_out = true;
    static std::string type_name() { return "a list of " + Codec<T>::type_name(); }
    static std::string check(const Value& v) {
        const List* list = v.get<List>();
        if (!list) return std::string("expected ") + type_name() + ", got " + kind_name(v);
        return check_items<T>(*list);
    }
    Value encode() const { return Value::address(pointer); }
    void write(const Value& v) const {
        if (!pointer) return;
        const List& list = *v.get<List>();
        std::size_t count = std::min(list.size(), capacity);
        for (std::size_t k = 0; k < count; ++k) Codec<T>::decode(list[k], pointer[k]);
    }
};

// A text buffer of `capacity` bytes the SDK fills. Scripted bytes that fill the buffer are
// written without a terminating NUL, as a faulty SDK might, so callers can be tested for it.
struct OutText {
    char* pointer;
    std::size_t capacity;
    static constexpr bool is_out = true;
    static std::string type_name() { return "bytes"; }
    static std::string check(const Value& v) {
        return v.get<Bytes>() ? "" : std::string("expected bytes, got ") + kind_name(v);
    }
    Value encode() const { return Value::address(pointer); }
    void write(const Value& v) const {
        if (!pointer || capacity == 0) return;
        const std::string& bytes = v.get<Bytes>()->data;
        std::size_t count = std::min(bytes.size(), capacity);
        std::copy_n(bytes.data(), count, pointer);
        if (count < capacity) pointer[count] = '\0';
    }
};

// A value the SDK reads and may change in place (a handle it replaces, options it adjusts):
// journalled by the value it had on entry, and written back like an out-parameter.
template <class T>
struct InOut {
    T& value;
    static constexpr bool is_out = true;
    static std::string type_name() { return Codec<T>::type_name(); }
    static std::string check(const Value& v) { return Codec<T>::check(v); }
    Value encode() const { return Codec<T>::encode(value); }
    void write(const Value& v) const { Codec<T>::decode(v, value); }
};

template <class T>
In<T> in(const T& value) { return {value}; }
template <class T>
Data<T> data(const T* pointer) { return {pointer}; }
template <class T>
Out<T> out(T* pointer) { return {pointer}; }
template <class T>
OutArray<T> out_array(T* pointer, std::size_t capacity) { return {pointer, capacity}; }
inline OutText out_text(char* pointer, std::size_t capacity) { return {pointer, capacity}; }
template <class T>
InOut<T> inout(T& value) { return {value}; }

template <class... P>
std::tuple<P...> params(P... roles) {
    return {roles...};
}

// A function name usable as a template argument, so that each SDK function's description is
// a template variable initialised when the library loads.
struct FunctionName {
    static constexpr std::size_t capacity = 128;
    char text[capacity]{};
    std::size_t size = 0;

    constexpr FunctionName() = default;
    template <std::size_t N>
    constexpr FunctionName(const char (&name)[N]) : size(N - 1) {
        static_assert(N <= capacity, "a function name longer than FunctionName holds");
        std::copy_n(name, N, text);
    }

    // "X1::Capture" for "ZOX::X1::Capture", as the simulator's messages name functions.
    constexpr std::string_view member() const {
        const std::string_view name(text, size);
        return name.starts_with("ZOX::") ? name.substr(5) : name;
    }
};

namespace detail {
// Never defined: an entry whose name is not an SDK function's calls it, and does not compile.
void entry_outside_an_sdk_function();
}  // namespace detail

// The SDK function whose definition this is called in, taken from the compiler's name of it:
// "ZOX::X1::CheckRoi" inside `bool X1::CheckRoi(ROI roi)`, "ZOX::Compensator_FixedMarkers::
// ~Compensator_FixedMarkers" in that destructor. So an entry reads
//
//     return entry<this_function()>(params(in(*this), in(roi)), [&] { return cameras::check_roi(*this, roi); });
//
// and its journal name and its messages' name are the member it stands for, never typed.
consteval FunctionName this_function(std::source_location where = std::source_location::current()) {
    // "bool ZOX::X1::CheckRoi(ZOX::ROI)": the qualified name between the last space before the
    // parameter list (none for constructors) and that list.
    const std::string_view pretty = where.function_name();
    const std::size_t open = pretty.find('(');
    if (open == std::string_view::npos) detail::entry_outside_an_sdk_function();
    const std::size_t space = pretty.rfind(' ', open);
    const std::size_t start = space == std::string_view::npos ? 0 : space + 1;
    const std::string_view name = pretty.substr(start, open - start);
    if (!name.starts_with("ZOX::") || name.size() >= FunctionName::capacity) detail::entry_outside_an_sdk_function();
    FunctionName function;
    std::copy_n(name.data(), name.size(), function.text);
    function.size = name.size();
    return function;
}

namespace detail {

template <class P>
ParamInfo describe_param() {
    ParamInfo info{P::type_name(), P::is_out, nullptr};
    if constexpr (P::is_out) info.check = &P::check;
    return info;
}

template <class R, class... P>
FunctionInfo describe(const char* name) {
    FunctionInfo info;
    info.name = name;
    info.returns_void = std::is_void_v<R>;
    if constexpr (!std::is_void_v<R>) {
        info.return_type = Codec<R>::type_name();
        info.check_return = &Codec<R>::check;
    }
    info.params = {describe_param<P>()...};
    return info;
}

template <class... P>
List encode_args(const std::tuple<P...>& args) {
    return std::apply([](const auto&... p) { return List{p.encode()...}; }, args);
}

template <class... P>
void write_outs(const std::tuple<P...>& args, const List& outs) {
    std::size_t k = 0;
    auto write_one = [&](const auto& p) {
        if constexpr (std::decay_t<decltype(p)>::is_out) {
            if (!outs[k].is_none()) p.write(outs[k]);
            ++k;
        }
    };
    std::apply([&](const auto&... p) { (write_one(p), ...); }, args);
}

template <class R>
R scripted_result(const Value& returns) {
    if constexpr (!std::is_void_v<R>) {
        R result{};
        Codec<R>::decode(returns, result);
        return result;
    }
}

}  // namespace detail

template <FunctionName Name, class R, class... P>
inline const FunctionInfo& function_info = register_function(detail::describe<R, P...>(Name.text));

// What an int result means. Most of the SDK's ints are statuses, 0 for success, and fail<int>
// gives their nonzero error code; a few are flags, nonzero for success, whose failure is 0
// (their bodies fail with `return fail<bool>(...)`). The entry fails a throwing body the same way.
enum class IntResult { Status, Flag };

template <class R, IntResult Kind>
R failure(ErrorCode code, std::string message) {
    if constexpr (std::is_same_v<R, int> && Kind == IntResult::Flag) {
        return fail<bool>(code, std::move(message)) ? 1 : 0;
    } else {
        return fail<R>(code, std::move(message));
    }
}

template <FunctionName Name, IntResult Kind = IntResult::Status, class... P, class Body>
auto entry(std::tuple<P...> args, Body&& body) -> std::invoke_result_t<Body&> {
    using R = std::invoke_result_t<Body&>;
    const FunctionInfo& function = function_info<Name, R, P...>;
    if (journal_enabled()) record_call(function, detail::encode_args(args));
    wait_if_held(function);
    if (std::optional<ScriptedCall> scripted = take_script(function)) {
        if (scripted->outs) detail::write_outs(args, *scripted->outs);
        return detail::scripted_result<R>(scripted->returns);
    }
    try {
        RunningFunction running(Name.member());
        return body();
    } catch (const LostLock& lost) {
        return failure<R, Kind>(lost.code, std::string(Name.member()) + ": " + lost.what());
    } catch (const Failure& failure_found) {
        return failure<R, Kind>(failure_found.code, failure_found.what());
    } catch (const std::bad_alloc&) {
        return failure<R, Kind>(ErrorCode::OutOfMemory, "out of memory");
    } catch (const std::exception& error) {
        return failure<R, Kind>(ErrorCode::Internal, error.what());
    } catch (...) {
        return failure<R, Kind>(ErrorCode::Internal, "unknown internal error");
    }
}

}  // namespace zoxsim
