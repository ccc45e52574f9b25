// Tests of the cameras' settings machinery that are easier to state in C++: the protective
// cover's timing and its use from many threads at once (run under ThreadSanitizer by
// scripts/test), ROI adjustment over every small case, and the encoded-image TIFF at the byte
// level.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <doctest/doctest.h>

#include "cameras/cover.hpp"
#include "cameras/encoded_images.hpp"
#include "cameras/roi.hpp"
#include "maps/failure.hpp"

namespace {

using zoxsim::cameras::CoverMachine;
using End = CoverMachine::End;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Fractional milliseconds on the steady clock, which changes to the system time do not disturb.
double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Bounds below are relative to the travel times, which are long beside any stall a loaded machine
// causes: a thread that wakes late only moves the measurements within them.
TEST_CASE("cover moves in its travel time") {
    constexpr double travel = 1000.0;
    CoverMachine cover(ZOX::ProtectiveCoverStatus_Closed, milliseconds(1000));
    CHECK(cover.status() == ZOX::ProtectiveCoverStatus_Closed);
    const auto start = Clock::now();
    // start() returns while the cover is still moving; move() further down waits for the arrival
    // and returns an empty string on success.
    cover.start(End::Open);
    CHECK(cover.status() == ZOX::ProtectiveCoverStatus_Opening);
    std::this_thread::sleep_for(milliseconds(100));
    CHECK(cover.status() == ZOX::ProtectiveCoverStatus_Opening);
    // Part of the way there, closing again takes as long as the way travelled.
    const auto back = Clock::now();
    // Measured just before turning back. After 100 ms of opening, the return must take between 95
    // and 550 ms, which a full 1000 ms travel would exceed.
    const double travelled = elapsed_ms(start);
    CHECK(cover.move(End::Closed).empty());
    CHECK((elapsed_ms(back) >= travelled - 5.0 && elapsed_ms(back) < travelled + (travel - travelled) / 2));
    CHECK(cover.status() == ZOX::ProtectiveCoverStatus_Closed);

    const auto open = Clock::now();
    CHECK(cover.move(End::Open).empty());
    // The 5 ms allowance covers the small gaps between the clock readings and the cover's own
    // timing.
    CHECK(elapsed_ms(open) >= travel - 5.0);
    CHECK(cover.status() == ZOX::ProtectiveCoverStatus_Open);
    const auto again = Clock::now();
    CHECK(cover.move(End::Open).empty());  // already there
    CHECK(elapsed_ms(again) < travel / 4);
}

TEST_CASE("cover starts as described") {
    CoverMachine unknown(ZOX::ProtectiveCoverStatus_Unknown, milliseconds(60));
    CHECK(unknown.status() == ZOX::ProtectiveCoverStatus_Unknown);
    const auto start = Clock::now();
    CHECK(unknown.move(End::Closed).empty());  // from nowhere known: the whole way
    CHECK(elapsed_ms(start) >= 58.0);
    CHECK(unknown.status() == ZOX::ProtectiveCoverStatus_Closed);

    // A cover created as Opening is already on its way: it arrives with no start() or move() call,
    // once its 60 ms have passed.
    CoverMachine opening(ZOX::ProtectiveCoverStatus_Opening, milliseconds(60));
    CHECK(opening.status() == ZOX::ProtectiveCoverStatus_Opening);
    std::this_thread::sleep_for(milliseconds(80));
    CHECK(opening.status() == ZOX::ProtectiveCoverStatus_Open);

    // With no travel time, start() has already arrived when it returns.
    CoverMachine instant(ZOX::ProtectiveCoverStatus_Open, milliseconds(0));
    instant.start(End::Closed);
    CHECK(instant.status() == ZOX::ProtectiveCoverStatus_Closed);
    const auto home = Clock::now();
    CHECK(instant.home().empty());
    CHECK(elapsed_ms(home) < 200.0);  // nothing to wait for
}

TEST_CASE("a waiting call learns it was overtaken") {
    CoverMachine cover(ZOX::ProtectiveCoverStatus_Closed, milliseconds(1000));
    std::string problem;
    std::thread opener([&] { problem = cover.move(End::Open); });
    // Gives the other thread time to enter move() before the cover is redirected.
    std::this_thread::sleep_for(milliseconds(50));
    const auto redirect = Clock::now();
    cover.start(End::Closed);
    opener.join();
    // Read only after join(), so the write in the other thread has finished.
    CHECK(!problem.empty());
    CHECK(elapsed_ms(redirect) < 500.0);  // woken by the redirection, not at the old arrival (950 ms)
    // Only about 50 ms had been travelled, so closing takes about as long, and this check has to
    // run within that time.
    CHECK(cover.status() == ZOX::ProtectiveCoverStatus_Closing);
    CHECK(cover.move(End::Closed).empty());
    CHECK(cover.status() == ZOX::ProtectiveCoverStatus_Closed);

    // Two calls heading the same way both arrive.
    std::string first = "unset", second = "unset";
    std::thread a([&] { first = cover.move(End::Open); });
    std::thread b([&] { second = cover.move(End::Open); });
    a.join();
    b.join();
    // Both strings began as "unset", so an empty one shows that its call returned without a
    // problem.
    CHECK((first.empty() && second.empty()));
    CHECK(cover.status() == ZOX::ProtectiveCoverStatus_Open);
}

TEST_CASE("cover from many threads") {
    // A 3 ms travel lets many moves finish, and many be overtaken, within the 150 rounds of each
    // thread.
    CoverMachine cover(ZOX::ProtectiveCoverStatus_Closed, milliseconds(3));
    // The threads record a bad status here and the main thread checks it after joining them. It is
    // atomic because several may set it at once.
    std::atomic<bool> bad_status{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // Seeding with the thread's index repeats each thread's choices from run to run; only
            // the interleaving varies.
            std::mt19937 random(static_cast<unsigned>(t));
            for (int k = 0; k < 150; ++k) {
                const End end = random() % 2 ? End::Open : End::Closed;
                // Results of move() and home() are dropped, since another thread may redirect the
                // cover at any moment and a reported problem is then legitimate.
                switch (random() % 4) {
                    case 0: cover.start(end); break;
                    case 1: (void)cover.move(end); break;
                    case 2: (void)cover.home(); break;
                    default: {
                        // The cover started from a known position, so no sequence of calls may
                        // bring it to Unknown or to a value above Opening.
                        const auto s = cover.status();
                        if (s == ZOX::ProtectiveCoverStatus_Unknown || s > ZOX::ProtectiveCoverStatus_Opening)
                            bad_status = true;
                    }
                }
            }
        });
    for (auto& thread : threads) thread.join();
    CHECK(!bad_status);
    // With the other threads gone nothing can overtake this move, so it must arrive from wherever
    // they left the cover.
    CHECK(cover.move(End::Closed).empty());
    CHECK(cover.status() == ZOX::ProtectiveCoverStatus_Closed);
}

TEST_CASE("adjusted rois are valid and stable") {
    using zoxsim::cameras::adjust_roi;
    using zoxsim::cameras::roi_problem;
    using zoxsim::cameras::roi_range;
    // Failures are counted and checked once at the end, because the loops run through tens of
    // thousands of combinations: 42 * 39 * 25 = 40950 for the largest image alone.
    int failures = 0;
    for (ZOX::Size image : {ZOX::Size{1, 1}, ZOX::Size{3, 2}, ZOX::Size{15, 5}, ZOX::Size{20, 37},
                            ZOX::Size{64, 32}, ZOX::Size{100, 70}, ZOX::Size{1280, 1024}}) {
        const ZOX::ROIRange r = roi_range(image);
        CHECK((r.width_min <= r.width_max && r.width_max <= image.width && r.width_min >= 1));
        CHECK((r.height_min <= r.height_max && r.height_max <= image.height && r.height_min >= 1));
        CHECK(roi_problem(image, {0, 0, r.width_max, r.height_max}).empty());
        // Images under 80 pixels wide are stepped through one x at a time; at 1280 the step is 32
        // for x and 34 for the width. Both ranges reach past the image on either side or below
        // zero.
        const int stride = std::max(1, image.width / 40);
        for (int x = -20; x <= image.width + 20; x += stride)
            for (int width = -5; width <= image.width + 40; width += stride + 2)
                for (int y : {-3, 0, 1, image.height / 2, image.height + 1})
                    for (int height : {0, 1, 5, image.height, image.height + 9}) {
                        const ZOX::ROI adjusted = adjust_roi(image, {x, y, width, height});
                        // Adjusting a second time must change nothing, so an accepted ROI can be
                        // fed back without drifting.
                        const ZOX::ROI again = adjust_roi(image, adjusted);
                        if (!roi_problem(image, adjusted).empty() || again.x != adjusted.x || again.y != adjusted.y ||
                            again.width != adjusted.width || again.height != adjusted.height)
                            ++failures;
                    }
    }
    CHECK(failures == 0);
    // Extremes do not overflow.
    const ZOX::Size image{1280, 1024};
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    const ZOX::ROI far = adjust_roi(image, {2147483647, -2147483647 - 1, 2147483647, 2147483647});
    CHECK(roi_problem(image, far).empty());
    // The huge x is pulled back to 1280 - 64 = 1216, which leaves room for the least width.
    // Vertically the request ends at -2147483648 + 2147483647 = -1, above the image, so y becomes
    // 0 and the height the least allowed.
    CHECK((far.x == 1280 - 64 && far.y == 0 && far.width == 64 && far.height == 32));
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector.
std::vector<unsigned char> file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first: 0x2A 0x00 reads as 42. The caller must keep the last byte read inside the
// buffer, here at + 1 and in u32() at + 3.
std::uint32_t u16(const std::vector<unsigned char>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// The value (or offset) of tag `tag` in the directory at `ifd`; 0 when absent.
std::uint32_t tag_value(const std::vector<unsigned char>& b, std::size_t ifd, std::uint32_t tag) {
    const std::uint32_t count = u16(b, ifd);
    for (std::uint32_t k = 0; k < count; ++k) {
        // A directory is a two-byte count followed by 12-byte entries: tag at 0, type at 2, count
        // at 4, value at 8. With the directory at 8, the second entry starts at 22.
        const std::size_t entry = ifd + 2 + 12 * k;
        if (u16(b, entry) != tag) continue;
        // Type 3 is a 16-bit value held in the first two bytes of the four-byte field; other types
        // are read as a full 32-bit value or offset.
        return u16(b, entry + 2) == 3 ? u16(b, entry + 8) : u32(b, entry + 8);
    }
    return 0;
}

TEST_CASE("encoded images are one page per frame") {
    zoxsim::capture::EncodedImages encoded;
    // Two flat frames, 2 Gray code bits and 3 phase steps give the 7 patterns per camera that the
    // page arithmetic below counts on.
    encoded.sequence = {2, 3, 8.0};
    encoded.frame_count = 2;
    for (auto& frame : encoded.frames) {
        frame.width = 5;  // odd pixel counts test the word alignment of the pages
        frame.height = 3;
        // The middle one of the 15 pixels gets NaN as its column, so the pages also cover a pixel
        // without a projector column.
        for (int i = 0; i < 15; ++i) {
            frame.column.push_back(i == 7 ? NAN : 2.0f * i);
            frame.offset.push_back(0.4f);
            frame.amplitude.push_back(0.3f);
        }
    }
    const char* path = "camera_settings_tests_encoded.tif";
    zoxsim::cameras::write_encoded_images(path, encoded, 0);
    // Read into memory first, so the file can be removed before any check runs.
    const std::vector<unsigned char> b = file_bytes(path);
    std::remove(path);
    // "II" marks little-endian order, which u16() and u32() assume, and 42 is the TIFF signature.
    CHECK((b.size() > 8 && b[0] == 'I' && b[1] == 'I' && u16(b, 2) == 42));
    std::size_t ifd = u32(b, 4);
    int pages = 0;
    std::vector<std::uint8_t> expected(15);
    // An offset of 0 ends the chain of directories. The limit of 100 pages stops the loop should
    // the offsets ever form a cycle.
    while (ifd != 0 && ifd + 6 < b.size() && pages < 100) {
        // TIFF directories begin on even offsets, which 15-byte strips do not give without
        // padding.
        CHECK(ifd % 2 == 0);
        // Tag 273 is the strip's offset, 256 and 257 are width and height, 279 is the strip's byte
        // count and 270 the description. One byte per pixel makes 5 * 3 = 15.
        const std::uint32_t strip = tag_value(b, ifd, 273);
        CHECK((tag_value(b, ifd, 256) == 5 && tag_value(b, ifd, 257) == 3 && tag_value(b, ifd, 279) == 15));
        CHECK(strip + 15 <= b.size());
        // The left camera's 7 patterns come first: page 9 is frame 1, pattern 2.
        encoded.render(pages / 7, pages % 7, expected);
        CHECK(std::equal(expected.begin(), expected.end(), b.begin() + strip));
        const std::string description(reinterpret_cast<const char*>(&b[tag_value(b, ifd, 270)]));
        // rfind() with position 0 can match only at the start, which makes this a prefix test.
        CHECK(description.rfind(pages < 7 ? "left camera, pattern " : "right camera, pattern ", 0) == 0);
        ++pages;
        // The offset of the next directory follows directly after the last entry.
        ifd = u32(b, ifd + 2 + 12 * u16(b, ifd));
    }
    CHECK(pages == 2 * encoded.pattern_count());

    bool refused = false;
    try {
        zoxsim::cameras::write_encoded_images(nullptr, encoded, 0);
    } catch (const zoxsim::Failure& failure) {
        // A Failure with another code leaves refused false, so the reason is tested as well as the
        // refusal.
        refused = failure.code == zoxsim::ErrorCode::InvalidArgument;
    }
    CHECK(refused);
}

}  // namespace
