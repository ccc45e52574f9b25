// Tests of the virtual SDK's core that are easier to state in C++ than through Python: handle
// tables, the codecs and the entry mechanism on functions defined here for the purpose.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <doctest/doctest.h>

#include "core/control.hpp"
#include "core/entry.hpp"
#include "core/handles.hpp"
#include "core/locks.hpp"
#include "core/registry.hpp"
#include "core/running.hpp"
#include "core/utf8.hpp"
#include "core/parallel.hpp"

namespace {

template <class F>
std::string invalid_argument_of(F&& f) {
    try {
        f();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

zoxsim::Words words_of(const ZOX::Image& image) { return zoxsim::HandleAccess::words(image); }

struct Thing {
    int value = 0;
};

// Functions of the shapes the SDK has, built on the same entry as the SDK's own.
int scale(const ZOX::Image& image, int factor, const char* label) {
    return zoxsim::entry<"test::scale">(
        zoxsim::params(zoxsim::in(image), zoxsim::in(factor), zoxsim::in(label)), [&] {
            if (factor < 0) throw std::runtime_error("negative factor");
            return factor * 2;
        });
}

// An int that is a flag, nonzero for success.
int flagged(int factor) {
    return zoxsim::entry<"test::flagged", zoxsim::IntResult::Flag>(zoxsim::params(zoxsim::in(factor)), [&] {
        if (factor < 0) throw std::runtime_error("negative factor");
        return 1;
    });
}

bool fill(ZOX::Size* size, float* values, std::size_t count, char* text, ZOX::Image& image) {
    return zoxsim::entry<"test::fill">(
        zoxsim::params(zoxsim::out(size), zoxsim::out_array(values, count), zoxsim::out_text(text, 4),
                       zoxsim::inout(image)),
        [&] { return true; });
}

bool fill() {
    return zoxsim::entry<"test::fill">(zoxsim::params(), [&] { return false; });
}

const char* label() {
    return zoxsim::entry<"test::label">(zoxsim::params(), [] { return "real"; });
}

}  // namespace

// Functions named as the SDK's are, so that their entries name themselves.
namespace ZOX::EntryNames {
// Each appends the name its body runs under to `seen`.
void Inner(std::string* seen) {
    zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::data(seen)),
                                           [&] { *seen += std::string(zoxsim::running_function()) + ";"; });
}
void Outer(std::string* seen) {
    zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::data(seen)), [&] {
        Inner(seen);
        *seen += std::string(zoxsim::running_function()) + ";";
    });
}
}  // namespace ZOX::EntryNames

namespace {

TEST_CASE("an entry takes its name from the function it stands in") {
    std::string seen;
    ZOX::EntryNames::Outer(&seen);
    CHECK(seen == "EntryNames::Inner;EntryNames::Outer;");
    CHECK(zoxsim::running_function().empty());
    CHECK(zoxsim::overloads("ZOX::EntryNames::Outer").size() == 1);
    CHECK(zoxsim::overloads("ZOX::EntryNames::Inner").size() == 1);
}

TEST_CASE("handle tables") {
    zoxsim::HandleTable<Thing> table;
    auto first = table.insert<ZOX::Image>(std::make_shared<Thing>(Thing{1}));
    CHECK(words_of(first).second != 0);
    CHECK((table.find(first) && table.find(first)->value == 1));
    CHECK(!table.find(ZOX::Image{}));

    auto kept = table.find(first);
    CHECK(table.erase(first));
    CHECK(!table.erase(first));
    CHECK(!table.find(first));
    CHECK(kept->value == 1);  // a call still using the object keeps it alive

    auto second = table.insert<ZOX::Image>(std::make_shared<Thing>(Thing{2}));
    CHECK(words_of(second).first == words_of(first).first);    // the slot is reused
    CHECK(words_of(second).second != words_of(first).second);  // under a new generation
    CHECK(!table.find(first));

    table.clear();
    CHECK(!table.find(second));
}

TEST_CASE("codecs") {
    using zoxsim::Codec;
    using zoxsim::Value;
    CHECK(Codec<int>::check(Value::integer(2147483647)).empty());
    CHECK(!Codec<int>::check(Value::integer(2147483648LL)).empty());
    CHECK(!Codec<unsigned>::check(Value::integer(-1)).empty());
    CHECK(!Codec<int>::check(Value{true}).empty());
    CHECK(Codec<ZOX::CameraID>::check(Value::integer(4294967295LL)).empty());
    CHECK(Codec<double>::check(Value::integer(3)).empty());
    CHECK(Codec<const char*>::check(Value{}).empty());

    char text[4];
    Codec<char[4]>::decode(Value{zoxsim::Bytes{"abcd"}}, text);  // fills the field, no NUL
    CHECK(std::memcmp(text, "abcd", 4) == 0);
    CHECK(Codec<char[4]>::encode(text).get<zoxsim::Bytes>()->data == "abcd");
    CHECK(!Codec<char[4]>::check(Value{zoxsim::Bytes{"abcde"}}).empty());

    ZOX::Image image;
    zoxsim::List words{Value::integer(7), Value::integer(4294967295LL)};
    CHECK(Codec<ZOX::Image>::check(Value{words}).empty());
    Codec<ZOX::Image>::decode(Value{words}, image);
    CHECK((words_of(image).first == 7 && words_of(image).second == 4294967295u));
    CHECK(!Codec<ZOX::Image>::check(Value{zoxsim::List{Value::integer(-1), Value::integer(0)}}).empty());

    // A finite double beyond a float's range narrows to infinity instead of undefined behaviour.
    float narrowed = 0;
    Codec<float>::decode(Value{1e300}, narrowed);
    CHECK(narrowed == std::numeric_limits<float>::infinity());
}

TEST_CASE("records") {
    using zoxsim::Codec;
    using zoxsim::Value;
    using Options = ZOX::X1::CaptureOptions;

    // Records encode every field in declaration order; nested records as dicts, arrays as lists.
    Value encoded = Codec<Options>::encode(Options{});
    const zoxsim::Fields& fields = *encoded.get<zoxsim::Fields>();
    CHECK((fields.front().first == "calc_normal" && fields.back().first == "smooth_sigma"));
    auto field = [&](const std::string& name) -> const Value& {
        for (const auto& [key, value] : fields)
            if (key == name) return value;
        throw std::logic_error("no field " + name);
    };
    CHECK(field("hdr_exposure_time_content").get<zoxsim::List>()->size() == 3);
    CHECK(*(*field("hdr_exposure_time_content").get<zoxsim::List>())[2].as_integer() == 50);
    CHECK(field("roi").get<zoxsim::Fields>()->size() == 4);
    CHECK(*field("capture_mode").as_integer() == ZOX::CaptureMode_Normal);

    // A dict names only the fields it changes, nested records included.
    Options options;
    options.roi = {1, 2, 3, 4};
    Value partial{zoxsim::Fields{{"gain_2d", Value{0.5}},
                                 {"roi", Value{zoxsim::Fields{{"x", Value::integer(9)}}}},
                                 {"hdr_scan_times_content", Value{zoxsim::List{Value::integer(4)}}}}};
    CHECK(Codec<Options>::check(partial).empty());
    Codec<Options>::decode(partial, options);
    CHECK((options.gain_2d == 0.5f && options.roi.x == 9 && options.roi.y == 2));
    CHECK((options.hdr_scan_times_content[0] == 4 && options.hdr_scan_times_content[1] == 1));
    CHECK(options.exposure_time_2d == 11);

    CHECK(contains(Codec<Options>::check(Value{zoxsim::Fields{{"gain", Value{1.0}}}}),
                   "unknown field 'gain' of ZOX::X1::CaptureOptions"));
    CHECK(contains(Codec<Options>::check(Value{zoxsim::Fields{{"roi", Value{zoxsim::Fields{{"x", Value{1.5}}}}}}}),
                   "field 'roi': field 'x': expected an int"));
    CHECK(contains(Codec<Options>::check(Value{zoxsim::Fields{
                       {"hdr_gain_content", Value{zoxsim::List(4, Value{1.0})}}}}),
                   "at most 3"));

    // Text fields read up to the first NUL and take at most their width.
    ZOX::DeviceInfo info;
    std::memcpy(info.name, "abc\0def", 8);
    Value info_value = Codec<ZOX::DeviceInfo>::encode(info);
    CHECK(info_value.get<zoxsim::Fields>()->front().second.get<zoxsim::Bytes>()->data == "abc");
    CHECK(!Codec<ZOX::DeviceInfo>::check(Value{zoxsim::Fields{{"sn", Value{zoxsim::Bytes{std::string(33, 'x')}}}}}).empty());
}

TEST_CASE("journal and scripts") {
    zoxsim::control::reset();
    zoxsim::control::enable_journal();
    ZOX::Image image = zoxsim::HandleAccess::make<ZOX::Image>({3, 9});
    CHECK(scale(image, 4, "x") == 8);
    auto calls = zoxsim::control::calls(std::string("test::scale"));
    CHECK(calls.size() == 1);
    CHECK(calls[0].args.size() == 3);
    CHECK(calls[0].args[0].get<zoxsim::Words>()->second == 9);
    CHECK(*calls[0].args[1].as_integer() == 4);
    CHECK(calls[0].args[2].get<zoxsim::Bytes>()->data == "x");

    // A body that throws fails the call through the last error; an int result is a status, so
    // the failure is the nonzero error code, never 0 (success).
    CHECK(scale(image, -1, nullptr) == static_cast<int>(zoxsim::ErrorCode::Internal));
    CHECK(zoxsim::last_error_code() == static_cast<int>(zoxsim::ErrorCode::Internal));
    CHECK(zoxsim::last_error_message() == "negative factor");
    CHECK(zoxsim::control::calls(std::string("test::scale"))[1].args[2].is_none());
    // A flag's failure is 0, with the last error set.
    CHECK(flagged(1) == 1);
    CHECK(flagged(-1) == 0);
    CHECK(zoxsim::last_error_message() == "negative factor");

    // Scripts are checked against the function when they are made.
    using zoxsim::Value;
    auto problem = [](const std::string& name, std::optional<Value> returns, std::optional<zoxsim::List> outs) {
        return invalid_argument_of([&] { zoxsim::control::script(name, returns, outs, 1); });
    };
    CHECK(contains(problem("test::nothing", Value::integer(1), std::nullopt), "no SDK function"));
    CHECK(contains(problem("test::scale", std::nullopt, std::nullopt), "returns= is needed"));
    CHECK(contains(problem("test::scale", Value{zoxsim::Bytes{"1"}}, std::nullopt), "got bytes"));
    CHECK(contains(problem("test::scale", Value::integer(1), zoxsim::List{Value{}}), "0 out-parameter"));
    CHECK(contains(problem("test::fill", Value{true}, zoxsim::List{Value{}, Value{}, Value{}, Value{true}}),
                   "out[3]"));
    CHECK(contains(invalid_argument_of([] { zoxsim::control::script("test::label", Value{}, std::nullopt, 0); }),
                   "times"));

    // Scripted results are returned in order and journalled like any other call.
    zoxsim::control::clear_calls();
    zoxsim::control::script("test::scale", Value::integer(-5), std::nullopt, 2);
    zoxsim::control::script("test::scale", Value::integer(6), std::nullopt, 1);
    CHECK(scale(image, 1, "a") == -5);
    CHECK(scale(image, 1, "b") == -5);
    CHECK(scale(image, 1, "c") == 6);
    CHECK(scale(image, 1, "d") == 2);
    CHECK(zoxsim::control::calls(std::string("test::scale")).size() == 4);

    // Outs are written in parameter order, cut to the caller's capacity; None writes nothing.
    zoxsim::List outs{
        Value{zoxsim::Fields{{"width", Value::integer(640)}}},
        Value{zoxsim::List{Value{1.5}, Value::integer(2), Value{3.5}}},
        Value{zoxsim::Bytes{"abcdef"}},
        Value{},
    };
    zoxsim::control::script("test::fill", Value{false}, outs, 1);
    ZOX::Size size{1, 2};
    float values[3] = {0, 0, 9};
    char text[5] = "....";
    CHECK(!fill(&size, values, 2, text, image));
    CHECK((size.width == 640 && size.height == 2));
    CHECK((values[0] == 1.5f && values[1] == 2.0f && values[2] == 9.0f));
    CHECK((std::memcmp(text, "abcd", 4) == 0 && text[4] == '\0'));
    CHECK(words_of(image).first == 3);

    // The in-out handle is journalled by its value and written back from the script.
    zoxsim::control::script("test::fill", Value{true}, zoxsim::List{Value{}, Value{}, Value{}, Value{zoxsim::List{Value::integer(5), Value::integer(6)}}}, 1);
    CHECK(fill(nullptr, nullptr, 0, nullptr, image));
    CHECK((words_of(image).first == 5 && words_of(image).second == 6));
    auto fills = zoxsim::control::calls(std::string("test::fill"));
    CHECK((fills.back().args[0].is_none() && fills.back().args[3].get<zoxsim::Words>()->first == 3));

    // A script made for one overload leaves the other overload's calls alone.
    zoxsim::control::script("test::fill", Value{true}, zoxsim::List{Value{}, Value{}, Value{}, Value{}}, 1);
    CHECK(!fill());
    CHECK(fill(nullptr, nullptr, 0, nullptr, image));

    // Scripted texts stay valid after the call; None gives a null pointer.
    zoxsim::control::script("test::label", Value{zoxsim::Bytes{"scripted"}}, std::nullopt, 1);
    zoxsim::control::script("test::label", Value{}, std::nullopt, 1);
    const char* scripted = label();
    CHECK((scripted && std::string(scripted) == "scripted"));
    CHECK(label() == nullptr);
    CHECK(std::string(label()) == "real");

    zoxsim::control::script("test::label", Value{}, std::nullopt, 3);
    zoxsim::control::reset();
    CHECK(label() != nullptr);
    CHECK(zoxsim::control::calls(std::nullopt).size() == 1);
    CHECK(zoxsim::last_error_code() == 0);
}

TEST_CASE("concurrent calls") {
    zoxsim::control::reset();
    zoxsim::control::enable_journal();
    constexpr int threads = 8, calls_each = 2000;
    zoxsim::control::script("test::scale", zoxsim::Value::integer(-1), std::nullopt, threads * calls_each / 2);
    zoxsim::HandleTable<Thing> table;
    std::vector<int> scripted(threads, 0);
    std::atomic<int> table_faults{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int k = 0; k < calls_each; ++k) {
                scripted[t] += scale(ZOX::Image{}, 1, "t") == -1;
                auto handle = table.insert<ZOX::Image>(std::make_shared<Thing>(Thing{k}));
                if (!table.find(handle) || table.find(handle)->value != k || !table.erase(handle)) ++table_faults;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    int total = 0;
    for (int count : scripted) total += count;
    CHECK(total == threads * calls_each / 2);
    CHECK(table_faults == 0);
    CHECK(zoxsim::control::calls(std::string("test::scale")).size() == threads * calls_each);
}

// A held call waits until it is released, or for the hold's timeout; a reset releases every hold.
TEST_CASE("holds") {
    zoxsim::control::reset();
    CHECK(contains(invalid_argument_of([] { zoxsim::control::hold("test::nothing", 1.0); }), "no SDK function"));
    CHECK(contains(invalid_argument_of([] { zoxsim::control::hold("test::label", 0.0); }), "timeout"));
    CHECK(contains(invalid_argument_of([] { zoxsim::control::hold("test::label", 3601.0); }), "timeout"));

    auto wait_until_held = [](const char* name) {
        while (zoxsim::control::held(name) == 0) std::this_thread::yield();
    };
    for (bool by_reset : {false, true}) {
        zoxsim::control::hold("test::label", 600.0);
        std::atomic<bool> returned{false};
        std::thread caller([&] {
            CHECK(label() != nullptr);
            returned = true;
        });
        wait_until_held("test::label");
        CHECK(!returned);
        if (by_reset) {
            zoxsim::control::reset();
        } else {
            zoxsim::control::release("test::label");
        }
        caller.join();
        CHECK(zoxsim::control::held("test::label") == 0);
    }
    CHECK(label() != nullptr);  // no longer held

    zoxsim::control::hold("test::label", 0.001);
    CHECK(label() != nullptr);  // the timeout lets it go on its own
    zoxsim::control::release("test::label");
}

// Messages quote raw bytes; what reaches the last error is always well-formed UTF-8.
TEST_CASE("utf8 messages") {
    using zoxsim::valid_utf8;
    CHECK(valid_utf8("plain 'text'") == "plain 'text'");
    CHECK(valid_utf8("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7") == "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7");
    CHECK(valid_utf8("a\xFF" "b") == "a\\xFF" "b");
    CHECK(valid_utf8("\xE2\x82") == "\\xE2\\x82");                     // cut character
    CHECK(valid_utf8("\xC0\xAF") == "\\xC0\\xAF");                     // overlong '/'
    CHECK(valid_utf8("\xED\xA0\x80") == "\\xED\\xA0\\x80");           // surrogate
    CHECK(valid_utf8("\xF4\x90\x80\x80") == "\\xF4\\x90\\x80\\x80"); // above U+10FFFF
    CHECK(valid_utf8(std::string("a\0b", 3)) == "a\\x00b");

    using zoxsim::utf8_prefix;
    const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC";  // two 3-byte characters
    CHECK(utf8_prefix(euros, 6) == euros);
    CHECK(utf8_prefix(euros, 5) == "\xE2\x82\xAC");
    CHECK(utf8_prefix(euros, 4) == "\xE2\x82\xAC");
    CHECK(utf8_prefix(euros, 2).empty());
    CHECK(utf8_prefix("ab\xFF\xFF" "cd", 4) == "ab\xFF\xFF");  // stray bytes are cut one by one

    zoxsim::set_last_error(zoxsim::ErrorCode::FileError, "cannot read '/tmp/\xFF\xFE.ply'");
    CHECK(zoxsim::last_error_message() == "cannot read '/tmp/\\xFF\\xFE.ply'");
    zoxsim::clear_last_error();
}

// What the fork handler does in a child to the locks other threads were using, applied here to
// locks of this process: a lock in use becomes lost and refuses its callers, an idle one works.
TEST_CASE("locks lost in a fork") {
    zoxsim::ObjectMutex held, idle;
    zoxsim::ObjectSharedMutex shared_held;
    std::atomic<bool> taken{false}, release{false};
    std::thread holder([&] {
        std::lock_guard a(held);
        std::shared_lock b(shared_held);
        taken = true;
        while (!release) std::this_thread::yield();
    });
    while (!taken) std::this_thread::yield();
    for (zoxsim::detail::TrackedLock* lock : {static_cast<zoxsim::detail::TrackedLock*>(&held),
                                              static_cast<zoxsim::detail::TrackedLock*>(&idle),
                                              static_cast<zoxsim::detail::TrackedLock*>(&shared_held)})
        lock->after_fork_in_child();
    release = true;
    holder.join();

    CHECK((held.lost() && shared_held.lost() && !idle.lost()));
    const auto refusal = [](auto&& take) -> std::string {
        try {
            take();
        } catch (const zoxsim::Failure& failure) {
            return failure.code == zoxsim::ErrorCode::InvalidState ? failure.what() : "";
        }
        return "";
    };
    CHECK(contains(refusal([&] { std::lock_guard lock(held); }), "forked"));
    CHECK(contains(refusal([&] { std::shared_lock lock(shared_held); }), "forked"));
    CHECK(!held.lock_unless_lost());
    { std::lock_guard lock(idle); }
    CHECK(idle.lock_unless_lost());
    idle.unlock();

    // A call on an object whose lock is lost fails through its last error.
    const int answer = zoxsim::entry<"test::locked">(zoxsim::params(), [&] {
        std::lock_guard lock(held);
        return 0;
    });
    CHECK(answer == int(zoxsim::ErrorCode::InvalidState));
    CHECK(zoxsim::last_error_code() == int(zoxsim::ErrorCode::InvalidState));
    CHECK(contains(zoxsim::last_error_message(), "forked"));
    zoxsim::clear_last_error();
}

// Loops split over the pool cover every index once, from several callers at once and from
// inside one another, end on one thread within the budget, and pass a chunk's exception on
// once every chunk is done.
TEST_CASE("parallel loops") {
    zoxsim::control::set_capture_threads(4);
    CHECK(zoxsim::control::capture_threads() == 4);
    auto count_indices = [](std::size_t n, std::size_t min_chunk) {
        std::vector<std::atomic<int>> seen(n);
        std::atomic<bool> bounds_ok{true};
        zoxsim::parallel_for(n, [&](std::size_t begin, std::size_t end) {
            if (!(begin < end && end <= n)) bounds_ok = false;
            for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
        }, min_chunk);
        for (const auto& s : seen)
            if (s.load() != 1) return false;
        return bounds_ok.load();
    };
    CHECK((count_indices(0, 1) && count_indices(1, 1) && count_indices(1001, 1) && count_indices(1001, 300)));
    std::vector<std::thread> callers;
    std::atomic<int> good{0};
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&] {
            std::atomic<int> inner{0};
            zoxsim::parallel_for(16, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) inner += count_indices(200, 1);
            });
            if (inner == 16) ++good;
        });
    for (auto& caller : callers) caller.join();
    CHECK(good == 3);

    zoxsim::control::set_capture_threads(1);
    const std::thread::id me = std::this_thread::get_id();
    bool on_caller = true;
    zoxsim::parallel_for(500, [&](std::size_t, std::size_t) { on_caller = on_caller && std::this_thread::get_id() == me; });
    CHECK(on_caller);

    zoxsim::control::set_capture_threads(4);
    std::atomic<int> finished{0};
    bool thrown = false;
    try {
        zoxsim::parallel_for(64, [&](std::size_t begin, std::size_t) {
            if (begin == 0) throw std::runtime_error("chunk failed");
            ++finished;
        });
    } catch (const std::runtime_error& error) {
        thrown = std::string(error.what()) == "chunk failed";
    }
    const int done = finished;  // no chunk runs on after the loop returned
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CHECK((thrown && finished == done));
    zoxsim::control::reset();
    CHECK(zoxsim::control::capture_threads() == zoxsim::default_thread_budget());
}

}  // namespace
