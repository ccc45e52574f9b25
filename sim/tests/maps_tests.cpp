// Tests of images and maps inside the virtual SDK that are best stated in C++: size refusals
// without allocating, the pool of freed memory, result objects written in place, and many
// threads creating, cloning, saving and destroying shared objects at once.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <doctest/doctest.h>

#include "core/control.hpp"
#include "core/errors.hpp"
#include "maps/files.hpp"
#include "maps/lifecycle.hpp"
#include "maps/objects.hpp"
#include "maps/results.hpp"

namespace {

namespace maps = zoxsim::maps;
using zoxsim::ErrorCode;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Destroyed, reset and empty handles all find nothing, so the tests use this to tell whether an
// object still exists.
template <class H>
bool live(const H& handle) {
    return maps::table<H>().find(handle) != nullptr;
}

// The error a refused value_count gives, or "" when it is accepted.
template <class H>
std::string refusal(maps::FormatOf<H> format, ZOX::Size size) {
    // The count itself is dropped; only whether value_count throws matters. No object is created,
    // so even sizes near 2 GiB can be tried cheaply.
    try {
        maps::value_count<H>(format, size);
    } catch (const zoxsim::Failure& failure) {
        CHECK(failure.code == ErrorCode::InvalidArgument);
        return failure.what();
    }
    return "";
}

TEST_CASE("size refusals") {
    constexpr int big = std::numeric_limits<int>::max();
    CHECK(contains(refusal<ZOX::Image>(ZOX::ImageType::None, {4, 4}), "type None holds nothing"));
    CHECK(contains(refusal<ZOX::Image>(static_cast<ZOX::ImageType::Enum>(9), {4, 4}), "image type 9 holds nothing"));
    CHECK(contains(refusal<ZOX::PointMap>(ZOX::PointMapType::None, {4, 4}), "point map type None holds nothing"));
    for (ZOX::Size size : {ZOX::Size{0, 4}, ZOX::Size{4, 0}, ZOX::Size{-1, 4}, ZOX::Size{4, -big - 1}}) {
        INFO("size ", size.width, " x ", size.height);
        CHECK(contains(refusal<ZOX::Image>(ZOX::ImageType::Mono8, size), "is not positive"));
    }
    // Products that overflow 64 bits and ones just above the 2 GiB limit, never allocated.
    CHECK(contains(refusal<ZOX::PointMap>(ZOX::PointMapType::PointsNormals, {big, big}), "2 GiB"));
    CHECK(contains(refusal<ZOX::Image>(ZOX::ImageType::BGR8, {big, big}), "2 GiB"));
    CHECK(refusal<ZOX::Image>(ZOX::ImageType::Mono8, {1 << 16, 1 << 15}) == "");       // exactly 2 GiB
    CHECK(contains(refusal<ZOX::Image>(ZOX::ImageType::Mono8, {(1 << 16) + 1, 1 << 15}), "2 GiB"));
    CHECK(contains(refusal<ZOX::DepthMap>(maps::PlainFormat::Values, {(1 << 15) + 1, 1 << 13}), "2 GiB"));  // 8 bytes each

    zoxsim::clear_last_error();
    ZOX::Image refused = maps::create<ZOX::Image>(ZOX::ImageType::RGB8, {big, 2}, nullptr, true);
    CHECK(zoxsim::HandleAccess::words(refused).second == 0);
    CHECK(zoxsim::last_error_code() == int(ErrorCode::InvalidArgument));
}

TEST_CASE("pool reuses freed memory") {
    zoxsim::control::reset();
    maps::BlockPool& pool = maps::block_pool();
    CHECK(pool.block_count() == 0);

    ZOX::Image first = maps::create<ZOX::Image>(ZOX::ImageType::Mono8, {64, 32}, nullptr, true);
    unsigned char* memory = maps::data_of(first);
    std::memset(memory, 9, 64 * 32);
    CHECK(maps::destroy(first, false));
    CHECK(pool.block_count() == 1);

    // Another byte count does not take it; the same byte count of another kind does, blank again.
    ZOX::Image other = maps::create<ZOX::Image>(ZOX::ImageType::Mono8, {64, 33}, nullptr, true);
    CHECK(pool.block_count() == 1);
    maps::destroy(other, true);
    ZOX::DepthMap depth = maps::create<ZOX::DepthMap>(maps::PlainFormat::Values, {16, 16}, nullptr, true);
    CHECK(pool.block_count() == 0);
    CHECK(reinterpret_cast<unsigned char*>(maps::data_of(depth)) == memory);
    CHECK((std::isnan(maps::data_of(depth)[0]) && std::isnan(maps::data_of(depth)[255])));
    maps::destroy(depth, false);
    ZOX::Image third = maps::create<ZOX::Image>(ZOX::ImageType::Mono8, {32, 64}, nullptr, true);
    CHECK(maps::data_of(third) == memory);
    CHECK((maps::data_of(third)[0] == 0 && maps::data_of(third)[32 * 64 - 1] == 0));

    // no_reuse true frees; the pool keeps at most kMaxBlocks, and reset empties it.
    CHECK(maps::destroy(third, true));
    CHECK(pool.block_count() == 0);
    std::vector<ZOX::Image> many;
    for (std::size_t k = 0; k < maps::BlockPool::kMaxBlocks + 3; ++k)
        many.push_back(maps::create<ZOX::Image>(ZOX::ImageType::Mono8, {16, 16}, nullptr, true));
    for (const ZOX::Image& image : many) maps::destroy(image, false);
    CHECK(pool.block_count() == maps::BlockPool::kMaxBlocks);
    zoxsim::control::reset();
    CHECK(pool.block_count() == 0);

    // Memory in use elsewhere goes to the pool only when the last user lets go.
    ZOX::Image held = maps::create<ZOX::Image>(ZOX::ImageType::Mono8, {8, 8}, nullptr, true);
    auto user = maps::table<ZOX::Image>().find(held);
    CHECK(maps::destroy(held, false));
    CHECK(!maps::destroy(held, false));  // stale now
    CHECK(zoxsim::last_error_code() == int(ErrorCode::InvalidHandle));
    CHECK(pool.block_count() == 0);
    user.reset();
    CHECK(pool.block_count() == 1);

    // The caller's memory is never pooled.
    unsigned char pixels[16] = {};
    maps::destroy(maps::create<ZOX::Image>(ZOX::ImageType::Mono8, {4, 4}, pixels, false), false);
    CHECK(pool.block_count() == 1);
    zoxsim::control::reset();
}

TEST_CASE("results are written in place") {
    zoxsim::control::reset();
    maps::Result<ZOX::PointMap> points;
    CHECK(zoxsim::HandleAccess::words(points.handle()).second == 0);
    const ZOX::Size size{5, 4};
    auto fill_with = [](double value) {
        return [value](const auto& view) { std::fill_n(view.data, view.count, value); };
    };
    ZOX::PointMap handle = points.write(ZOX::PointMapType::PointsOnly, size, fill_with(1.0));
    double* memory = maps::data_of(handle);
    CHECK((memory[0] == 1.0 && memory[5 * 4 * 3 - 1] == 1.0));

    // Same size: same handle and memory, new values.
    CHECK(zoxsim::HandleAccess::words(points.write(ZOX::PointMapType::PointsOnly, size, fill_with(2.0))).first ==
          zoxsim::HandleAccess::words(handle).first);
    CHECK((maps::data_of(handle) == memory && memory[7] == 2.0));

    // A new format keeps the handle and takes new memory; normals follow the points.
    points.write(ZOX::PointMapType::PointsNormals, size, fill_with(3.0));
    CHECK((live(handle) && maps::size_of(handle).width == 5));
    CHECK(maps::normal_data(handle) == maps::data_of(handle) + 5 * 4 * 3);

    // A handle destroyed by a script is replaced on the next write.
    maps::destroy(handle, true);
    ZOX::PointMap replaced = points.write(ZOX::PointMapType::PointsOnly, size, fill_with(4.0));
    CHECK((live(replaced) && !live(handle)));
    CHECK(maps::data_of(replaced)[0] == 4.0);

    // A refused size throws and leaves the object as it was.
    bool refused = false;
    try {
        points.write(ZOX::PointMapType::PointsOnly, {0, 3}, fill_with(5.0));
    } catch (const zoxsim::Failure&) {
        refused = true;
    }
    CHECK((refused && maps::size_of(replaced).width == 5 && maps::data_of(replaced)[0] == 4.0));

    points.release();
    CHECK(!live(replaced));
    CHECK(zoxsim::HandleAccess::words(points.handle()).second == 0);

    {
        maps::Result<ZOX::DepthMap> depth;
        ZOX::DepthMap made = depth.write(maps::PlainFormat::Values, {3, 3}, fill_with(0.5));
        CHECK(live(made));
        zoxsim::control::reset();  // the reset makes it stale; the next capture makes a new one
        CHECK((!live(made) && !live(depth.handle())));
        CHECK(live(depth.write(maps::PlainFormat::Values, {3, 3}, fill_with(0.5))));
    }
    zoxsim::control::reset();
}

TEST_CASE("stale and empty handles fail") {
    zoxsim::control::reset();
    ZOX::Image image = maps::create<ZOX::Image>(ZOX::ImageType::BGR8, {4, 4}, nullptr, true);
    maps::destroy(image, true);
    for (const ZOX::Image& handle : {image, ZOX::Image{}}) {
        zoxsim::clear_last_error();
        CHECK(!maps::is_valid(handle));
        CHECK(zoxsim::last_error_code() == int(ErrorCode::InvalidHandle));
        zoxsim::clear_last_error();
        CHECK((maps::size_of(handle).width == 0 && maps::size_of(handle).height == 0));
        CHECK(maps::data_of(handle) == nullptr);
        CHECK(maps::image_type(handle) == ZOX::ImageType::None);
        CHECK(zoxsim::HandleAccess::words(maps::clone(handle)).second == 0);
        CHECK(!maps::save_image(handle, "/tmp/never-written.png"));
        CHECK(!maps::destroy(handle, true));
        CHECK(zoxsim::last_error_code() == int(ErrorCode::InvalidHandle));
    }
    CHECK(contains(zoxsim::last_error_message(), "empty image handle"));
}

// Threads share a few handles and create, clone, save, query and destroy them at random, while
// writers rewrite result objects that others clone and save. Every clone must see one whole
// write (all values equal), never a mixture.
TEST_CASE("concurrent use") {
    zoxsim::control::reset();
    constexpr int kThreads = 8;
    constexpr int kSteps = 300;
    constexpr int kShared = 6;
    const ZOX::Size size{24, 16};
    const std::size_t pixel_count = 24 * 16 * 3;

    maps::Result<ZOX::Image> camera_image;
    maps::Result<ZOX::PointMap> camera_points;
    auto constant = [](auto value) { return [value](const auto& view) { std::fill_n(view.data, view.count, value); }; };
    camera_image.write(ZOX::ImageType::BGR8, size, constant(static_cast<unsigned char>(0)));
    camera_points.write(ZOX::PointMapType::PointsOnly, size, constant(0.0));

    std::vector<ZOX::Image> images(kShared);
    std::vector<ZOX::PointMap> point_maps(kShared);
    for (int k = 0; k < kShared; ++k) {
        images[k] = maps::create<ZOX::Image>(ZOX::ImageType::RGB8, size, nullptr, true);
        point_maps[k] = maps::create<ZOX::PointMap>(ZOX::PointMapType::PointsNormals, size, nullptr, true);
    }
    std::mutex shared_mutex;  // guards the two vectors themselves, not the SDK objects
    auto pick = [&](auto& handles, std::mt19937& random) {
        std::lock_guard lock(shared_mutex);
        return handles[random() % handles.size()];
    };
    auto replace = [&](auto& handles, std::mt19937& random, auto handle) {
        std::lock_guard lock(shared_mutex);
        handles[random() % handles.size()] = handle;
    };

    char directory_template[] = "/tmp/zoxsim-maps-XXXXXX";
    const std::string directory = mkdtemp(directory_template);

    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(t);
            const std::string file = directory + "/" + std::to_string(t % 3);  // threads share files too
            for (int step = 0; step < kSteps; ++step) {
                switch (random() % 9) {
                    case 0: replace(images, random, maps::create<ZOX::Image>(ZOX::ImageType::RGB8, size, nullptr, true)); break;
                    case 1: maps::destroy(pick(images, random), random() % 2 == 0); break;
                    case 2: maps::destroy(maps::clone(pick(point_maps, random)), false); break;
                    case 3: maps::save_image(pick(images, random), (file + ".png").c_str()); break;
                    case 4:
                        maps::save_point_map(pick(point_maps, random), (file + ".ply").c_str(),
                                             ZOX::PointMapUnit::Millimeter, random() % 2, camera_image.handle());
                        break;
                    case 5: {
                        const auto value = static_cast<unsigned char>(step % 251);
                        camera_image.write(ZOX::ImageType::BGR8, size, constant(value));
                        camera_points.write(ZOX::PointMapType::PointsOnly, size, constant(double(step)));
                        break;
                    }
                    case 6: {
                        ZOX::Image copy = maps::clone(camera_image.handle());
                        const unsigned char* pixels = maps::data_of(copy);
                        CHECK((pixels && std::all_of(pixels, pixels + pixel_count,
                                                    [&](unsigned char p) { return p == pixels[0]; })));
                        maps::destroy(copy, random() % 2 == 0);
                        break;
                    }
                    case 7: {
                        ZOX::PointMap copy = maps::clone(camera_points.handle());
                        const double* points = maps::data_of(copy);
                        CHECK((points && std::all_of(points, points + pixel_count,
                                                    [&](double p) { return p == points[0]; })));
                        maps::destroy(copy, true);
                        break;
                    }
                    default: {
                        ZOX::PointMap points = pick(point_maps, random);
                        maps::is_valid(points);
                        maps::size_of(points);
                        maps::normal_data(points);
                        if (random() % 4 == 0) {
                            maps::destroy(points, false);
                            replace(point_maps, random,
                                    maps::create<ZOX::PointMap>(ZOX::PointMapType::PointsNormals, size, nullptr, true));
                        }
                    }
                }
            }
        });
    }
    for (auto& worker : workers) worker.join();

    // Whatever was saved last is a whole file that loads back.
    for (int k = 0; k < 3; ++k) {
        const std::string file = directory + "/" + std::to_string(k);
        ZOX::Image image = maps::load_image((file + ".png").c_str());
        if (live(image)) CHECK(maps::size_of(image).width == size.width);
        ZOX::PointMap points = maps::load_point_map((file + ".ply").c_str(), size, ZOX::PointMapUnit::Millimeter);
        if (!live(points)) CHECK(contains(zoxsim::last_error_message(), "No such file"));
        std::remove((file + ".png").c_str());
        std::remove((file + ".ply").c_str());
    }
    CHECK(rmdir(directory.c_str()) == 0);  // no temporary was left behind
    camera_image.release();
    camera_points.release();
    zoxsim::control::reset();
}

// The queries behind an array view answer while a capture holds the object's write lock for its
// whole render; during a write that changes the layout they see the new one.
TEST_CASE("layout queries never wait for a write") {
    zoxsim::control::reset();
    maps::Result<ZOX::PointMap> points;
    const ZOX::Size small{5, 4}, large{8, 6};
    const ZOX::PointMap handle = points.write(ZOX::PointMapType::PointsOnly, small, [](const auto&) {});
    for (const ZOX::Size size : {small, large}) {
        std::atomic<bool> writing{false}, finish{false};
        std::thread writer([&] {
            points.write(ZOX::PointMapType::PointsNormals, size, [&](const auto&) {
                writing = true;
                while (!finish) std::this_thread::yield();
            });
        });
        while (!writing) std::this_thread::yield();
        auto queries = std::async(std::launch::async, [&] {
            const ZOX::Size seen = maps::size_of(handle);
            return seen.width == size.width && seen.height == size.height && maps::data_of(handle) != nullptr &&
                   maps::normal_data(handle) == maps::data_of(handle) + 3 * size.width * size.height;
        });
        const bool answered = queries.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        finish = true;
        writer.join();
        CHECK((answered && queries.get()));
    }
    points.release();
}

}  // namespace
