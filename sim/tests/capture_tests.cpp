// Physical checks of the capture engine on real renders of small virtual devices: the noise
// the points carry, what is valid and why, how the maps agree with each other and with the
// calibration, what each option does, and that captures are deterministic and reentrant.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include <zox_records.hpp>

#include <Eigen/Eigenvalues>

#include <doctest/doctest.h>

#include "capture/engine.hpp"
#include "capture/filters.hpp"
#include "capture/settings.hpp"
#include "core/parallel.hpp"
#include "scene/tabletop.hpp"

namespace {

using namespace zoxsim;
using namespace zoxsim::capture;
using scene::Rgb;

constexpr double kInf = std::numeric_limits<double>::infinity();

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A device with small images, so that captures stay quick under the sanitizers.
RigSpec small_rig(double tilt_deg = 10.0, int width = 192, int height = 144) {
    RigSpec spec;
    spec.width = width;
    spec.height = height;
    spec.focal_px = 2400.0 * width / 2048.0;
    spec.tilt_deg = tilt_deg;
    spec.projector_width = 640;
    spec.projector_height = 400;
    return spec;
}

// The table alone, its surface at height `height` of the world.
scene::Scene table_at(double height, Rgb albedo = {0.45, 0.45, 0.42}) {
    scene::Scene scene;
    scene.add(scene::plane(scene::placed_at(Vec3(0, 0, height)), kInf, kInf, albedo));
    return scene;
}

struct Device {
    Rig rig;
    scene::Scene scene;
    SensorModel sensor;

    explicit Device(const RigSpec& spec, scene::Scene s) : rig(make_rig(spec)), scene(std::move(s)) {}
    static Device tabletop(const RigSpec& spec = small_rig()) {
        return Device(spec, scene::make_tabletop({spec.field_width_m()}));
    }

    CaptureRequest request(const CaptureSettings& settings = {}, int partner = -1, std::uint64_t seed = 1) const {
        return {.scene = &scene, .rig = &rig, .sensor = &sensor, .settings = settings, .partner = partner, .seed = seed};
    }
};

// Settings that leave the raw decoded points alone.
CaptureSettings raw_settings() {
    CaptureSettings s;
    s.auto_noise_removal = false;
    return s;
}

struct Maps {
    int width = 0, height = 0;
    std::vector<double> points, normals, depth, confidence, correspondence;
    std::vector<std::uint8_t> image, partner_image;
    std::vector<float> sigma;
    Problem problem;

    std::size_t size() const { return depth.size(); }
    bool valid(std::size_t i) const { return !std::isnan(depth[i]); }
    Vec3 point(std::size_t i) const { return {points[3 * i], points[3 * i + 1], points[3 * i + 2]}; }
    std::size_t count_valid() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < size(); ++i) n += valid(i);
        return n;
    }
    int col(std::size_t i) const { return static_cast<int>(i % width); }
    int row(std::size_t i) const { return static_cast<int>(i / width); }
};

// A capture with every map; the partner camera's image only when asked for, since it takes
// a pass of its own.
Maps run(const CaptureRequest& r, bool partner_image = false) {
    const Intrinsics& k = r.rig->cameras[r.view].intrinsics;
    const std::size_t n = pixel_count(k);
    Maps m;
    m.width = k.width;
    m.height = k.height;
    m.points.resize(3 * n);
    m.normals.resize(3 * n);
    m.depth.resize(n);
    m.confidence.resize(n);
    m.sigma.resize(n);
    m.image.resize(image_bytes(k, *r.sensor));
    if (r.partner >= 0) m.correspondence.resize(2 * n);
    if (partner_image) m.partner_image.resize(image_bytes(r.rig->cameras[r.partner].intrinsics, *r.sensor));
    m.problem = capture_3d(r, {.points = m.points,
                               .normals = m.normals,
                               .depth = m.depth,
                               .confidence = m.confidence,
                               .correspondence = m.correspondence,
                               .image = m.image,
                               .partner_image = m.partner_image,
                               .depth_sigma = m.sigma});
    CHECK(!m.problem);
    return m;
}

double mean_level(const std::vector<std::uint8_t>& image) {
    return std::accumulate(image.begin(), image.end(), 0.0) / static_cast<double>(image.size());
}

// The lens model written out on its own, to check the engine's projection against.
Vec2 reference_projection(const Intrinsics& k, const Vec3& p) {
    double x = p.x() / p.z(), y = p.y() / p.z();
    auto [k1, k2, p1, p2, k3] = k.distortion;
    double r2 = x * x + y * y;
    double radial = 1 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
    double xd = x * radial + 2 * p1 * x * y + p2 * (r2 + 2 * x * x);
    double yd = y * radial + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y;
    return {k.fx * xd + k.skew * yd + k.cx, k.fy * yd + k.cy};
}

// Fits a plane to the valid points; gives the RMS distance to it and the RMS the simulated
// noise predicts for that distance (noise runs along each point's ray).
struct PlaneFit {
    double residual = 0.0;
    double predicted = 0.0;
    Vec3 normal;
    std::size_t points = 0;
};

PlaneFit fit_plane(const Maps& m) {
    // Sums on plain numbers: this runs over every point in the sanitizer builds too.
    double sum[3] = {0, 0, 0}, products[3][3] = {};
    std::size_t n = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!m.valid(i)) continue;
        const double* p = &m.points[3 * i];
        for (int r = 0; r < 3; ++r) {
            sum[r] += p[r];
            for (int c = 0; c < 3; ++c) products[r][c] += p[r] * p[c];
        }
        ++n;
    }
    Vec3 centroid(sum[0] / n, sum[1] / n, sum[2] / n);
    Mat3 scatter;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) scatter(r, c) = products[r][c] / n - centroid[r] * centroid[c];
    Eigen::SelfAdjointEigenSolver<Mat3> solver(scatter);
    PlaneFit fit;
    fit.normal = solver.eigenvectors().col(0);
    fit.points = n;
    const double normal[3] = {fit.normal.x(), fit.normal.y(), fit.normal.z()};
    const double offset = fit.normal.dot(centroid);
    double residual = 0.0, predicted = 0.0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!m.valid(i)) continue;
        const double* p = &m.points[3 * i];
        double d = normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2] - offset;
        double along = (normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2]) / p[2] * m.sigma[i];
        residual += d * d;
        predicted += along * along;
    }
    fit.residual = std::sqrt(residual / n);
    fit.predicted = std::sqrt(predicted / n);
    return fit;
}

// What each pixel of the left camera really sees, from the scene itself along exact rays.
using Sight = std::vector<std::optional<scene::Hit>>;

Sight sight(const Device& d) {
    const PinholeCamera& c = d.rig.cameras[0];
    const int w = c.intrinsics.width;
    const scene::Viewpoint eye(d.scene, c.world_from_camera);
    Sight seen(pixel_count(c.intrinsics));
    for (std::size_t i = 0; i < seen.size(); ++i)
        seen[i] = eye.intersect(c.intrinsics.ray(Vec2(static_cast<double>(i % w), static_cast<double>(i / w))));
    return seen;
}

double depth_of(const Device& d, const std::optional<scene::Hit>& hit) {
    return hit ? (d.rig.cameras[0].world_from_camera.inverse() * hit->point).z() : std::nan("");
}

// The point where the left pixel's ray and the right pixel's ray come closest
// (right_to_left: the rig's camera_to_camera(1, 0)).
Vec3 triangulate(const Rig& rig, const Mat4& right_to_left, const Vec2& left_pixel, const Vec2& right_pixel) {
    const Vec3 a = rig.cameras[0].intrinsics.ray(left_pixel).normalized();
    const Vec3 origin = transform_point(right_to_left, Vec3::Zero());
    const Vec3 b = (right_to_left.topLeftCorner<3, 3>() * rig.cameras[1].intrinsics.ray(right_pixel)).normalized();
    const Vec3 w = -origin;  // from the right ray's origin to the left one's
    const double c = a.dot(b), d = a.dot(w), e = b.dot(w);
    const double s = (c * e - d) / (1.0 - c * c), t = (e - c * d) / (1.0 - c * c);
    return 0.5 * (s * a + origin + t * b);
}

template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

TEST_CASE("calibration") {
    Rig rig = make_rig(RigSpec{});
    for (const PinholeCamera& c : rig.cameras) {
        const Intrinsics& k = c.intrinsics;
        // The values an SDK reports as floats are the ones rendering uses.
        for (double v : {k.fx, k.fy, k.cx, k.cy, k.distortion[0], k.distortion[1], k.distortion[2]})
            CHECK(static_cast<double>(static_cast<float>(v)) == v);
        std::array<double, 9> m = k.camera_matrix();
        CHECK((m[0] == k.fx && m[2] == k.cx && m[4] == k.fy && m[5] == k.cy && m[8] == 1.0 && m[3] == 0.0));
        // Rays and projection invert each other over the whole sensor, corners included,
        // and the interpolated rays stay within a thousandth of a pixel.
        RayGrid grid(k);
        double worst = 0.0, worst_grid = 0.0;
        for (double row : {-0.5, 0.0, 311.3, 767.5, 1535.0, 1535.49})
            for (double col : {-0.5, 0.0, 1.25, 1023.7, 2047.0, 2047.49}) {
                Vec2 pixel(col, row);
                worst = std::max(worst, (reference_projection(k, k.ray(pixel)) - pixel).norm());
                worst_grid = std::max(worst_grid, (reference_projection(k, grid.ray(col, row)) - pixel).norm());
            }
        CHECK(worst < 1e-8);
        CHECK(worst_grid < 1e-3);
        CHECK((k.inside(Vec2(-0.5, -0.5)) && !k.inside(Vec2(2047.5, 0.0)) && !k.inside(Vec2(0.0, -0.51))));
    }
    // The extrinsics map each frame's centre where the poses put it.
    const Mat4 to_projector = rig.camera_to_projector(0);
    const Vec3 camera_in_projector = rig.projector.world_from_camera.inverse() * rig.cameras[0].centre();
    CHECK((transform_point(to_projector, Vec3::Zero()) - camera_in_projector).norm() < 1e-12);
    const Mat4 left_to_right = rig.camera_to_camera(0, 1);
    CHECK((left_to_right * rig.camera_to_camera(1, 0) - Mat4::Identity()).cwiseAbs().maxCoeff() < 1e-12);
    CHECK(std::abs(transform_point(left_to_right, Vec3::Zero()).norm() - 0.2) < 1e-12);
    // The row-major copies read the way the SDK lays matrices out.
    std::array<double, 16> values = row_major(left_to_right);
    CHECK((values[3] == left_to_right(0, 3) && values[4] == left_to_right(1, 0)));
    double raw[16];
    std::copy(values.begin(), values.end(), raw);
    CHECK(from_row_major(raw) == left_to_right);
    // A point beyond the lens model's fold has no ray.
    Intrinsics folded = rig.cameras[0].intrinsics;
    folded.distortion = {-0.6, 0.0, 0.0, 0.0, 0.0};
    CHECK(!folded.ray(Vec2(0.0, 0.0)).allFinite());
    CHECK(!rig.cameras[0].intrinsics.project(Vec3(0.1, 0.1, -1.0)).allFinite());
    bool refused = false;
    try {
        RigSpec bad;
        bad.near_m = 2.0;
        make_rig(bad);
    } catch (const std::invalid_argument&) {
        refused = true;
    }
    CHECK(refused);
}

// The table is flat: the points scatter about a plane by exactly the noise the model claims,
// and that noise grows as z^2 / (f b) and falls with the square root of the scans.
TEST_CASE("depth noise") {
    auto residual = [](const RigSpec& spec, double table_height, const CaptureSettings& settings) {
        Device d(spec, table_at(table_height));
        return fit_plane(run(d.request(settings)));
    };
    const RigSpec level = small_rig(0.0);
    PlaneFit base = residual(level, 0.0, raw_settings());
    CHECK(base.points > 0.9 * 192 * 144);
    CHECK((base.residual > 0.9 * base.predicted && base.residual < 1.1 * base.predicted));
    CHECK(std::abs(std::abs(base.normal.z()) - 1.0) < 0.05);

    // The table 0.2 m nearer (depth 1.2 -> 1.0); the exposure makes up for the brighter
    // projector light, so only the geometry changes the noise.
    CaptureSettings brighter = raw_settings();
    brighter.exposures[0].time_ms = 8;  // 11 * (1.0 / 1.2)^2, rounded
    PlaneFit nearer = residual(level, 0.2, brighter);
    double expected = (1.0 / 1.2) * (1.0 / 1.2) * (11.0 / 1.44) / 8.0;  // z^2, and the exposure's rounding
    CHECK(std::abs(nearer.residual / base.residual - expected) < 0.06 * expected);

    RigSpec wide = level;
    wide.baseline_m *= 2.0;
    PlaneFit doubled = residual(wide, 0.0, raw_settings());
    CHECK(std::abs(doubled.residual / base.residual - 0.5) < 0.03);

    CaptureSettings averaged = raw_settings();
    averaged.exposures[0].scans = 4;
    PlaneFit four = residual(level, 0.0, averaged);
    CHECK(std::abs(four.residual / base.residual - 0.5) < 0.03);
    CHECK((four.residual > 0.9 * four.predicted && four.residual < 1.1 * four.predicted));

    // A noise-free device gives the plane exactly.
    Device exact(level, table_at(0.0));
    exact.sensor.disparity_noise_px = 0.0;
    Maps flat = run(exact.request(raw_settings()));
    CHECK((flat.count_valid() == base.points && fit_plane(flat).residual < 1e-9));

    // Faster modes are noisier.
    CaptureSettings fast = raw_settings(), ultra = raw_settings();
    fast.mode = ZOX::CaptureMode_Fast;
    ultra.mode = ZOX::CaptureMode_Ultra;
    CHECK(residual(level, 0.0, fast).residual > 2.0 * residual(level, 0.0, ultra).residual);
}

// Valid points lie in the working range, in the light, and in view of both cameras.
TEST_CASE("validity") {
    Device d = Device::tabletop();
    const Sight seen = sight(d);
    Maps m = run(d.request(raw_settings(), 1));
    CHECK(!m.problem);
    std::size_t shadowed = 0, unseen = 0, lit_and_seen = 0, lit_and_seen_valid = 0, wrongly_valid = 0;
    const Vec3 projector = d.rig.projector.centre(), right = d.rig.cameras[1].centre();
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m.valid(i)) CHECK((m.depth[i] >= d.rig.near_m - 0.05 && m.depth[i] <= d.rig.far_m + 0.05));
        const auto& hit = seen[i];
        if (!hit) continue;
        bool in_shadow = d.scene.occluded(hit->point, hit->normal, projector);
        bool hidden = d.scene.occluded(hit->point, hit->normal, right);
        auto seen_by = [&](const PinholeCamera& c) {
            return c.intrinsics.inside(c.intrinsics.project(c.world_from_camera.inverse() * hit->point));
        };
        if (!seen_by(d.rig.projector) || !seen_by(d.rig.cameras[1])) {
            wrongly_valid += m.valid(i);
            continue;
        }
        if (in_shadow || hidden) {
            wrongly_valid += m.valid(i);
            shadowed += in_shadow;
            unseen += hidden && !in_shadow;
        } else if (hit->solid == 0) {
            ++lit_and_seen;
            lit_and_seen_valid += m.valid(i);
        }
    }
    // Nothing the projector or the other camera cannot reach is valid, up to a pixel or two
    // that the exact rays here and the engine's interpolated ones see on different sides of a
    // shadow's edge.
    CHECK(wrongly_valid <= 2);
    // Tall objects cast shadows the camera sees, and hide parts of the table from the other
    // camera; the open table is valid nearly everywhere.
    CHECK(shadowed > 100);
    CHECK(unseen > 100);
    CHECK(lit_and_seen_valid > 0.97 * lit_and_seen);

    // A table beyond the far end of the working range gives no points.
    Device far(small_rig(0.0), table_at(-0.5));
    CHECK(run(far.request()).count_valid() == 0);
}

// Points, depth, confidence, normals and correspondence describe the same surface points,
// consistently with the calibration.
TEST_CASE("maps agree") {
    Device d = Device::tabletop();
    d.sensor.disparity_noise_px = 0.004;  // geometry checks want a clean surface
    const Sight seen = sight(d);
    CaptureSettings settings;
    settings.calc_normal = true;
    Maps m = run(d.request(settings, 1));
    CHECK(!m.problem);
    const Intrinsics& left = d.rig.cameras[0].intrinsics;
    const Intrinsics& right = d.rig.cameras[1].intrinsics;
    const Mat4 left_to_right = d.rig.camera_to_camera(0, 1);
    const Mat4 right_to_left = d.rig.camera_to_camera(1, 0);
    const Pose left_from_world = d.rig.cameras[0].world_from_camera.inverse();
    std::size_t valid = 0, fitting_normals = 0, compared_normals = 0;
    // Normals are compared away from edges, where their neighbourhood lies on one solid.
    const int radius = static_cast<int>(settings.normal_radius_px);
    auto inside_one_solid = [&](std::size_t i, std::size_t solid) {
        for (int dy : {-radius, 0, radius})
            for (int dx : {-radius, 0, radius}) {
                int col = m.col(i) + dx, row = m.row(i) + dy;
                if (col < 0 || row < 0 || col >= m.width || row >= m.height) return false;
                std::size_t j = static_cast<std::size_t>(row) * m.width + col;
                const auto& hit = seen[j];
                if (!m.valid(j) || !hit || hit->solid != solid) return false;
            }
        return true;
    };
    double worst_reprojection = 0.0, worst_correspondence = 0.0, worst_triangulation = 0.0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const bool v = m.valid(i);
        // One validity for every map.
        CHECK((std::isnan(m.points[3 * i]) == !v && std::isnan(m.points[3 * i + 1]) == !v));
        CHECK((std::isnan(m.normals[3 * i]) == !v && std::isnan(m.correspondence[2 * i]) == !v));
        CHECK(std::isnan(m.sigma[i]) == !v);
        CHECK((v ? m.confidence[i] > 0.0 && m.confidence[i] <= 1.0 : m.confidence[i] == 0.0));
        if (!v) continue;
        ++valid;
        const Vec3 p = m.point(i);
        CHECK(m.depth[i] == p.z());
        const Vec2 pixel(m.col(i), m.row(i));
        worst_reprojection = std::max(worst_reprojection, (reference_projection(left, p) - pixel).norm());
        // The correspondence is where the right camera sees the point, and triangulating the
        // two pixels' rays gives the point back.
        const Vec2 at(m.correspondence[2 * i], m.correspondence[2 * i + 1]);
        const Vec3 in_right = transform_point(left_to_right, p);
        worst_correspondence = std::max(worst_correspondence, (reference_projection(right, in_right) - at).norm());
        // On the right sensor, give or take the point's noise.
        CHECK((at.x() > -1.0 && at.x() < right.width && at.y() > -1.0 && at.y() < right.height));
        worst_triangulation = std::max(worst_triangulation, (triangulate(d.rig, right_to_left, pixel, at) - p).norm());
        // Normals: unit length, facing the camera, close to the surface's own.
        const Vec3 n(m.normals[3 * i], m.normals[3 * i + 1], m.normals[3 * i + 2]);
        CHECK(std::abs(n.norm() - 1.0) < 1e-9);
        CHECK(n.dot(p) < 0.0);
        const auto& hit = seen[i];
        if (hit && inside_one_solid(i, hit->solid)) {
            ++compared_normals;
            fitting_normals += n.dot(left_from_world.linear() * hit->normal) > std::cos(10.0 * std::numbers::pi / 180);
        }
    }
    CHECK(valid > 0.6 * m.size());
    CHECK(worst_reprojection < 1e-6);
    CHECK(worst_correspondence < 1e-6);
    CHECK(worst_triangulation < 1e-6);
    CHECK(fitting_normals > 0.95 * compared_normals);
    CHECK(compared_normals > 0.5 * valid);

    // Without calc_normal the normals are all NaN.
    Maps plain = run(d.request(CaptureSettings{}, 1));
    CHECK(std::all_of(plain.normals.begin(), plain.normals.end(), [](double v) { return std::isnan(v); }));
}

TEST_CASE("truncation and roi") {
    Device d = Device::tabletop();
    Maps full = run(d.request());
    CaptureSettings cut;
    cut.truncate_z_min_mm = 1050.0;
    cut.truncate_z_max_mm = 1150.0;
    Maps truncated = run(d.request(cut));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        bool inside = full.valid(i) && full.depth[i] >= 1.05 && full.depth[i] <= 1.15;
        // Truncation cuts the same points, and only them.
        CHECK((inside ? truncated.depth[i] == full.depth[i] : !truncated.valid(i)));
        kept += inside;
    }
    CHECK((kept > 1000 && kept < full.count_valid() / 2));

    CaptureSettings window;
    window.roi = {40, 30, 100, 80};
    Maps roi = run(d.request(window));
    std::size_t inner = 0, inner_same = 0;
    for (std::size_t i = 0; i < roi.size(); ++i) {
        int col = roi.col(i), row = roi.row(i);
        bool in = col >= 40 && col < 140 && row >= 30 && row < 110;
        if (!in) CHECK((!roi.valid(i) && roi.confidence[i] == 0.0));
        // Away from its border, the ROI holds what the whole image held.
        if (col >= 53 && col < 127 && row >= 43 && row < 97) {
            ++inner;
            inner_same += (roi.valid(i) == full.valid(i)) && (!full.valid(i) || roi.depth[i] == full.depth[i]);
        }
    }
    CHECK(inner_same == inner);
    CHECK(roi.count_valid() > 0.8 * 100 * 80);
    // The 2-D image is the whole image whatever the ROI.
    CHECK(roi.image == full.image);
}

TEST_CASE("image formation") {
    Device d = Device::tabletop();
    auto level = [&](auto&& change) {
        CaptureSettings s;
        change(s);
        std::vector<std::uint8_t> image(image_bytes(d.rig.cameras[0].intrinsics, d.sensor));
        CHECK(!capture_2d(d.request(s), image));
        return mean_level(image);
    };
    const double base = level([](CaptureSettings&) {});
    CHECK((base > 60.0 && base < 160.0));
    CHECK(level([](CaptureSettings& s) { s.exposure_2d_ms = 20; }) > 1.5 * base);
    CHECK(level([](CaptureSettings& s) { s.gain_2d_db = 6.0f; }) > 1.5 * base);
    CHECK(level([](CaptureSettings& s) { s.gamma_2d = 0.5f; }) > 1.2 * base);
    CHECK(level([](CaptureSettings& s) { s.projector_lights_2d = false; }) < 0.3 * base);
    // The 3-D settings do not touch the 2-D image.
    CHECK(level([](CaptureSettings& s) { s.exposures[0].time_ms = 50; }) == base);

    // Colour: blue, green, red bytes; the red post is red; grey balance makes the table grey.
    Device colour = Device::tabletop();
    colour.sensor.image_type = ZOX::ImageType::BGR8;
    const Sight seen = sight(colour);
    Maps c = run(colour.request());
    double post[3] = {0, 0, 0};
    for (std::size_t i = 0; i < c.size(); ++i) {
        const auto& hit = seen[i];
        if (hit && hit->solid == 1)
            for (int ch = 0; ch < 3; ++ch) post[ch] += c.image[3 * i + ch];
    }
    CHECK((post[2] > 2.0 * post[0] && post[2] > 2.0 * post[1]));
    Rgb ratios;
    const ZOX::ROI table_corner{0, 0, 60, 40};
    CHECK(!grey_balance(colour.request(), table_corner, ratios));
    CHECK((ratios.g == 1.0 && ratios.r > 1.0 && ratios.b > 1.0));
    CaptureSettings balanced;
    balanced.white_balance = ratios;
    Maps b = run(colour.request(balanced));
    double sum[3] = {0, 0, 0};
    for (int row = 0; row < 40; ++row)
        for (int col = 0; col < 60; ++col)
            for (int ch = 0; ch < 3; ++ch) sum[ch] += b.image[3 * (row * b.width + col) + ch];
    CHECK((std::abs(sum[0] / sum[1] - 1.0) < 0.03 && std::abs(sum[2] / sum[1] - 1.0) < 0.03));
    Problem mono = grey_balance(d.request(), table_corner, ratios);
    CHECK(mono.code == ErrorCode::NotSupported);
}

// Overexposure and weak patterns lose points; HDR merges exposures that cover both.
TEST_CASE("exposure and hdr") {
    Device d = Device::tabletop();
    const Sight seen = sight(d);
    // The share of a solid's top that has valid points.
    auto valid_on = [&](const Maps& m, std::size_t solid) {
        std::size_t top = 0, valid = 0;
        for (std::size_t i = 0; i < m.size(); ++i) {
            const auto& hit = seen[i];
            if (hit && hit->solid == solid && hit->normal.z() > 0.9) ++top, valid += m.valid(i);
        }
        return static_cast<double>(valid) / std::max<std::size_t>(top, 1);
    };
    const std::size_t white_block = 2, black_tile = 4;
    CaptureSettings normal = raw_settings();
    Maps base = run(d.request(normal));
    CHECK(valid_on(base, white_block) > 0.95);

    CaptureSettings bright = raw_settings();
    bright.exposures[0].time_ms = 40;
    Maps overexposed = run(d.request(bright));
    CHECK(valid_on(overexposed, white_block) < 0.05);

    CaptureSettings dim = raw_settings();
    dim.exposures[0].time_ms = 3;
    dim.light_contrast_threshold = 10;
    CHECK(valid_on(run(d.request(dim)), black_tile) < 0.05);

    CaptureSettings hdr = raw_settings();
    hdr.exposure_count = 2;
    hdr.exposures[0] = {3, 0.0f, 240, 1};
    hdr.exposures[1] = {40, 0.0f, 240, 1};
    hdr.light_contrast_threshold = 10;
    Maps merged = run(d.request(hdr));
    CHECK(valid_on(merged, white_block) > 0.95);
    CHECK(valid_on(merged, black_tile) > 0.95);

    // The confidence threshold keeps only points at least that confident.
    CaptureSettings sure = raw_settings();
    sure.confidence_threshold = 0.6;
    Maps confident = run(d.request(sure));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < confident.size(); ++i)
        if (confident.valid(i)) {
            CHECK(confident.confidence[i] >= 0.6);
            CHECK(confident.depth[i] == base.depth[i]);
            ++kept;
        }
    CHECK((kept > 100 && kept < base.count_valid()));
    // Confidence falls with incidence: the leaning plate is less sure than the table.
    auto mean_confidence = [&](const Maps& m, std::size_t solid) {
        double sum = 0.0;
        std::size_t n = 0;
        for (std::size_t i = 0; i < m.size(); ++i) {
            const auto& hit = seen[i];
            if (m.valid(i) && hit && hit->solid == solid) sum += m.confidence[i], ++n;
        }
        return sum / std::max<std::size_t>(n, 1);
    };
    CHECK(mean_confidence(base, 5) < mean_confidence(base, 0));
}

// Mixed pixels along depth edges lie off every surface; radius outlier removal drops them.
TEST_CASE("noise removal") {
    Device d = Device::tabletop();
    d.sensor.disparity_noise_px = 0.004;
    const Sight seen = sight(d);
    // Off every surface nearby: far from the true depth of the pixel and of its neighbours.
    const double far_off = 5.0 * 1.2 / d.rig.cameras[0].intrinsics.fx;
    std::vector<double> truth_depth(pixel_count(d.rig.cameras[0].intrinsics));
    for (std::size_t i = 0; i < truth_depth.size(); ++i) truth_depth[i] = depth_of(d, seen[i]);
    const int width = d.rig.cameras[0].intrinsics.width;
    auto off_surface = [&](const Maps& m, std::size_t i) {
        for (long j : {0L, -1L, 1L, -static_cast<long>(width), static_cast<long>(width)}) {
            long k = static_cast<long>(i) + j;
            if (k >= 0 && k < static_cast<long>(truth_depth.size()) && std::abs(m.depth[i] - truth_depth[k]) <= far_off)
                return false;
        }
        return true;
    };
    auto stray = [&](const Maps& m) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < m.size(); ++i) n += m.valid(i) && off_surface(m, i);
        return n;
    };
    Maps raw = run(d.request(raw_settings()));
    const std::size_t before = stray(raw);
    CHECK(before > 20);
    Maps automatic = run(d.request(CaptureSettings{}));
    CHECK(stray(automatic) < before / 10);
    CHECK(automatic.count_valid() > 0.95 * raw.count_valid());
    CaptureSettings manual = raw_settings();
    manual.noise_removal_distance_mm = 1000.0 * 0.6 * far_off;
    manual.noise_removal_point_number = 6;
    CHECK(stray(run(d.request(manual))) < before / 10);
    // The same mixed pixels carry a low confidence.
    double stray_confidence = 0.0, surface_confidence = 0.0;
    std::size_t strays = 0, surface = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (!raw.valid(i)) continue;
        bool off = off_surface(raw, i);
        (off ? stray_confidence : surface_confidence) += raw.confidence[i];
        ++(off ? strays : surface);
    }
    CHECK(stray_confidence / strays < 0.5 * surface_confidence / surface);
    // Two-camera edge noise reduction drops points along depth edges.
    CaptureSettings edges = raw_settings();
    edges.edge_noise_reduction_px = 2;
    CHECK(stray(run(d.request(edges))) < before / 10);
}

TEST_CASE("smoothing and downsampling") {
    Device d(small_rig(0.0), table_at(0.0));
    const double raw = fit_plane(run(d.request(raw_settings()))).residual;
    CaptureSettings smooth = raw_settings();
    smooth.smoothness = ZOX::SmoothnessLevel_Strong;
    const Maps smoothed = run(d.request(smooth));
    const double strongly = fit_plane(smoothed).residual;
    CHECK(strongly < 0.4 * raw);
    CaptureSettings weak = raw_settings();
    weak.smoothness = ZOX::SmoothnessLevel_Weak;
    const double weakly = fit_plane(run(d.request(weak))).residual;
    CHECK((weakly < 0.7 * raw && weakly > strongly));
    CaptureSettings bilateral = raw_settings();
    bilateral.bilateral_kernel_size = 5;
    CHECK(fit_plane(run(d.request(bilateral))).residual < 0.6 * raw);
    CaptureSettings manual = bilateral;
    manual.auto_bilateral = false;  // and no sigmas: off
    CHECK(fit_plane(run(d.request(manual))).residual == raw);
    // Filtered points stay on their pixels' rays.
    const Intrinsics& k = d.rig.cameras[0].intrinsics;
    double worst = 0.0;
    for (std::size_t i = 0; i < smoothed.size(); ++i)
        if (smoothed.valid(i))
            worst = std::max(worst, (reference_projection(k, smoothed.point(i)) - Vec2(smoothed.col(i), smoothed.row(i))).norm());
    CHECK(worst < 0.01);

    // Downsampling keeps about one point per cell, none two closer than half a cell.
    Device table = Device::tabletop();
    Maps all = run(table.request());
    CaptureSettings sparse;
    sparse.downsample_distance_mm = 25.0;
    Maps few = run(table.request(sparse));
    std::vector<std::array<double, 3>> kept;
    for (std::size_t i = 0; i < few.size(); ++i)
        if (few.valid(i)) {
            CHECK(few.depth[i] == all.depth[i]);
            kept.push_back({few.points[3 * i], few.points[3 * i + 1], few.points[3 * i + 2]});
        }
    CHECK((kept.size() > 50 && kept.size() < all.count_valid() / 10));
    std::vector<double> nearest(kept.size(), kInf);
    for (std::size_t a = 0; a < kept.size(); ++a)
        for (std::size_t b = 0; b < kept.size(); ++b) {
            double dx = kept[a][0] - kept[b][0], dy = kept[a][1] - kept[b][1], dz = kept[a][2] - kept[b][2];
            if (a != b) nearest[a] = std::min(nearest[a], std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    std::nth_element(nearest.begin(), nearest.begin() + nearest.size() / 2, nearest.end());
    CHECK(nearest[nearest.size() / 2] > 0.6 * 0.025);
}

// Downsampling keeps in each cell the first point (in pixel order) closest to its centre, as one
// pass over the pixels would, on any number of threads: ties included (points repeat here).
TEST_CASE("downsampling keeps the first closest point of each cell") {
    const int width = 300, height = 200;
    std::vector<double> points(3 * width * height), confidence(width * height, 1.0);
    std::vector<float> sigma(width * height, 1e-4f);
    for (int i = 0; i < width * height; ++i) {
        const int seed = i % 7919;  // repeating points make exact ties
        const double z = 0.5 + 0.001 * (seed % 97);
        points[3 * i] = 0.0004 * (seed % 83) * z, points[3 * i + 1] = 0.0003 * (seed % 89) * z, points[3 * i + 2] = z;
        if (i % 11 == 0) points[3 * i] = points[3 * i + 1] = points[3 * i + 2] = std::numeric_limits<double>::quiet_NaN();
    }
    Mat4 output = Mat4::Identity();
    output.topRightCorner<3, 1>() = Vec3(0.01, -0.02, 0.3);
    const double cell = 0.004;
    std::vector<char> expected(width * height, 0);
    std::map<std::array<std::int64_t, 3>, std::pair<int, double>> best;
    for (int i = 0; i < width * height; ++i) {
        if (std::isnan(points[3 * i + 2])) continue;
        Vec3 q = transform_point(output, Vec3(points[3 * i], points[3 * i + 1], points[3 * i + 2])) / cell;
        std::array<std::int64_t, 3> c{static_cast<std::int64_t>(std::floor(q.x())),
                                      static_cast<std::int64_t>(std::floor(q.y())),
                                      static_cast<std::int64_t>(std::floor(q.z()))};
        double off = (q - Vec3(c[0] + 0.5, c[1] + 0.5, c[2] + 0.5)).squaredNorm();
        auto [it, inserted] = best.try_emplace(c, i, off);
        if (!inserted && off < it->second.second) it->second = {i, off};
    }
    for (const auto& entry : best) expected[entry.second.first] = 1;
    for (int threads : {1, 5}) {
        CAPTURE(threads);
        set_thread_budget(threads);
        std::vector<double> p = points, conf = confidence;
        PointGrid grid{width, height, 1000.0, p.data(), sigma.data(), conf.data(), nullptr};
        downsample(grid, output, cell);
        int wrong = 0;
        for (int i = 0; i < width * height; ++i) wrong += grid.valid(i) != (expected[i] != 0);
        CHECK(wrong == 0);
    }
    set_thread_budget(0);
    CHECK((best.size() > 100 && best.size() < 7919));
}

// The output frame: points and normals move with it, depth and truncation follow its z.
TEST_CASE("output frame") {
    Device d = Device::tabletop();
    CaptureSettings s;
    s.calc_normal = true;
    const Maps camera = run(d.request(s));
    Mat4 t = Mat4::Identity();
    t.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.3, Vec3(1, 2, 3).normalized()).toRotationMatrix();
    t.topRightCorner<3, 1>() = Vec3(0.1, -0.2, 0.5);
    CaptureRequest moved = d.request(s);
    moved.output_from_view = t;
    Maps out = run(moved);
    double worst_point = 0.0, worst_normal = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        CHECK(out.valid(i) == camera.valid(i));
        if (!out.valid(i)) continue;
        worst_point = std::max(worst_point, (out.point(i) - transform_point(t, camera.point(i))).norm());
        Vec3 n(camera.normals[3 * i], camera.normals[3 * i + 1], camera.normals[3 * i + 2]);
        Vec3 m(out.normals[3 * i], out.normals[3 * i + 1], out.normals[3 * i + 2]);
        worst_normal = std::max(worst_normal, (m - t.topLeftCorner<3, 3>() * n).norm());
        CHECK(out.depth[i] == out.points[3 * i + 2]);
    }
    CHECK((worst_point < 1e-12 && worst_normal < 1e-12));
    // Truncation applies to the output z.
    CaptureRequest cut = moved;
    cut.settings.truncate_z_max_mm = 1500.0;
    Maps truncated = run(cut);
    for (std::size_t i = 0; i < truncated.size(); ++i)
        if (truncated.valid(i)) CHECK(truncated.depth[i] <= 1.5);
    CHECK((truncated.count_valid() < out.count_valid() && truncated.count_valid() > 100));
    // X1's projector frame is one such output frame.
    CaptureRequest projector = d.request();
    projector.output_from_view = d.rig.camera_to_projector(0);
    Maps in_projector = run(projector);
    for (std::size_t i = 0; i < camera.size(); ++i)
        if (camera.valid(i))
            CHECK((in_projector.point(i) - transform_point(projector.output_from_view, camera.point(i))).norm() < 1e-12);
}

// Requests the engine refuses, with the reason, and without touching the targets.
TEST_CASE("refused requests") {
    Device d = Device::tabletop();
    auto refusal = [&](const CaptureRequest& r) {
        Maps m;
        const std::size_t n = pixel_count(d.rig.cameras[0].intrinsics);
        m.depth.assign(n, 42.0);
        m.points.assign(3 * n, 42.0);
        Problem p = capture_3d(r, {.points = m.points, .depth = m.depth});
        CHECK(std::all_of(m.depth.begin(), m.depth.end(), [](double v) { return v == 42.0; }));
        CHECK(std::all_of(m.points.begin(), m.points.end(), [](double v) { return v == 42.0; }));
        return p;
    };
    auto with = [&](auto&& change) {
        CaptureRequest r = d.request();
        change(r);
        return refusal(r);
    };
    struct Case {
        const char* field;
        ErrorCode code;
        void (*change)(CaptureRequest&);
    };
    const Case cases[] = {
        {"exposure_time_3d", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.settings.exposures[0].time_ms = 0; }},
        {"gain_2d", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.settings.gain_2d_db = std::nanf(""); }},
        {"gamma_3d", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.settings.gamma_3d = 9.0f; }},
        {"hdr_exposure_time_content[1]", ErrorCode::InvalidArgument,
         [](CaptureRequest& r) { r.settings.exposure_count = 2, r.settings.exposures[1].time_ms = 101; }},
        {"hdr_exposure_times", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.settings.exposure_count = 4; }},
        {"scan_times", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.settings.exposures[0].scans = 0; }},
        {"roi", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.settings.roi = {200, 0, 50, 10}; }},
        {"roi", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.settings.roi = {2147483600, 0, 100, 10}; }},
        {"truncate_z_min", ErrorCode::InvalidArgument,
         [](CaptureRequest& r) { r.settings.truncate_z_min_mm = 10, r.settings.truncate_z_max_mm = 5; }},
        {"confidence_threshold", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.settings.confidence_threshold = 2; }},
        {"calc_normal_radius", ErrorCode::InvalidArgument,
         [](CaptureRequest& r) { r.settings.calc_normal = true, r.settings.normal_radius_px = 0; }},
        {"smooth_sigma", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.settings.smooth_sigma_px = std::nan(""); }},
        {"downsample_distance", ErrorCode::InvalidArgument,
         [](CaptureRequest& r) { r.settings.downsample_distance_mm = -1; }},
        {"AntiInterReflection", ErrorCode::NotSupported,
         [](CaptureRequest& r) { r.settings.mode = ZOX::CaptureMode_AntiInterReflection; }},
        {"fixed line scan", ErrorCode::NotSupported, [](CaptureRequest& r) { r.settings.mode = ZOX::CaptureMode_FixedLineScan; }},
        {"capture_mode", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.settings.mode = static_cast<ZOX::CaptureMode>(3); }},
        {"output transformation", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.output_from_view(3, 0) = 0.5; }},
        {"output transformation", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.output_from_view(1, 1) = 0.0; }},
        {"partner", ErrorCode::InvalidArgument, [](CaptureRequest& r) { r.partner = 0; }},
    };
    for (const Case& c : cases) {
        Problem p = with(c.change);
        INFO("case: ", c.field, "; message: ", p.message);
        CHECK(p.code == c.code);
        CHECK(contains(p.message, c.field));
    }
    // Buffers of the wrong size, and maps a one-camera capture cannot give.
    const std::size_t n = pixel_count(d.rig.cameras[0].intrinsics);
    std::vector<double> short_depth(n - 1), correspondence(2 * n);
    CHECK(capture_3d(d.request(), {.depth = short_depth}).code == ErrorCode::InvalidArgument);
    CHECK(capture_3d(d.request(), {.correspondence = correspondence}).code == ErrorCode::InvalidArgument);
    CHECK(capture_3d(CaptureRequest{}, {}).code == ErrorCode::Internal);
    // Nothing asked for is nothing to do, and succeeds.
    CHECK(!capture_3d(d.request(), {}));
}

// Each field whose description gives a range, set just outside either end, is refused by name;
// the record's defaults lie inside every range.
template <class Options>
void check_every_described_range() {
    CHECK(described_range_problem(Options{}).empty());
    auto probe = [](const auto& f) {
        using M = std::remove_cvref_t<decltype(std::declval<Options&>().*(f.member))>;
        if constexpr (std::is_arithmetic_v<M>) {
            if (!f.ranged) return;
            const double step = std::is_integral_v<M> ? 1.0 : std::max(1e-3, (f.range.high - f.range.low) * 1e-3);
            for (double outside : {f.range.low - step, f.range.high + step}) {
                if (outside < static_cast<double>(std::numeric_limits<M>::lowest()) ||
                    outside > static_cast<double>(std::numeric_limits<M>::max()))
                    continue;  // the field's type cannot hold a value beyond this end
                Options o;
                o.*(f.member) = static_cast<M>(outside);
                const std::string problem = described_range_problem(o);
                INFO("field ", f.name, " = ", outside, ": ", problem);
                CHECK(problem.find(f.name) == 0);
            }
        }
    };
    std::apply([&](const auto&... f) { (probe(f), ...); }, zox_records::Description<Options>::fields);
}

TEST_CASE("every range a record's description gives is checked") {
    SUBCASE("X1") { check_every_described_range<ZOX::X1::CaptureOptions>(); }
    SUBCASE("X2") { check_every_described_range<ZOX::X2::CaptureOptions>(); }
}

TEST_CASE("option records") {
    ZOX::X1::CaptureOptions x1;
    CaptureSettings s = settings_from(x1);
    CHECK(!check_settings(s, SensorModel{}));
    CHECK((s.exposure_count == 1 && s.exposures[0].time_ms == 11 && s.exposures[0].brightness == 240));
    CHECK((s.truncate_z_min_mm == -9999.0 && s.projector_color == ZOX::ProjectorColor_White));
    CHECK((s.auto_noise_removal && s.smooth_sigma_px == 1.75 && s.normal_radius_px == 5));
    x1.hdr_exposure_times = 3;
    x1.hdr_scan_times_content[2] = 4;
    s = settings_from(x1);
    CHECK((s.exposure_count == 3 && s.exposures[1].time_ms == 20 && s.exposures[2].time_ms == 50 &&
          s.exposures[2].scans == 4));
    x1.hdr_exposure_times = 1;
    CHECK(settings_from(x1).exposure_count == 1);
    x1.hdr_exposure_times = -2;
    CHECK(check_settings(settings_from(x1), SensorModel{}).code == ErrorCode::InvalidArgument);

    ZOX::X2::CaptureOptions x2;
    x2.projector_color = ZOX::ProjectorColor_Red;
    s = settings_from(x2);
    CHECK(!check_settings(s, SensorModel{}));
    CHECK((s.projector_color == ZOX::ProjectorColor_Red && s.edge_noise_reduction_px == 2));
    CHECK(s.truncate_z_max_mm == 9999.0);
    x2.projector_color = static_cast<ZOX::ProjectorColor>(6);
    CHECK(check_settings(settings_from(x2), SensorModel{}).code == ErrorCode::InvalidArgument);

    // The acquisition time counts every pattern of every exposure and scan.
    CaptureSettings timed;
    timed.exposure_count = 2;
    timed.exposures[0] = {10, 0.0f, 240, 1};
    timed.exposures[1] = {20, 0.0f, 240, 2};
    const int patterns = pattern_sequence(*mode_traits(ZOX::CaptureMode_Normal), 1280).count();
    CHECK(acquisition_time_ms(timed, 1280) == 10.0 * patterns + 40.0 * patterns);
}

// The projector's colour decides which reflectance the pattern meets.
TEST_CASE("projector colour") {
    Device d = Device::tabletop();
    const Sight seen = sight(d);
    auto confidence_on = [&](ZOX::ProjectorColor colour, std::size_t solid) {
        CaptureSettings s = raw_settings();
        s.projector_color = colour;
        Maps m = run(d.request(s, 1));
        double sum = 0.0;
        std::size_t n = 0;
        for (std::size_t i = 0; i < m.size(); ++i) {
            const auto& hit = seen[i];
            if (hit && hit->solid == solid && m.valid(i)) sum += m.confidence[i], ++n;
        }
        return sum / std::max<std::size_t>(n, 1);
    };
    const std::size_t red_post = 1;
    CHECK(confidence_on(ZOX::ProjectorColor_Red, red_post) > 1.5 * confidence_on(ZOX::ProjectorColor_Blue, red_post));
}

// The encoded images decode back to the projector columns the points were lit from.
TEST_CASE("encoded images") {
    Device d(small_rig(10.0, 256, 192), scene::make_tabletop({small_rig(10.0, 256, 192).field_width_m()}));
    const Sight seen = sight(d);
    EncodedImages encoded;
    CaptureRequest r = d.request(CaptureSettings{}, 1);
    const std::size_t n = pixel_count(d.rig.cameras[0].intrinsics);
    std::vector<double> depth(n);
    CHECK(!capture_3d(r, {.depth = depth, .encoded = &encoded}));
    CHECK(encoded.frame_count == 2);
    const PatternSequence& seq = encoded.sequence;
    CHECK((encoded.pattern_count() == seq.count() && seq.gray_bits >= 5 && seq.phase_steps == 4));
    std::vector<std::vector<std::uint8_t>> frames(seq.count(), std::vector<std::uint8_t>(n));
    for (int k = 0; k < seq.count(); ++k) encoded.render(0, k, frames[k]);
    const Pose projector_from_world = d.rig.projector.world_from_camera.inverse();
    std::size_t decoded = 0, matching = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(depth[i])) continue;
        // Gray code bits against the mean of the flat frames, then the phase.
        const double middle = 0.5 * (frames[0][i] + frames[1][i]);
        std::uint64_t gray = 0;
        for (int b = 0; b < seq.gray_bits; ++b) gray = (gray << 1) | (frames[2 + b][i] > middle ? 1 : 0);
        std::uint64_t index = gray;
        for (std::uint64_t shift = gray >> 1; shift; shift >>= 1) index ^= shift;
        double s = 0.0, c = 0.0;
        for (int j = 0; j < seq.phase_steps; ++j) {
            double value = frames[2 + seq.gray_bits + j][i];
            double shift = 2.0 * std::numbers::pi * j / seq.phase_steps;
            c += value * std::cos(shift);
            s += value * std::sin(shift);
        }
        double phase = std::atan2(s, c);
        if (phase < 0) phase += 2.0 * std::numbers::pi;
        double fraction = phase / (2.0 * std::numbers::pi);
        // Only where the pattern shows clearly enough for 8-bit frames to carry its phase.
        const auto& hit = seen[i];
        if (!hit || frames[0][i] - frames[1][i] < 40) continue;
        double column = d.rig.projector.intrinsics.project(projector_from_world * hit->point).x();
        // The fraction tells where in the period; at a period's ends the Gray index may be off by one.
        double error = kInf;
        for (int off : {-1, 0, 1})
            error = std::min(error, std::abs((static_cast<double>(index) + off + fraction) * seq.period_px - column));
        ++decoded;
        matching += error < 1.0;
    }
    CHECK(decoded > 0.3 * n);
    CHECK(matching > 0.95 * decoded);
    bool refused = false;
    try {
        encoded.render(0, seq.count(), frames[0]);
    } catch (const std::out_of_range&) {
        refused = true;
    }
    CHECK(refused);
}

// Printed patches show in the image, anti-aliased at their edges.
TEST_CASE("textured patches") {
    RigSpec spec = small_rig(0.0);
    scene::Scene scene = table_at(0.0);
    auto checker = std::make_shared<scene::Checkerboard>(0.03, Rgb{0.9, 0.9, 0.9}, Rgb{0.05, 0.05, 0.05});
    scene.add(scene::patch(scene::plane(scene::placed_at(Vec3(0, 0, 0.0), 0.2), 0.15, 0.15, {0.5, 0.5, 0.5}), checker));
    Device d(spec, std::move(scene));
    const Sight seen = sight(d);
    CaptureSettings s;
    s.projector_lights_2d = false;
    s.exposure_2d_ms = 100;
    std::vector<std::uint8_t> image(image_bytes(d.rig.cameras[0].intrinsics, d.sensor));
    CHECK(!capture_2d(d.request(s), image));
    std::size_t light = 0, dark = 0, between = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        const auto& hit = seen[i];
        if (!hit || hit->solid != 1) continue;
        if (image[i] > 150) ++light;
        else if (image[i] < 20) ++dark;
        else ++between;
    }
    CHECK((light > 500 && dark > 500));
    CHECK((between > 100 && between < light));
}

// Captures are pure functions of the request: repeatable, seeded, and the same on any thread.
TEST_CASE("determinism and threads") {
    Device d = Device::tabletop();
    d.sensor.image_type = ZOX::ImageType::BGR8;
    CaptureSettings s;
    s.calc_normal = true;
    const Maps once = run(d.request(s, 1, 5), true);
    const Maps other = run(d.request(s, 1, 6), true);
    CHECK((!same_bytes(once.points, other.points) && once.image != other.image));

    // Two threads at once give what one gave alone.
    Maps results[2];
    std::thread threads[2];
    for (int k = 0; k < 2; ++k) threads[k] = std::thread([&, k] { results[k] = run(d.request(s, 1, 5), true); });
    for (std::thread& t : threads) t.join();
    for (const Maps& m : results) {
        CHECK((same_bytes(m.points, once.points) && same_bytes(m.normals, once.normals)));
        CHECK((same_bytes(m.confidence, once.confidence) && same_bytes(m.correspondence, once.correspondence)));
        CHECK((m.image == once.image && m.partner_image == once.partner_image));
    }
}

// Every pixel and every filter gives the same on any number of threads, its noise too; the
// encoded images rendered on their own are those the capture gives.
TEST_CASE("same results on any number of threads") {
    Device d = Device::tabletop();
    CaptureSettings s;
    s.calc_normal = true;
    s.edge_noise_reduction_px = 2;
    s.smoothness = ZOX::SmoothnessLevel_Weak;
    s.bilateral_kernel_size = 5;
    s.auto_bilateral = true;
    s.downsample_distance_mm = 0.5;
    set_thread_budget(1);
    const Maps one = run(d.request(s, 1, 9), true);
    EncodedImages alone, captured;
    CHECK(!encode_images(d.request(s, 1, 9), alone));
    std::vector<double> depth(pixel_count(d.rig.cameras[0].intrinsics));
    std::vector<std::uint8_t> image(depth.size()), partner(depth.size());
    CHECK(!capture_3d(d.request(s, 1, 9), {.depth = depth, .image = image, .partner_image = partner, .encoded = &captured}));
    for (int threads : {3, 8}) {
        set_thread_budget(threads);
        const Maps many = run(d.request(s, 1, 9), true);
        CHECK((same_bytes(many.points, one.points) && same_bytes(many.normals, one.normals)));
        CHECK((same_bytes(many.depth, one.depth) && same_bytes(many.confidence, one.confidence)));
        CHECK((same_bytes(many.correspondence, one.correspondence) && same_bytes(many.sigma, one.sigma)));
        CHECK((many.image == one.image && many.partner_image == one.partner_image));
    }
    set_thread_budget(0);
    CHECK(one.count_valid() > one.size() / 2);
    CHECK((alone.frame_count == 2 && alone.sequence.count() == captured.sequence.count()));
    for (int f = 0; f < 2; ++f) {
        CHECK(same_bytes(alone.frames[f].column, captured.frames[f].column));
        CHECK(same_bytes(alone.frames[f].offset, captured.frames[f].offset));
        CHECK(same_bytes(alone.frames[f].amplitude, captured.frames[f].amplitude));
    }
}

}  // namespace
