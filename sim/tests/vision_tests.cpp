// Tests of the calibration and measurement tools on pictures drawn here: coded markers and
// circle boards rendered analytically (anti-aliased by supersampling edge pixels) through
// affine views and pinhole cameras, with point maps of the same planes.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <doctest/doctest.h>

#include "capture/optics.hpp"
#include "core/control.hpp"
#include "core/errors.hpp"
#include "maps/lifecycle.hpp"
#include "vision/camera_model.hpp"
#include "vision/markers.hpp"
#include "vision/rigid.hpp"
#include "vision/tools.hpp"

namespace {

namespace maps = zoxsim::maps;
namespace vision = zoxsim::vision;
using vision::Mat2;
using vision::Mat3;
using vision::Motion;
using vision::Vec2;
using vision::Vec3;
using zoxsim::ErrorCode;

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

double degrees(double radians) { return radians * 180.0 / kPi; }

// With x to the right and y down, as in the images here, a positive angle turns the x axis towards
// the y axis. MarkerSpec::filled measures its sector angles with atan2 in the same sense, so spins
// and sector turns add up without a change of sign.
Mat2 turn2(double angle) {
    Mat2 r;
    r << std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle);
    return r;
}

// The axis may have any length but zero, because it is normalised here. The result rotates first
// and translates second, m * p = R p + translation, so in a product of poses the right-hand one
// acts first.
Motion pose(const Vec3& axis, double angle, const Vec3& translation) {
    Motion m = Motion::Identity();
    m.linear() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
    m.translation() = translation;
    return m;
}

// The angle of the rotation between two motions and the distance between their translations.
struct MotionError {
    double degrees, metres;
};
// The product of a's transposed rotation with b's is the turn left over between them, so equal
// rotations give the identity and an angle of 0. One angle covers an error about any axis. The
// translations are compared as they stand, so both motions must map between the same two frames.
MotionError difference(const Motion& a, const Motion& b) {
    const Eigen::AngleAxisd turn(a.linear().transpose() * b.linear());
    return {degrees(std::abs(turn.angle())), (a.translation() - b.translation()).norm()};
}

// ---- Drawing (plain arithmetic: these loops run unoptimised in the debug builds)

// A grey picture of tone(x, y), a function of the image position: pixels whose four corners
// agree take that value, the others the mean of 8 x 8 samples over their square.
template <class Tone>
vision::GrayImage render(int width, int height, const Tone& tone, double noise = 0.0, unsigned seed = 1) {
    // Pixel centres lie at whole coordinates, so pixel (0, 0) covers -0.5 to 0.5 and a row of
    // `width` pixels has width + 1 corners. Computing the corners once lets neighbouring pixels
    // share them, which brings a flat area down to about one call of tone per pixel.
    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    std::vector<double> corners(stride * (static_cast<std::size_t>(height) + 1));
    for (int j = 0; j <= height; ++j)
        for (int i = 0; i <= width; ++i) corners[j * stride + i] = tone(i - 0.5, j - 0.5);
    vision::GrayImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    std::mt19937 random(seed);
    // A normal distribution needs a positive deviation, so 1.0 stands in when there is no noise.
    // It has no effect then, because the draw below is skipped.
    std::normal_distribution<double> gauss(0.0, noise > 0.0 ? noise : 1.0);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const double* c = &corners[row * stride + col];
            double value = c[0];
            // Exact comparison works because the tones are a few constants, not computed shades. A
            // pixel crossed by an edge gets the mean of 64 samples: with 16 samples at 35 and 48
            // at 215 that is (560 + 10320) / 64 = 170. A detail small enough to miss all four
            // corners is not drawn, so shapes must be larger than a pixel.
            if (c[1] != value || c[stride] != value || c[stride + 1] != value) {
                value = 0.0;
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 8; ++j) value += tone(col + (i + 0.5) / 8.0 - 0.5, row + (j + 0.5) / 8.0 - 0.5);
                value /= 64.0;
            }
            if (noise > 0.0) value += gauss(random);
            // Noise can carry a value past the byte range, and the cast alone would wrap it: 260
            // would become 4, a dark speck in a bright area. Clamping after rounding gives 255
            // instead.
            image.pixels[static_cast<std::size_t>(row) * width + col] =
                static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
        }
    }
    return image;
}

// A coded marker in its own plane, lengths in units of r0.
struct MarkerSpec {
    // The number of equal sectors in the ring. Bit k of `bits` fills sector k, so n must stay
    // below the width of an unsigned; the tests draw up to 14 sectors.
    int n = 12;
    // Inner and outer radius of the coded ring. The centre disc has radius 1, and the band between
    // 1 and r1 is plain, which is what separates the disc from the ring.
    double r1 = 2.0, r2 = 3.0;
    unsigned bits = 0;
    double turn = 0.0;  // where sector 0 begins

    // Expects a position in marker units, relative to the marker's centre. Both edges of the ring
    // count as part of it, and whatever lies outside r2 is plain.
    bool filled(double x, double y) const {
        const double r = std::sqrt(x * x + y * y);
        if (r <= 1.0) return true;
        if (r < r1 || r > r2) return false;
        double angle = std::atan2(y, x) - turn;
        // Brings the angle into one turn starting at 0, since atan2 and the subtraction can give a
        // negative one. Straight along negative y with turn 0, atan2 gives -pi/2, floor(-0.25) is
        // -1, and the angle becomes 3 pi/2, which is sector 9 of 12.
        angle -= 2.0 * kPi * std::floor(angle / (2.0 * kPi));
        // A tiny negative angle plus a full turn can round to exactly 2 pi, which would select
        // sector n, one past the last. The minimum puts it in sector n - 1, where it belongs.
        const int sector = std::min(n - 1, static_cast<int>(angle / (2.0 * kPi / n)));
        return bits & (1u << sector);
    }
};

// A marker placed in an image by an affine view: marker-plane units to pixels.
struct PlacedMarker {
    MarkerSpec spec;
    Vec2 centre;
    // Must be invertible, because draw_markers works backwards from image positions to marker
    // units.
    Mat2 to_image;  // includes the scale r0
};

struct Tones {
    double filled, plain;
};
// Both tones keep a distance from 0 and 255, so the noise of the tests can spread to both sides
// before render clamps it.
constexpr Tones kDarkOnBright{35.0, 215.0};
constexpr Tones kBrightOnDark{220.0, 30.0};

vision::GrayImage draw_markers(int width, int height, const std::vector<PlacedMarker>& markers, Tones tones,
                               double noise = 0.0) {
    // Markers by the 32-pixel cells their extent touches, so each position looks at few.
    constexpr int kCell = 32;
    // The extra cell in each direction covers a width or height that is no multiple of 32. For
    // 1100 pixels, 1100 / 32 is 34, and the last 12 pixels fall in cell 34, the 35th.
    const int cells_x = width / kCell + 1, cells_y = height / kCell + 1;
    std::vector<std::vector<std::size_t>> in_cell(static_cast<std::size_t>(cells_x * cells_y));
    struct Placing {
        double cx, cy, a, b, c, d, reach;  // image to marker plane: [a b; c d] (p - centre)
    };
    std::vector<Placing> placings;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const Mat2 inverse = markers[k].to_image.inverse();
        // The half unit beyond the ring is a plain margin that still belongs to the marker. Inside
        // this reach the marker alone decides the tone, so markers whose reaches overlap would cut
        // into one another, the one listed first winning.
        const double reach = markers[k].spec.r2 + 0.5;
        placings.push_back({markers[k].centre.x(), markers[k].centre.y(), inverse(0, 0), inverse(0, 1), inverse(1, 0),
                            inverse(1, 1), reach});
        // The matrix norm is at least as large as its strongest stretch, so the extent cannot come
        // out too small, whatever the tilt. At r0 = 10 without tilt the norm is 14.1, and a reach
        // of 3.5 gives about 50.5 pixels where 35 would do. Too large an extent costs time; too
        // small a one would cut markers off at cell borders.
        const double extent = reach * markers[k].to_image.norm() + 1.0;
        const Vec2 c = markers[k].centre;
        for (int y = std::max(0, int((c.y() - extent) / kCell)); y <= std::min(cells_y - 1, int((c.y() + extent) / kCell)); ++y)
            for (int x = std::max(0, int((c.x() - extent) / kCell)); x <= std::min(cells_x - 1, int((c.x() + extent) / kCell)); ++x)
                in_cell[static_cast<std::size_t>(y * cells_x + x)].push_back(k);
    }
    return render(width, height, [&](double x, double y) {
        // render asks for corners at -0.5, which floor puts in cell -1. The clamp maps them to the
        // border cell, so the lookup stays inside in_cell.
        const int cx = std::clamp(int(std::floor(x / kCell)), 0, cells_x - 1);
        const int cy = std::clamp(int(std::floor(y / kCell)), 0, cells_y - 1);
        for (std::size_t k : in_cell[static_cast<std::size_t>(cy * cells_x + cx)]) {
            const Placing& m = placings[k];
            const double qx = m.a * (x - m.cx) + m.b * (y - m.cy), qy = m.c * (x - m.cx) + m.d * (y - m.cy);
            if (qx * qx + qy * qy <= m.reach * m.reach) return markers[k].spec.filled(qx, qy) ? tones.filled : tones.plain;
        }
        return tones.plain;
    }, noise);
}

// An affine view of a marker of radius r0 pixels: turned by `spin`, then seen at `tilt` about an
// axis at `tilt_direction`.
Mat2 view_of(double r0, double spin, double tilt = 0.0, double tilt_direction = 0.0) {
    // Read from the right: the marker is turned into a frame whose x axis is the tilt axis, shrunk
    // by cos(tilt) across that axis, and turned back. At 60 degrees a disc of radius 11 becomes an
    // ellipse of 11 by 5.5 pixels. With tilt 0 the two turns combine to `spin` alone, whatever the
    // tilt direction.
    Mat2 squash = Mat2::Identity();
    squash(1, 1) = std::cos(tilt);
    return r0 * turn2(tilt_direction) * squash * turn2(spin - tilt_direction);
}

// Codes that are their own smallest rotation, so they are what a detection must report.
constexpr std::array<unsigned, 10> kCodes{0b000000000111u, 0b000000101101u, 0b000001011011u, 0b000100110111u,
                                          0b000011100011u, 0b001010110101u, 0b000001110001u, 0b000111011101u,
                                          0b010101010101u, 0b000000001011u};

// ---- SDK objects

ZOX::Image sdk_image(const vision::GrayImage& gray) {
    return maps::create<ZOX::Image>(ZOX::ImageType::Mono8, {gray.width, gray.height},
                                    const_cast<unsigned char*>(gray.pixels.data()), true);
}

// The vector is taken by value, so callers can hand over a temporary or keep their own values for
// later comparison. It must hold 3 values per pixel, or 6 for a type with normals, points first.
ZOX::PointMap sdk_points(std::vector<double> points, ZOX::Size size,
                         ZOX::PointMapType::Enum type = ZOX::PointMapType::PointsOnly) {
    return maps::create<ZOX::PointMap>(type, size, points.data(), true);
}

// Reads points and normals as one run, relying on the normals following directly after the last
// point. A 37 x 23 map with normals gives 3 * 851 * 2 = 5106 values, the normal of pixel k
// starting at 3 * (851 + k).
std::vector<double> points_of(const ZOX::PointMap& map) {
    const ZOX::Size size = maps::size_of(map);
    const double* data = maps::data_of(map);
    const std::size_t values = 3 * static_cast<std::size_t>(size.width) * size.height *
                               (maps::normal_data(map) ? 2 : 1);
    return std::vector<double>(data, data + values);
}

std::vector<vision::FoundMarker> detect(const vision::GrayImage& image, const ZOX::CodedCircleMarkerType& type = {}) {
    return vision::find_markers(image, type);
}

// The found marker nearest to `at`, if any lies within `reach` pixels.
const vision::FoundMarker* nearest(const std::vector<vision::FoundMarker>& found, const Vec2& at, double reach) {
    // The result points into `found`, so that vector must outlive it and stay unchanged. It is
    // null when no marker lies strictly within reach, which callers have to test first; of two
    // equally near markers the earlier one is kept.
    const vision::FoundMarker* best = nullptr;
    for (const vision::FoundMarker& m : found)
        if ((m.centre - at).norm() < reach && (!best || (m.centre - at).norm() < (best->centre - at).norm())) best = &m;
    return best;
}

// Every placed marker found within `tolerance` pixels with its code, and nothing else.
bool all_found(const std::vector<vision::FoundMarker>& found, const std::vector<PlacedMarker>& placed,
               double tolerance) {
    // The equal count is what rules out extra detections; the loop below can only notice placed
    // markers that are missing, displaced or wrongly read. The search reaches 5 pixels, well
    // beyond the tolerances in use, so that a slightly displaced marker is printed with its
    // position and not as missing.
    bool ok = found.size() == placed.size();
    for (const PlacedMarker& m : placed) {
        const vision::FoundMarker* f = nearest(found, m.centre, 5.0);
        // The code is compared with the bits as drawn, although a detection reports the smallest
        // rotation. Markers checked here must therefore carry codes that are their own smallest
        // rotation, as those in kCodes are.
        if (!f || (f->centre - m.centre).norm() > tolerance || f->code != static_cast<int>(m.spec.bits)) {
            std::fprintf(stderr, "marker at (%.2f, %.2f) code %u: %s\n", m.centre.x(), m.centre.y(), m.spec.bits,
                         f ? ("found at (" + std::to_string(f->centre.x()) + ", " + std::to_string(f->centre.y()) +
                              ") code " + std::to_string(f->code))
                                 .c_str()
                           : "not found");
            ok = false;
        }
    }
    return ok;
}

// ---- Planes seen by pinhole cameras

// A camera with the lens model of the virtual devices, standing in a world whose plane z = 0
// carries a pattern.
class Camera {
public:
    Camera(int width, int height, double focal, const Motion& world_from_camera, std::array<double, 5> distortion)
        : world_from_camera_(world_from_camera) {
        lens_.width = width;
        lens_.height = height;
        lens_.fx = lens_.fy = focal;
        // The principal point is deliberately off the image centre: for 800 x 600 it is (402.75,
        // 297.0), where the centre is (399.5, 299.5). A calculation that took the image centre for
        // it would be off by several pixels and fail the tolerances.
        lens_.cx = (width - 1) / 2.0 + 3.25;
        lens_.cy = (height - 1) / 2.0 - 2.5;
        lens_.distortion = distortion;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) rotation_[3 * r + c] = world_from_camera.linear()(r, c);
            origin_[r] = world_from_camera.translation()(r);
        }
        // The ray table is built when at least one coefficient differs from zero. It reads lens_,
        // so the size, focal length, principal point and distortion above have to be set first.
        distorted_ = std::any_of(distortion.begin(), distortion.end(), [](double k) { return k != 0.0; });
        if (distorted_) build_ray_table();
    }

    const zoxsim::capture::Intrinsics& lens() const { return lens_; }
    const Motion& world_from_camera() const { return world_from_camera_; }

    // The viewing direction through an image position (z = 1). With distortion, bilinear between
    // exact rays every 4 pixels: far below a thousandth of a pixel off for lenses like these.
    void ray(double x, double y, double& rx, double& ry) const {
        // Without distortion the ray has a closed form, and the table stays empty. The code
        // further down must not run in that case, as it would index into nothing.
        if (!distorted_) {
            rx = (x - lens_.cx) / lens_.fx;
            ry = (y - lens_.cy) / lens_.fy;
            return;
        }
        // Node i of the table lies at x = 4 i - 8. For x = 10, gx is 4.5: cell 4 begins at x = 8,
        // and fx = 0.5 puts the position halfway to the node at 12. The clamp to nodes - 2 keeps
        // the right and lower neighbours inside the table.
        const double gx = (x + kMargin) / kStep, gy = (y + kMargin) / kStep;
        const int i = std::clamp(int(gx), 0, nodes_x_ - 2), j = std::clamp(int(gy), 0, nodes_y_ - 2);
        const double fx = gx - i, fy = gy - j;
        // Nodes are stored row by row with two numbers each, rx then ry. The next node in a row is
        // therefore 2 doubles on, and the one below is 2 * nodes_x_ on.
        const double* n00 = &table_[2 * (j * nodes_x_ + i)];
        const double* n10 = n00 + 2;
        const double* n01 = n00 + 2 * nodes_x_;
        const double* n11 = n01 + 2;
        for (int a = 0; a < 2; ++a) {
            const double top = n00[a] + fx * (n10[a] - n00[a]), bottom = n01[a] + fx * (n11[a] - n01[a]);
            (a == 0 ? rx : ry) = top + fy * (bottom - top);
        }
    }

    // The world point on z = 0 seen at an image position; false when the ray misses the plane.
    bool hit(double x, double y, double* world) const {
        // The ray is turned into world axes and followed from the camera's origin until z reaches
        // 0. From z = -0.6 looking straight along +z, dz is 1 and s is 0.6. `world` is written on
        // success alone, so a caller's earlier contents survive a miss.
        double rx, ry;
        ray(x, y, rx, ry);
        const double* r = rotation_;
        const double dx = r[0] * rx + r[1] * ry + r[2], dy = r[3] * rx + r[4] * ry + r[5],
                     dz = r[6] * rx + r[7] * ry + r[8];
        if (std::abs(dz) < 1e-12) return false;
        const double s = -origin_[2] / dz;
        // Rejects a plane behind the camera. Written as a negation, it also turns away a NaN, for
        // which every comparison is false.
        if (!(s > 0.0)) return false;
        world[0] = origin_[0] + s * dx, world[1] = origin_[1] + s * dy, world[2] = 0.0;
        return true;
    }

    // A world point in this camera's frame.
    void to_camera(const double* world, double* p) const {
        // The rotation's inverse is its transpose, so column a of the stored matrix is used for
        // coordinate a. This undoes the camera's pose: subtract the origin first, then rotate
        // back.
        const double* r = rotation_;
        const double d[3] = {world[0] - origin_[0], world[1] - origin_[1], world[2] - origin_[2]};
        for (int a = 0; a < 3; ++a) p[a] = r[a] * d[0] + r[3 + a] * d[1] + r[6 + a] * d[2];
    }

    // Row by row and in single precision, the form in which the tools are handed their intrinsics.
    // Results computed from it carry float rounding, unlike the double-precision lens that drew
    // the picture.
    std::array<float, 9> matrix() const {
        return {float(lens_.fx), float(lens_.skew), float(lens_.cx), 0.f, float(lens_.fy), float(lens_.cy), 0.f, 0.f, 1.f};
    }
    std::array<float, 5> distortion() const {
        std::array<float, 5> d;
        for (int k = 0; k < 5; ++k) d[k] = static_cast<float>(lens_.distortion[k]);
        return d;
    }

private:
    static constexpr int kStep = 4, kMargin = 8;

    void build_ray_table() {
        // The two extra nodes make up for the integer division and for the neighbour needed in
        // interpolation. For a width of 800 that gives 816 / 4 + 2 = 206 nodes, from x = -8 to x =
        // 812, while render asks for positions from -0.5 to 799.5.
        nodes_x_ = (lens_.width + 2 * kMargin) / kStep + 2;
        nodes_y_ = (lens_.height + 2 * kMargin) / kStep + 2;
        for (int j = 0; j < nodes_y_; ++j) {
            for (int i = 0; i < nodes_x_; ++i) {
                const Vec3 r = lens_.ray(Vec2(i * kStep - kMargin, j * kStep - kMargin));
                table_.push_back(r.x());
                table_.push_back(r.y());
            }
        }
    }

    zoxsim::capture::Intrinsics lens_;
    Motion world_from_camera_;
    // Plain row-major copies of world_from_camera_, read by the per-pixel methods in place of
    // Eigen. They are filled in the constructor and have to agree with the motion, so code that
    // changed the pose later would have to refill them.
    double rotation_[9], origin_[3];
    bool distorted_ = false;
    int nodes_x_ = 0, nodes_y_ = 0;
    std::vector<double> table_;
};

Camera camera(int width, int height, double focal, const Motion& world_from_camera,
              std::array<double, 5> distortion = {}) {
    return Camera(width, height, focal, world_from_camera, distortion);
}

// A camera at `distance` from the world origin, looking at it from above the plane, its image
// x along world x, its image y along world y; then turned about the origin by `turn`.
Motion looking_down(double distance, const Motion& turn = Motion::Identity()) {
    // Camera and world axes coincide before the turn, so the camera stands at negative z and looks
    // towards positive z. `turn` is applied on the left, in world coordinates: a pure rotation
    // swings the camera around the origin, keeps its distance and leaves the origin on its optical
    // axis.
    Motion m = Motion::Identity();
    m.translation() = Vec3(0.0, 0.0, -distance);  // camera z (forward) along world +z
    return turn * m;
}

using Pattern = std::function<bool(double, double)>;  // filled at a plane position (metres)

struct Capture {
    vision::GrayImage image;
    std::vector<double> points;  // camera frame, with depth noise
    std::vector<double> truth;   // world points of the pixel centres, NaN where none
    ZOX::Size size;

    Vec3 true_point(std::size_t pixel) const { return Vec3(truth[3 * pixel], truth[3 * pixel + 1], truth[3 * pixel + 2]); }
};

// Picture and points come from the same hit test. The picture samples positions within a pixel,
// the points use pixel centres, so the two line up pixel by pixel as the tools expect. A ray that
// misses the plane gives the plain tone in the picture and NaN in the points.
Capture capture(const Camera& cam, const Pattern& pattern, Tones tones, double depth_noise = 0.0,
                double image_noise = 0.0, unsigned seed = 7) {
    Capture c;
    c.size = {cam.lens().width, cam.lens().height};
    c.image = render(c.size.width, c.size.height, [&](double x, double y) {
        double world[3];
        return cam.hit(x, y, world) && pattern(world[0], world[1]) ? tones.filled : tones.plain;
    }, image_noise, seed);
    // The depth noise gets a seed of its own, so that it does not repeat the random sequence that
    // made the image noise.
    std::mt19937 random(seed + 1);
    std::normal_distribution<double> gauss(0.0, depth_noise > 0.0 ? depth_noise : 1.0);
    const std::size_t pixels = static_cast<std::size_t>(c.size.width) * c.size.height;
    c.points.assign(3 * pixels, kNaN);
    c.truth.assign(3 * pixels, kNaN);
    for (int row = 0; row < c.size.height; ++row) {
        for (int col = 0; col < c.size.width; ++col) {
            const std::size_t k = static_cast<std::size_t>(row) * c.size.width + col;
            double* world = &c.truth[3 * k];
            double* p = &c.points[3 * k];
            if (!cam.hit(col, row, world)) {
                world[0] = world[1] = world[2] = kNaN;
                continue;
            }
            cam.to_camera(world, p);
            if (depth_noise > 0.0) {
                // Scaling the whole point moves it along its viewing ray, so it still belongs to
                // its pixel. The depth changes by exactly the drawn amount: at 0.6 m, a draw of
                // 0.0003 gives a factor of 1.0005 and a depth of 0.6003. `truth` keeps the unmoved
                // point.
                const double scale = 1.0 + gauss(random) / p[2];
                for (int a = 0; a < 3; ++a) p[a] *= scale;
            }
        }
    }
    return c;
}

// Markers on the plane, r0 in metres, at the given positions.
Pattern marker_board(const std::vector<Vec2>& positions, double r0, const std::vector<MarkerSpec>& specs) {
    // The returned function captures its own copies, so it stays usable after the caller's vectors
    // are gone. `specs` needs at least as many entries as `positions`. With r0 = 0.005 and r2 = 3
    // a marker takes up 0.0175 m around its centre, so centres closer than 0.035 m would overlap.
    std::vector<double> xs, ys;
    for (const Vec2& p : positions) xs.push_back(p.x()), ys.push_back(p.y());
    return [=](double x, double y) {
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const double qx = (x - xs[k]) / r0, qy = (y - ys[k]) / r0;
            const double reach = specs[k].r2 + 0.5;
            if (qx * qx + qy * qy <= reach * reach) return specs[k].filled(qx, qy);
        }
        return false;
    };
}

// Nine positions around the origin, each row shifted by 0.01 m against the one before: i = 1, j =
// -1 gives (0.09, -0.08). The nearest neighbours are about 0.08 m apart, which leaves ample room
// between markers of radius 0.015.
std::vector<Vec2> marker_layout() {
    std::vector<Vec2> positions;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) positions.emplace_back(0.1 * i + 0.01 * j, 0.08 * j);
    return positions;
}

// `count` may be at most 10, the size of kCodes, and is not checked. The codes differ from one
// another, which is what lets a marker be paired between two views. The differing turns make sure
// that a code does not depend on where its sectors begin.
std::vector<MarkerSpec> marker_specs(std::size_t count) {
    std::vector<MarkerSpec> specs;
    for (std::size_t k = 0; k < count; ++k) specs.push_back(MarkerSpec{12, 2.0, 3.0, kCodes[k], 0.4 * k});
    return specs;
}

// A rows x cols grid of circles of `radius`, `spacing` apart, circle (r, c) at (c, r) * spacing.
Pattern circle_board(int rows, int cols, double spacing, double radius) {
    // Rounding finds the one circle that can contain the position, which holds as long as the
    // radius is below half the spacing. With spacing 0.03, x = 0.07 rounds to column 2 and is 0.01
    // away, outside a radius of 0.0075. Slightly negative positions round to -0, which is not
    // below 0, so the outer halves of the first row and column are drawn.
    return [=](double x, double y) {
        const double c = std::round(x / spacing), r = std::round(y / spacing);
        if (c < 0 || r < 0 || c >= cols || r >= rows) return false;
        const double dx = x - c * spacing, dy = y - r * spacing;
        return dx * dx + dy * dy <= radius * radius;
    };
}

// ---- Tests

TEST_CASE("codes turn to their smallest rotation") {
    struct Case {
        unsigned bits;
        int n;
        unsigned smallest;
    };
    // The first case has its two filled sectors on either side of the wrap from sector 11 to 0, so
    // a turn by one sector makes them the lowest two bits. Empty and full rings look the same at
    // any turn and must come back unchanged. Bit 30 of 31 sectors tries the widest code the
    // detector accepts.
    for (const Case& c : {Case{0b100000000001u, 12, 0b11u}, Case{0b0101u, 4, 0b0101u}, Case{0b1010u, 4, 0b0101u},
                          Case{0b110u, 3, 0b011u}, Case{0u, 12, 0u}, Case{0xFFFu, 12, 0xFFFu},
                          Case{1u << 30, 31, 1u}}) {
        CAPTURE(c.bits);
        CAPTURE(c.n);
        CHECK(vision::smallest_rotation(c.bits, c.n) == c.smallest);
    }
    // The detection tests compare reported codes directly with the drawn bits, which is valid only
    // while this holds for the whole table.
    for (unsigned code : kCodes) CHECK(vision::smallest_rotation(code, 12) == code);
}

std::vector<PlacedMarker> clean_markers() {
    std::vector<PlacedMarker> placed;
    const std::array<double, 4> radii{6.0, 8.0, 10.0, 12.0};
    for (int k = 0; k < 9; ++k) {
        // The growing fractions place the centres at different positions within a pixel, so a
        // detector that rounded to whole pixels would miss the tolerance. Marker 5, in column 1
        // and row 1, lies at (241.85, 233.05).
        const Vec2 centre(80.0 + 160.0 * (k % 4) + 0.37 * k, 80.0 + 150.0 * (k / 4) + 0.61 * k);
        placed.push_back({MarkerSpec{12, 2.0, 3.0, kCodes[k], 0.7 * k + 0.1}, centre, view_of(radii[k % 4], 0.0)});
    }
    return placed;
}

TEST_CASE("markers are found exactly on clean renders") {
    const std::vector<PlacedMarker> placed = clean_markers();
    const vision::GrayImage image = draw_markers(640, 480, placed, kDarkOnBright);
    CHECK(all_found(detect(image), placed, 0.1));
    CHECK(all_found(detect(draw_markers(640, 480, placed, kBrightOnDark)), placed, 0.1));

    // The SDK function, on Mono8, RGB8 and BGR8 images: same markers, in order of y then x.
    std::vector<unsigned char> colour;
    // Three equal channels read the same in RGB and BGR order, so one buffer serves both types,
    // and the grey picture behind them is the Mono8 one.
    for (std::uint8_t v : image.pixels) colour.insert(colour.end(), {v, v, v});
    const std::vector<vision::FoundMarker> direct = detect(image);
    for (ZOX::ImageType::Enum type : {ZOX::ImageType::Mono8, ZOX::ImageType::RGB8, ZOX::ImageType::BGR8}) {
        unsigned char* data = type == ZOX::ImageType::Mono8 ? const_cast<unsigned char*>(image.pixels.data())
                                                             : colour.data();
        ZOX::Image sdk = maps::create<ZOX::Image>(type, {640, 480}, data, false);
        int count = -1;
        // The call takes no capacity, so the area has to offer room for kMaxMarkers entries
        // however few markers the picture holds.
        std::vector<ZOX::CodedCircleMarker> area(vision::kMaxMarkers);
        vision::detect_coded_circle_markers(sdk, ZOX::CodedCircleMarkerType{}, &count, area.data());
        CHECK(count == 9);
        for (int k = 0; k + 1 < count; ++k) CHECK(area[k].y <= area[k + 1].y);
        for (int k = 0; k < count; ++k) {
            const vision::FoundMarker* f = nearest(direct, Vec2(area[k].x, area[k].y), 0.01);
            CHECK((f && f->code == area[k].code));
        }
        maps::destroy(sdk, true);
    }
}

TEST_CASE("markers survive noise and tilt") {
    std::vector<PlacedMarker> placed;
    for (int k = 0; k < 8; ++k) {
        const Vec2 centre(90.0 + 150.0 * (k % 4), 110.0 + 220.0 * (k / 4));
        // The tilts alternate between 45 and 60 degrees. At 60 degrees the short radius of the
        // centre disc shrinks from 11 to 5.5 pixels, and the gap between disc and ring narrows
        // with it.
        const double tilt = (k % 2 ? 60.0 : 45.0) * kPi / 180.0;
        placed.push_back({MarkerSpec{12, 2.0, 3.0, kCodes[k], 0.3 * k}, centre, view_of(11.0, 0.9 * k, tilt, 0.8 * k)});
    }
    CHECK(all_found(detect(draw_markers(640, 480, placed, kDarkOnBright)), placed, 0.1));
    // Noise with a deviation of 12 grey levels blurs where an edge lies, so the centres may be off
    // by 0.3 pixels here against 0.1 on the clean picture. The codes must still be read without an
    // error.
    CHECK(all_found(detect(draw_markers(640, 480, placed, kDarkOnBright, 12.0)), placed, 0.3));
    CHECK(all_found(detect(draw_markers(640, 480, placed, kBrightOnDark, 12.0)), placed, 0.3));
}

TEST_CASE("markers of other kinds are not reported") {
    struct Kind {
        int n;
        double r1, r2;
    };
    // Sector edges at multiples of 360/14 or 360/8 degrees, rings wider or narrower than 2..3.
    for (const Kind& kind : {Kind{14, 2.0, 3.0}, Kind{8, 2.0, 3.0}, Kind{12, 2.6, 3.6}, Kind{12, 2.0, 3.7},
                             Kind{12, 1.6, 3.0}}) {
        // The pattern stays within 8 bits even when shifted by three, 0b10111000, so it is a valid
        // code for the smallest sector count in the list. The shifts are turns of one code, hence
        // the check below compares the number of markers and not their codes.
        std::vector<PlacedMarker> placed;
        for (int k = 0; k < 4; ++k)
            placed.push_back({MarkerSpec{kind.n, kind.r1, kind.r2, 0b0010111u << k, 0.5 * k},
                              Vec2(90.0 + 150.0 * k, 120.0), view_of(10.0, 0.0)});
        const vision::GrayImage image = draw_markers(640, 240, placed, kDarkOnBright);
        CHECK(detect(image).empty());
        // They are markers all the same: of their own type.
        const std::vector<vision::FoundMarker> own = detect(image, ZOX::CodedCircleMarkerType{kind.n, kind.r1, kind.r2});
        CHECK(own.size() == placed.size());
    }
    // Plain discs, and rings without a filled sector, are no markers.
    std::vector<PlacedMarker> plain;
    for (int k = 0; k < 4; ++k) plain.push_back({MarkerSpec{12, 2.0, 3.0, 0u, 0.0}, Vec2(90.0 + 150.0 * k, 120.0), view_of(10.0, 0.0)});
    CHECK(detect(draw_markers(640, 240, plain, kDarkOnBright)).empty());
}

TEST_CASE("detection writes at most 1000 markers") {
    // Rings of one long arc each (5 to 9 sectors), which no disc candidate mistakes for a disc:
    // this keeps the unoptimised builds quick.
    std::vector<PlacedMarker> placed;
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 36; ++col)
            placed.push_back({MarkerSpec{12, 2.0, 3.0, (1u << (5 + (row + col) % 5)) - 1u, 0.3 * col},
                              Vec2(20.0 + 30.0 * col, 20.0 + 30.0 * row), view_of(4.0, 0.0)});
    // 30 rows of 36 make 1080 markers. With r0 = 4 a marker and its margin reach 14 pixels, so at
    // a pitch of 30 neighbours stay apart, and the last centre, (1070, 890), still fits the
    // picture.
    const vision::GrayImage image = draw_markers(1100, 920, placed, kDarkOnBright);
    ZOX::Image sdk = sdk_image(image);
    // The eight entries beyond the limit and the value -1 throughout show how far the call writes:
    // an entry that still holds -1 was not touched.
    std::vector<ZOX::CodedCircleMarker> area(vision::kMaxMarkers + 8, ZOX::CodedCircleMarker{-1.0, -1.0, -1});
    int count = 0;
    vision::detect_coded_circle_markers(sdk, ZOX::CodedCircleMarkerType{}, &count, area.data());
    // The count reports the markers found, all 1080, and not the number written. A caller has to
    // limit its loop to kMaxMarkers itself before it reads the area.
    CHECK(count == static_cast<int>(placed.size()));
    CHECK(area[vision::kMaxMarkers - 1].code > 0);
    for (std::size_t k = vision::kMaxMarkers; k < area.size(); ++k) CHECK((area[k].code == -1 && area[k].x == -1.0));
    maps::destroy(sdk, true);
}

TEST_CASE("detection failures") {
    zoxsim::control::reset();
    const vision::GrayImage blank = render(64, 48, [](double, double) { return 128.0; });
    ZOX::Image image = sdk_image(blank);
    ZOX::CodedCircleMarker area[vision::kMaxMarkers];
    int count = 5;

    // Nothing found is no failure: the last error stays as it was.
    zoxsim::set_last_error(ErrorCode::NotFound, "earlier");
    vision::detect_coded_circle_markers(image, ZOX::CodedCircleMarkerType{}, &count, area);
    CHECK((count == 0 && zoxsim::last_error_code() == int(ErrorCode::NotFound)));

    struct Refused {
        ZOX::CodedCircleMarkerType type;
        const char* says;
    };
    // The refused types lie at the borders of what makes sense: a sector count one too low or one
    // too high, a ring that starts at the edge of the disc, a ring of no width, a ratio that is no
    // number, and a ring far too wide.
    for (const Refused& r : {Refused{{2, 2.0, 3.0}, "3 to 31 sectors"}, Refused{{32, 2.0, 3.0}, "3 to 31 sectors"},
                             Refused{{12, 1.0, 3.0}, "ratios"}, Refused{{12, 2.0, 2.0}, "ratios"},
                             Refused{{12, kNaN, 3.0}, "ratios"}, Refused{{12, 2.0, 25.0}, "ratios"}}) {
        INFO("refused for ", r.says, ": N = ", r.type.N);
        // Set to a wrong value before the call, so that a count of 0 afterwards shows that a
        // refusal writes it too. Callers can thus loop over the count without looking at the error
        // first.
        count = 5;
        vision::detect_coded_circle_markers(image, r.type, &count, area);
        CHECK((count == 0 && zoxsim::last_error_code() == int(ErrorCode::InvalidArgument)));
        CHECK(contains(zoxsim::last_error_message(), r.says));
    }
    vision::detect_coded_circle_markers(image, ZOX::CodedCircleMarkerType{}, nullptr, area);
    CHECK(zoxsim::last_error_code() == int(ErrorCode::InvalidArgument));
    count = 5;
    vision::detect_coded_circle_markers(image, ZOX::CodedCircleMarkerType{}, &count, nullptr);
    CHECK((count == 0 && zoxsim::last_error_code() == int(ErrorCode::InvalidArgument)));

    // Images beyond what detection searches are refused before its working memory is taken.
    ZOX::Image huge = maps::create<ZOX::Image>(ZOX::ImageType::Mono8, {8193, 8193}, nullptr, true);
    vision::detect_coded_circle_markers(huge, ZOX::CodedCircleMarkerType{}, &count, area);
    CHECK((count == 0 && zoxsim::last_error_code() == int(ErrorCode::InvalidArgument)));
    CHECK(contains(zoxsim::last_error_message(), "64 megapixels"));
    maps::destroy(huge, true);

    maps::destroy(image, true);
    count = 5;
    vision::detect_coded_circle_markers(image, ZOX::CodedCircleMarkerType{}, &count, area);
    CHECK((count == 0 && zoxsim::last_error_code() == int(ErrorCode::InvalidHandle)));
    vision::detect_coded_circle_markers(ZOX::Image{}, ZOX::CodedCircleMarkerType{}, &count, area);
    CHECK(zoxsim::last_error_code() == int(ErrorCode::InvalidHandle));
}

// Two cameras looking at nine markers on a plane.
struct MarkerRig {
    Camera first, second;
    Capture seen_first, seen_second;
};

MarkerRig marker_rig(double depth_noise, double image_noise) {
    const std::vector<Vec2> positions = marker_layout();
    const Pattern board = marker_board(positions, 0.005, marker_specs(positions.size()));
    // The cameras differ in focal length, distance and tilt, so swapping them or mixing up their
    // maps cannot give the right answer. A marker's centre disc of 5 mm has a radius of about 7.5
    // pixels in the first view (0.005 * 900 / 0.6) and 6.5 in the second.
    MarkerRig rig{camera(800, 600, 900.0, looking_down(0.6, pose(Vec3(1, 0.3, 0), 0.35, Vec3::Zero()))),
                  camera(800, 600, 850.0, looking_down(0.65, pose(Vec3(-0.4, 1, 0.2), 0.45, Vec3(0.02, 0, 0)))),
                  {}, {}};
    // The seeds are far enough apart that the views share no noise sequence, since capture also
    // uses seed + 1. Equal noise in both views could cancel out and make the result look better
    // than it is.
    rig.seen_first = capture(rig.first, board, kDarkOnBright, depth_noise, image_noise, 11);
    rig.seen_second = capture(rig.second, board, kDarkOnBright, depth_noise, image_noise, 23);
    return rig;
}

TEST_CASE("two camera transform recovers the rig") {
    zoxsim::control::reset();
    const MarkerRig rig = marker_rig(0.0002, 4.0);
    ZOX::PointMap points1 = sdk_points(rig.seen_first.points, rig.seen_first.size);
    ZOX::PointMap points2 = sdk_points(rig.seen_second.points, rig.seen_second.size);
    ZOX::Image image1 = sdk_image(rig.seen_first.image), image2 = sdk_image(rig.seen_second.image);

    std::array<double, 9> r{};
    std::array<double, 3> t{};
    CHECK(vision::two_camera_transform(points1, image1, points2, image2, {}, r.data(), t.data()) == 0);
    Motion found = Motion::Identity();
    // The tool writes the rotation row by row, while Eigen matrices are column-major by default.
    // Read without RowMajor it would come out transposed, which for a rotation is the inverse.
    found.linear() = Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(r.data());
    found.translation() = Eigen::Map<const Vec3>(t.data());
    // Points of the second camera's map into the first camera's frame.
    const Motion first_from_second = rig.first.world_from_camera().inverse() * rig.second.world_from_camera();
    const MotionError error = difference(found, first_from_second);
    CHECK((error.degrees < 0.1 && error.metres < 0.001));

    // Too few markers in common, maps of another size, stale handles: failures, areas untouched.
    const vision::GrayImage empty = render(800, 600, [](double, double) { return 200.0; });
    ZOX::Image nothing = sdk_image(empty);
    struct Refused {
        ZOX::PointMap points;
        ZOX::Image image;
        ErrorCode code;
        const char* says;
    };
    // A 4 x 4 map beside an 800 x 600 picture: the marker positions found in the picture would
    // have no matching points in the map.
    ZOX::PointMap small = sdk_points(std::vector<double>(3 * 16, 0.5), {4, 4});
    ZOX::PointMap stale = sdk_points(std::vector<double>(3 * 16, 0.5), {4, 4});
    maps::destroy(stale, true);
    for (const Refused& c : {Refused{points2, nothing, ErrorCode::NotFound, "0 markers found in both views"},
                             Refused{small, image2, ErrorCode::InvalidArgument, "the point map is 4 x 4"},
                             Refused{stale, image2, ErrorCode::InvalidHandle, "destroyed"}}) {
        INFO("case: ", c.says);
        std::array<double, 9> untouched_r{};
        std::array<double, 3> untouched_t{};
        // The value 7 cannot be mistaken for a result or for zeroed memory, so finding it after
        // the call shows that a failure leaves the caller's areas as they were.
        untouched_r.fill(7.0);
        untouched_t.fill(7.0);
        CHECK(vision::two_camera_transform(points1, image1, c.points, c.image, {}, untouched_r.data(),
                                           untouched_t.data()) == int(c.code));
        CHECK(contains(zoxsim::last_error_message(), c.says));
        CHECK((untouched_r[0] == 7.0 && untouched_t[2] == 7.0));
    }
    CHECK(vision::two_camera_transform(points1, image1, points2, image2, {}, nullptr, t.data()) ==
          int(ErrorCode::InvalidArgument));
}

TEST_CASE("transform point cloud matches a reference") {
    zoxsim::control::reset();
    const ZOX::Size size{37, 23};
    const std::size_t pixels = 37 * 23;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
    std::vector<double> values(6 * pixels);
    for (double& v : values) v = coordinate(random);
    // Every seventh point is made invalid, starting with the first. The normals lie behind the 3 *
    // pixels point values and stay finite.
    for (std::size_t k = 0; k < pixels; k += 7) std::fill_n(&values[3 * k], 3, kNaN);  // invalid points
    ZOX::PointMap map = sdk_points(values, size, ZOX::PointMapType::PointsNormals);

    const Motion motion = pose(Vec3(0.3, -1.0, 0.5), 1.1, Vec3(0.25, -0.5, 1.75));
    // A row-major copy, because the tool gets a bare pointer to nine values and the matrix inside
    // a Motion is column-major.
    Eigen::Matrix<double, 3, 3, Eigen::RowMajor> r = motion.linear();
    const Vec3 t = motion.translation();
    vision::transform_point_cloud(r.data(), t.data(), map);
    const std::vector<double> moved = points_of(map);
    double worst = 0.0;
    bool invalid_kept = true;
    for (std::size_t k = 0; k < pixels; ++k) {
        const Vec3 p(values[3 * k], values[3 * k + 1], values[3 * k + 2]);
        const Vec3 n(values[3 * (pixels + k)], values[3 * (pixels + k) + 1], values[3 * (pixels + k) + 2]);
        const Vec3 got(moved[3 * k], moved[3 * k + 1], moved[3 * k + 2]);
        const Vec3 got_normal(moved[3 * (pixels + k)], moved[3 * (pixels + k) + 1], moved[3 * (pixels + k) + 2]);
        if (!p.allFinite()) {
            invalid_kept = invalid_kept && got.array().isNaN().all();
            continue;
        }
        // A point is rotated and translated, a normal is a direction and is rotated only. The
        // errors are relative to the vector's length because the random normals are not unit
        // vectors.
        worst = std::max(worst, (got - (motion * p)).norm() / (motion * p).norm());
        worst = std::max(worst, (got_normal - motion.linear() * n).norm() / n.norm());
    }
    CHECK((invalid_kept && worst < 1e-12));

    // Refusals leave the map as it was.
    const std::vector<double> before = points_of(map);
    std::array<double, 9> bad = {1, 0, 0, 0, kNaN, 0, 0, 0, 1};
    for (const double* rotation : {static_cast<const double*>(nullptr), static_cast<const double*>(bad.data())}) {
        vision::transform_point_cloud(rotation, t.data(), map);
        CHECK(zoxsim::last_error_code() == int(ErrorCode::InvalidArgument));
    }
    vision::transform_point_cloud(r.data(), nullptr, map);
    CHECK(zoxsim::last_error_code() == int(ErrorCode::InvalidArgument));
    const std::vector<double> after = points_of(map);
    // Bytes are compared, not numbers, because the map still holds NaN points: NaN differs from
    // itself, so a comparison by value would fail on an unchanged map.
    CHECK(std::memcmp(before.data(), after.data(), before.size() * sizeof(double)) == 0);
    maps::destroy(map, true);
    vision::transform_point_cloud(r.data(), t.data(), map);
    CHECK(zoxsim::last_error_code() == int(ErrorCode::InvalidHandle));
}

TEST_CASE("compensation removes drift") {
    zoxsim::control::reset();
    const std::vector<Vec2> positions = marker_layout();
    const Pattern board = marker_board(positions, 0.005, marker_specs(positions.size()));
    const Camera reference = camera(800, 600, 900.0, looking_down(0.6, pose(Vec3(1, 0.2, 0), 0.3, Vec3::Zero())));
    // The drift multiplies on the right, so it is expressed in the reference camera's own frame: a
    // turn of 0.006 rad, about 0.34 degrees, and a shift of about 5.4 mm. The compensator has to
    // undo just this motion.
    const Camera drifted = camera(800, 600, 900.0,
                                  reference.world_from_camera() *
                                      pose(Vec3(0.2, 1, -0.4), 0.006, Vec3(0.003, -0.002, 0.004)));
    constexpr double noise = 0.0003;
    const Capture before = capture(reference, board, kDarkOnBright, noise, 3.0, 31);
    const Capture after = capture(drifted, board, kDarkOnBright, noise, 3.0, 37);
    ZOX::PointMap before_points = sdk_points(before.points, before.size);
    ZOX::PointMap after_points = sdk_points(after.points, after.size);
    ZOX::Image before_image = sdk_image(before.image), after_image = sdk_image(after.image);

    void* compensator = vision::create_compensator();
    double error = -1.0;
    // The compensator has to be initialised before it can update or apply. Mind the return values:
    // these two give 1 for success and 0 for failure, with the reason in the last error, while
    // initialize gives 0 for success and otherwise the error code.
    CHECK((vision::compensator_update(compensator, after_points, after_image, error) == 0 && zoxsim::last_error_code() == int(ErrorCode::InvalidState)));
    CHECK((vision::compensator_apply(compensator, after_points) == 0 && zoxsim::last_error_code() == int(ErrorCode::InvalidState)));
    // The board has nine markers, so a demand for ten must fail. The same object is then
    // initialised with nine, which shows that a failed attempt does not spoil it.
    CHECK(vision::compensator_initialize(compensator, before_points, before_image, 10) == int(ErrorCode::NotFound));
    CHECK(contains(zoxsim::last_error_message(), "9 fixed markers found; at least 10 are needed"));
    CHECK(vision::compensator_initialize(compensator, before_points, before_image, 9) == 0);
    CHECK(vision::compensator_update(compensator, after_points, after_image, error) == 1);
    CHECK((error >= 0.0 && error < 0.2));  // millimetres: the depth noise, averaged over each marker

    // Moved back, the drifted capture's points are where the reference camera saw them.
    CHECK(vision::compensator_apply(compensator, after_points) == 1);
    // apply changed the map in place, so after_points now holds the corrected points, and the
    // values in after.points remain as captured.
    const std::vector<double> compensated = points_of(after_points);
    const Motion reference_from_world = reference.world_from_camera().inverse();
    const Motion drifted_from_world = drifted.world_from_camera().inverse();
    double squares_after = 0.0, squares_before = 0.0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < after.truth.size() / 3; ++k) {
        const Vec3 truth = after.true_point(k);
        if (!truth.allFinite()) continue;
        const Vec3 p(compensated[3 * k], compensated[3 * k + 1], compensated[3 * k + 2]);
        // Both sums compare with the spot where the reference camera would see the same world
        // point. The first takes the corrected, noisy points, the second the exact points as the
        // drifted camera sees them, so squares_before measures the drift by itself.
        squares_after += (p - reference_from_world * truth).squaredNorm();
        squares_before += (drifted_from_world * truth - reference_from_world * truth).squaredNorm();
        ++count;
    }
    const double rms_after = std::sqrt(squares_after / count), rms_before = std::sqrt(squares_before / count);
    // Makes sure the drift is worth correcting. Being above 4 mm while at most 0.45 mm may remain
    // afterwards, the second check could not pass if apply did nothing.
    CHECK(rms_before > 0.004);
    CHECK(rms_after < 1.5 * noise);

    // A failed update keeps the drift found before.
    const vision::GrayImage empty = render(800, 600, [](double, double) { return 200.0; });
    ZOX::Image nothing = sdk_image(empty);
    CHECK((vision::compensator_update(compensator, after_points, nothing, error) == 0 && zoxsim::last_error_code() == int(ErrorCode::NotFound)));
    vision::destroy_compensator(compensator);
    CHECK((vision::compensator_apply(nullptr, after_points) == 0 && zoxsim::last_error_code() == int(ErrorCode::InvalidState)));
}

// Counts of circles, and lengths in metres. The spacing has to exceed twice the radius, or
// circle_board would draw clipped circles.
struct Board {
    int rows = 7, cols = 9;
    double spacing = 0.03, radius = 0.0075;
};

// The board's middle is at (8 * 0.03 / 2, 6 * 0.03 / 2) = (0.12, 0.09), and the pose on the left
// moves the point the camera looks at there. The values fit the default Board; another size would
// sit off centre.
Camera board_camera(double tilt = 0.35) {
    // Looking at the board's middle, tilted about the world x axis: the board stays upright.
    return camera(800, 600, 900.0,
                  pose(Vec3(1, 0, 0), tilt, Vec3(0.12, 0.09, 0.0)) * looking_down(0.75, pose(Vec3(0, 0, 1), 0.05, Vec3::Zero())));
}

struct Accuracy {
    int status;
    std::vector<float> image_points, board_points;
    float mean, max;
};

Accuracy test_board(const Capture& seen, const Board& board, const float* intrinsic = nullptr,
                    const float* distortion = nullptr) {
    ZOX::Image image = sdk_image(seen.image);
    ZOX::PointMap points = sdk_points(seen.points, seen.size);
    // Room for two floats per circle in the image and three on the board. Mean and maximum start
    // at -1, which no distance can be, so a refusal that leaves them alone can be told from a
    // result.
    Accuracy a{0, std::vector<float>(2 * board.rows * board.cols), std::vector<float>(3 * board.rows * board.cols),
               -1.f, -1.f};
    // The spacing goes in as millimetres, 0.03 becoming 30, and the mean and maximum come back in
    // millimetres, while the board points are in metres.
    a.status = vision::test_accuracy(image, points, intrinsic, distortion, board.rows, board.cols,
                                     static_cast<float>(board.spacing * 1000.0), a.image_points.data(),
                                     a.board_points.data(), a.mean, a.max);
    maps::destroy(image, true);
    maps::destroy(points, true);
    return a;
}

TEST_CASE("accuracy of a board") {
    zoxsim::control::reset();
    const Board board;
    const Camera cam = board_camera();
    const Pattern pattern = circle_board(board.rows, board.cols, board.spacing, board.radius);

    const Capture clean = capture(cam, pattern, kDarkOnBright);
    const Accuracy exact = test_board(clean, board);
    CHECK(exact.status == 0);
    CHECK((exact.mean < 0.02 && exact.max < 0.06));  // millimetres
    // Row-major from the top-left circle; board points in metres, in the camera's frame.
    const Motion camera_from_world = cam.world_from_camera().inverse();
    double worst = 0.0;
    for (int r = 0; r < board.rows; ++r) {
        for (int c = 0; c < board.cols; ++c) {
            const int k = r * board.cols + c;
            // Circle (r, c) lies at x = c * spacing and y = r * spacing, so the column goes with
            // x. A result that listed the circles by columns or from another corner would be off
            // by whole spacings here.
            const Vec3 truth = camera_from_world * Vec3(c * board.spacing, r * board.spacing, 0.0);
            const Vec3 got(exact.board_points[3 * k], exact.board_points[3 * k + 1], exact.board_points[3 * k + 2]);
            worst = std::max(worst, (got - truth).norm());
            const Vec2 seen = cam.lens().project(truth);
            CHECK((Vec2(exact.image_points[2 * k], exact.image_points[2 * k + 1]) - seen).norm() < 0.1);
        }
    }
    CHECK(worst < 0.0001);

    // The camera's own intrinsics: the board plane met by the rays through the centres.
    const std::array<float, 9> k = cam.matrix();
    const Accuracy by_rays = test_board(clean, board, k.data(), nullptr);
    CHECK((by_rays.status == 0 && by_rays.mean < 0.02 && by_rays.max < 0.06));

    // Depth noise shows in the figures.
    double last_mean = exact.mean, last_max = exact.max;
    for (double noise : {0.001, 0.004}) {
        // Both rounds use capture's default seed, so the second has the same depth noise four
        // times as large. The figures must therefore rise from round to round, starting from those
        // of the noise-free capture, without depending on a lucky draw.
        const Accuracy noisy = test_board(capture(cam, pattern, kDarkOnBright, noise, 3.0), board);
        CHECK(noisy.status == 0);
        CHECK((noisy.mean > last_mean && noisy.max > last_max && noisy.max >= noisy.mean));
        last_mean = noisy.mean, last_max = noisy.max;
    }

    // Refusals.
    struct Refused {
        Board board;
        const float* intrinsic;
        const float* distortion;
        ErrorCode code;
        const char* says;
    };
    const std::array<float, 5> d{};
    // A plausible camera matrix but for its last entry, which has to be 1 and is 2 here.
    const std::array<float, 9> skewed{900.f, 0.f, 400.f, 0.f, 900.f, 300.f, 0.f, 0.f, 2.f};
    for (const Refused& c :
         {Refused{Board{6, 9}, nullptr, nullptr, ErrorCode::NotFound, "no board of 6 x 9 circles"},
          Refused{Board{1, 9}, nullptr, nullptr, ErrorCode::InvalidArgument, "at least 2 x 2"},
          Refused{Board{7, 9, 0.0}, nullptr, nullptr, ErrorCode::InvalidArgument, "spacing"},
          Refused{board, nullptr, d.data(), ErrorCode::InvalidArgument, "without a camera matrix"},
          Refused{board, skewed.data(), nullptr, ErrorCode::InvalidArgument, "camera matrix"}}) {
        const Accuracy refused = test_board(clean, c.board, c.intrinsic, c.distortion);
        CHECK(refused.status == int(c.code));
        CHECK(contains(zoxsim::last_error_message(), c.says));
        CHECK(refused.mean == -1.f);
    }
    // The board the other way round is the same board.
    CHECK(test_board(clean, Board{9, 7}).status == 0);
}

TEST_CASE("external camera pose is recovered") {
    zoxsim::control::reset();
    // The external camera beside the 3-D one, with lens distortion; three placings of the rig.
    const Motion external_from_3d = pose(Vec3(0.2, 1.0, 0.1), 0.09, Vec3(-0.12, 0.01, 0.015));
    // The rig is tilted about a different axis in each placing, so that the views tell the tool
    // different things about the pose. The translations aim the 3-D camera near the middle of the
    // boards.
    const std::array<Motion, 3> rig_poses{pose(Vec3(1, 0, 0), 0.3, Vec3(0.1, 0.07, 0.0)),
                                          pose(Vec3(0, 1, 0.2), -0.35, Vec3(0.12, 0.08, 0.02)),
                                          pose(Vec3(1, 1, 0), 0.25, Vec3(0.08, 0.1, -0.05))};
    // The second board is square. It looks the same after a quarter turn, so its row and column
    // counts cannot tell which way round the circles run, and the numbering has to agree between
    // the two cameras by other means.
    for (const Board board : {Board{6, 8, 0.03, 0.008}, Board{5, 5, 0.035, 0.009}}) {
        const Pattern pattern = circle_board(board.rows, board.cols, board.spacing, board.radius);
        std::vector<Capture> seen;
        std::vector<vision::GrayImage> external;
        // Camera has no default constructor, and its intrinsics are needed after the loop, hence
        // the optional. The lens is the same in each placing, so the last camera can stand for the
        // three.
        std::optional<Camera> outside;
        for (int v = 0; v < 3; ++v) {
            const Camera device = camera(640, 480, 720.0, rig_poses[v] * looking_down(0.7));
            // The world pose of the external camera is the 3-D camera's pose times the inverse of
            // external_from_3d. That keeps the relation between the cameras fixed while the rig
            // moves, which is what the tool assumes.
            outside.emplace(640, 480, 700.0, device.world_from_camera() * external_from_3d.inverse(),
                            std::array<double, 5>{-0.08, 0.05, 0.0008, -0.0005, 0.0});
            seen.push_back(capture(device, pattern, kDarkOnBright, 0.0002, 2.0, 41 + v));
            external.push_back(capture(*outside, pattern, kDarkOnBright, 0.0, 3.0, 53 + v).image);
        }
        std::vector<ZOX::Image> images;
        std::vector<ZOX::PointMap> maps_seen;
        for (const Capture& c : seen) {
            images.push_back(sdk_image(c.image));
            maps_seen.push_back(sdk_points(c.points, c.size));
        }
        const std::array<float, 9> k = outside->matrix();
        const std::array<float, 5> d = outside->distortion();
        std::array<float, 16> extrinsic{};
        double error = -1.0;
        const int status = vision::external_camera_extrinsic(
            images[0], maps_seen[0], external[0].pixels.data(), images[1], maps_seen[1], external[1].pixels.data(),
            images[2], maps_seen[2], external[2].pixels.data(), 640, 480, k.data(), d.data(), extrinsic.data(), error);
        CHECK(status == 1);  // a flag: nonzero for success
        Motion found = Motion::Identity();
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) found.matrix()(row, col) = extrinsic[4 * row + col];
        const MotionError e = difference(found, external_from_3d);
        CHECK((e.degrees < 0.1 && e.metres < 0.001));
        CHECK((error >= 0.0 && error < 0.3));
        // The result is a complete 4 x 4 matrix stored row by row, so indices 12 to 15 hold the
        // bottom row. The loop above copies three rows, which is why this row is looked at
        // separately.
        CHECK((extrinsic[15] == 1.f && extrinsic[12] == 0.f));

        // What each failure says.
        error = -1.0;
        CHECK((vision::external_camera_extrinsic(images[0], maps_seen[0], external[0].pixels.data(), images[1],
                                                maps_seen[1], nullptr, images[2], maps_seen[2],
                                                external[2].pixels.data(), 640, 480, k.data(), d.data(),
                                                extrinsic.data(), error) == 0 && zoxsim::last_error_code() == int(ErrorCode::InvalidArgument)));
        CHECK((contains(zoxsim::last_error_message(), "view 2") && error == -1.0));
        CHECK((vision::external_camera_extrinsic(images[0], maps_seen[0], external[0].pixels.data(), images[1],
                                                maps_seen[1], external[1].pixels.data(), images[2], maps_seen[2],
                                                external[2].pixels.data(), 640, 480, nullptr, d.data(),
                                                extrinsic.data(), error) == 0 && zoxsim::last_error_code() == int(ErrorCode::InvalidArgument)));
        const vision::GrayImage empty = render(640, 480, [](double, double) { return 200.0; });
        CHECK((vision::external_camera_extrinsic(images[0], maps_seen[0], external[0].pixels.data(), images[1],
                                                maps_seen[1], external[1].pixels.data(), images[2], maps_seen[2],
                                                empty.pixels.data(), 640, 480, k.data(), d.data(), extrinsic.data(),
                                                error) == 0 && zoxsim::last_error_code() == int(ErrorCode::NotFound)));
        CHECK(contains(zoxsim::last_error_message(), "view 3: no complete grid"));
        for (ZOX::Image i : images) maps::destroy(i, true);
        for (ZOX::PointMap m : maps_seen) maps::destroy(m, true);
    }
}

TEST_CASE("external point map keeps the nearest point") {
    zoxsim::control::reset();
    const Motion external_from_map = pose(Vec3(0, 1, 0), 0.1, Vec3(-0.05, 0.0, 0.01));
    const Camera outside = camera(64, 48, 60.0, Motion::Identity(), {-0.1, 0.02, 0.001, 0.0, 0.0});
    // Two points on one external ray, nearer one second; one invalid; one outside the view.
    const Vec3 along = outside.lens().ray(Vec2(20.2, 30.1));
    // The farther point comes first in the map, so a tool that kept whichever point arrived first
    // would return the wrong one.
    const Vec3 far_seen = 0.9 * along, near_seen = 0.6 * along;
    const Motion map_from_external = external_from_map.inverse();
    std::vector<double> values;
    for (const Vec3& p : {map_from_external * far_seen, map_from_external * near_seen, Vec3(kNaN, kNaN, kNaN),
                          map_from_external * Vec3(5.0, 0.0, 1.0)})
        values.insert(values.end(), {p.x(), p.y(), p.z()});
    ZOX::PointMap map = sdk_points(values, {2, 2});
    const std::array<float, 9> k = outside.matrix();
    const std::array<float, 5> d = outside.distortion();
    std::array<float, 16> e;
    vision::write_motion(external_from_map, e.data());
    ZOX::PointMap reprojected = vision::external_camera_point_map(map, 64, 48, k.data(), d.data(), e.data());
    CHECK((maps::size_of(reprojected).width == 64 && maps::size_of(reprojected).height == 48));
    const std::vector<double> out = points_of(reprojected);
    std::size_t valid = 0;
    // Just one pixel may be finite: the far point must lose to the near one, and neither the NaN
    // point nor the one 5 m to the side may leave a trace.
    for (std::size_t p = 0; p < 64 * 48; ++p) valid += std::isfinite(out[3 * p]);
    CHECK(valid == 1);
    const std::size_t at = 3 * (30 * 64 + 20);
    CHECK((Vec3(out[at], out[at + 1], out[at + 2]) - near_seen).norm() < 1e-6);  // float extrinsic

    // Refusals: the empty handle, null or unusable matrices.
    std::array<float, 16> sheared = e;
    // Adds 0.1 to one entry of the rotation part, which leaves the rows no longer of unit length
    // and at right angles. The matrix then describes no rigid motion and has to be refused.
    sheared[1] += 0.1f;
    struct Refused {
        ZOX::PointMap map;
        const float* intrinsic;
        const float* extrinsic;
        int width;
        ErrorCode code;
    };
    for (const Refused& c : {Refused{ZOX::PointMap{}, k.data(), e.data(), 64, ErrorCode::InvalidHandle},
                             Refused{map, nullptr, e.data(), 64, ErrorCode::InvalidArgument},
                             Refused{map, k.data(), nullptr, 64, ErrorCode::InvalidArgument},
                             Refused{map, k.data(), sheared.data(), 64, ErrorCode::InvalidArgument},
                             Refused{map, k.data(), e.data(), 0, ErrorCode::InvalidArgument}}) {
        ZOX::PointMap refused = vision::external_camera_point_map(c.map, c.width, 48, c.intrinsic, d.data(), c.extrinsic);
        // A refusal gives back an empty handle, recognised here by its second word being zero, so
        // there is nothing to destroy.
        CHECK(zoxsim::HandleAccess::words(refused).second == 0);
        CHECK(zoxsim::last_error_code() == int(c.code));
    }
    // Without distortion the lens is a pinhole.
    CHECK(maps::is_valid(vision::external_camera_point_map(map, 64, 48, k.data(), nullptr, e.data())));
}

TEST_CASE("tools run concurrently") {
    zoxsim::control::reset();
    const MarkerRig rig = marker_rig(0.0002, 2.0);
    ZOX::Image image = sdk_image(rig.seen_first.image);
    ZOX::PointMap points = sdk_points(rig.seen_first.points, rig.seen_first.size);
    void* compensator = vision::create_compensator();
    // Has to come before the threads start, since update and apply fail on a compensator that is
    // not initialised.
    CHECK(vision::compensator_initialize(compensator, points, image, 3) == 0);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The threads share the picture, the map and the compensator. Threads 0 and 2 update the
        // drift while the four of them apply it, so reads and writes of the compensator's state
        // overlap. Failures are counted in an atomic, and the verdict comes after the join.
        threads.emplace_back([&, t] {
            int count = 0;
            std::vector<ZOX::CodedCircleMarker> area(vision::kMaxMarkers);
            vision::detect_coded_circle_markers(image, ZOX::CodedCircleMarkerType{}, &count, area.data());
            if (count != 9) ++failures;
            double error = 0.0;
            if (t % 2 == 0 && vision::compensator_update(compensator, points, image, error) != 1) ++failures;
            // apply changes a map in place, so each thread works on a clone and the shared points
            // stay as the other threads expect them.
            ZOX::PointMap own = maps::clone(points);
            if (vision::compensator_apply(compensator, own) != 1) ++failures;
            maps::destroy(own, true);
        });
    }
    // The joins must come before the compensator is destroyed, because a thread may still be using
    // it until it ends. They also complete the failure count.
    for (std::thread& thread : threads) thread.join();
    CHECK(failures == 0);
    vision::destroy_compensator(compensator);
}

}  // namespace
