#include "capture/engine.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "capture/filters.hpp"
#include "capture/interreflection.hpp"
#include "capture/materials.hpp"
#include "capture/photons.hpp"
#include "capture/random.hpp"
#include "core/parallel.hpp"
#include "scene/flat.hpp"

namespace zoxsim::capture {

namespace {

using scene::Rgb;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Grey levels of pattern modulation at which the signal part of the confidence is one half.
constexpr double kHalfConfidenceContrast = 25.0;
// The fringe (mean and swing, grey levels without gain) at which SensorModel::disparity_noise_px holds.
constexpr double kReferenceLevel = 100.0 / 255.0;
// How far past full scale a fringe's peak may reach, as a share of the mode's saturation
// limit, before its clipped samples no longer give a phase: up to there the phase is biased.
constexpr double kClipTolerance = 0.15;
// The share of the indirect light's fringes that CaptureMode_AntiInterReflection's decoder
// leaves in: it separates the direct part of fine, many-step fringes from the rest, not wholly.
constexpr double kAntiInterReflectionShare = 0.3;
// One bounce is worked out on a grid of view-camera pixels this many apart, with this many
// directions each, and interpolated between nodes on the same surface.
constexpr int kIndirectGridStep = 8;
constexpr int kIndirectDirections = 96;
// Below this modulation no decoder finds the pattern, whatever the threshold says.
constexpr double kLeastContrast = 0.5;
// Automatic noise removal keeps points with at least this many neighbours within a radius
// chosen from the point spacing and noise.
constexpr int kAutoNoiseNeighbours = 5;

// Decibels on the amplitude scale, where 20 dB multiplies the signal by 10 and 6 dB by about 2.
double gain_factor(float db) { return std::pow(10.0, db / 20.0); }

// The reflectance the projected light meets: its own colour channel, or the mean for white.
double pattern_albedo(const Rgb& a, ZOX::ProjectorColor colour) {
    switch (colour) {
        case ZOX::ProjectorColor_Red: return a.r;
        case ZOX::ProjectorColor_Green: return a.g;
        case ZOX::ProjectorColor_Blue: return a.b;
        default: return scene::mean(a);
    }
}

// Channel weights of the projected light for colour sensors. A red projector adds nothing to the
// green and blue channels, which then show ambient light only.
Rgb spectrum(ZOX::ProjectorColor colour) {
    switch (colour) {
        case ZOX::ProjectorColor_Red: return {1.0, 0.0, 0.0};
        case ZOX::ProjectorColor_Green: return {0.0, 1.0, 0.0};
        case ZOX::ProjectorColor_Blue: return {0.0, 0.0, 1.0};
        default: return {1.0, 1.0, 1.0};
    }
}

// check_request admits only Mono8 and BGR8, so the fallback of one channel stands for Mono8.
std::size_t channels(const SensorModel& sensor) { return sensor.image_type == ZOX::ImageType::BGR8 ? 3 : 1; }

// Projector light arriving at a surface point.
struct Light {
    double irradiance = 0.0;  // relative to full brightness square on at the reference distance; 0 unlit
    double cos_incidence = 0.0;
    double column = kNaN;     // where the point lies in the projector image
    double to_projector[3] = {0.0, 0.0, 0.0};  // unit, from the point
    double depth = 0.0;       // along the projector's axis, metres
};

// What one camera pixel sees.
struct Surface {
    bool hit = false;
    scene::Hit at;
    Rgb albedo;
    Reflectance reflects;  // the albedo through the material, towards this camera
    double cos_view = 0.0;
    Vec3 ray;  // camera frame, z = 1
    Light light;
    bool partner_sees = false;  // whether the partner camera sees the point (set where asked)
};

// The per-pixel paths use the flat forms of scene/flat.hpp (its header says why).
using scene::dot;
using scene::minus;
using scene::Point3;

// What a pixel needs of the tracer.
struct Need {
    bool trace;
    bool light;
};

// Casts a camera's pixel rays into the scene and finds how the projector lights what they hit.
class Tracer {
public:
    // How the projector would light a surface point if nothing blocked the way.
    struct Lighting {
        double inverse_distance, cos_incidence, column;
        double to_projector[3];  // unit, from the point
        double depth;            // along the projector's axis
    };
    // The working memory of trace_row() and see_row(), one for each thread.
    struct RowWork {
        std::vector<int> cols, lit;
        std::vector<Vec3> directions, in_frame;
        std::vector<Lighting> lighting;
        std::vector<std::optional<scene::Hit>> hits;
        std::unique_ptr<bool[]> blocked;
        std::size_t blocked_size = 0;
        void clear() { cols.clear(), lit.clear(), directions.clear(), in_frame.clear(), lighting.clear(); }
    };

    // Builds one viewpoint for the camera and one for the projector, so visibility and lighting
    // are both answered by the scene. The camera index must already be checked, since it is used
    // directly to index the rig.
    Tracer(const CaptureRequest& request, int camera)
        : rig_(*request.rig),
          camera_(request.rig->cameras[camera]),
          grid_(camera_.intrinsics),
          eye_(*request.scene, camera_.world_from_camera),
          projector_(*request.scene, rig_.projector.world_from_camera),
          eye_centre_(camera_.centre()),
          projector_centre_(rig_.projector.centre()) {}

    const PinholeCamera& camera() const { return camera_; }
    const scene::Viewpoint& eye() const { return eye_; }

    // What one pixel sees, its rays cast on their own.
    Surface trace(int col, int row, bool footprint, Need need) const {
        Surface s;
        if (!need.trace) return s;
        s.ray = grid_.ray(col, row);
        const double* r = s.ray.data();
        if (!std::isfinite(r[0]) || !std::isfinite(r[1])) return s;
        const std::optional<scene::Hit> hit = eye_.intersect(s.ray);
        if (!hit) return s;
        see(s, *hit, col, row, footprint);
        Lighting l;
        Vec3 in_frame;
        if (need.light && may_light(hit->point, Point3(hit->point), Point3(hit->normal), l, in_frame) &&
            !projector_.blocked(in_frame))
            light(s, l);
        reflect(s);
        return s;
    }

    // What the pixels of a row from column `first` on see, one in each of `out` (need(col) says
    // whether to trace the pixel and whether to light it), with their rays cast together: the
    // meshes take them in packets.
    template <class Needs>
    void trace_row(int row, int first, bool footprint, Needs&& need, std::span<Surface> out, RowWork& w) const {
        w.clear();
        for (int col = first; col < first + static_cast<int>(out.size()); ++col) {
            Surface& s = out[col - first];
            s.hit = false;
            s.albedo = {};
            s.cos_view = 0.0;
            s.ray = Vec3::Zero();
            s.light = {};
            s.reflects = {};
            if (!need(col).trace) continue;
            s.ray = grid_.ray(col, row);
            const double* r = s.ray.data();
            if (!std::isfinite(r[0]) || !std::isfinite(r[1])) continue;
            w.cols.push_back(col);
            w.directions.push_back(s.ray);
        }
        w.hits.resize(w.cols.size());
        eye_.intersect_many(w.directions, w.hits);
        for (std::size_t k = 0; k < w.cols.size(); ++k) {
            const int col = w.cols[k];
            if (!w.hits[k]) continue;
            const scene::Hit& hit = *w.hits[k];
            Surface& s = out[col - first];
            see(s, hit, col, row, footprint);
            Lighting l;
            Vec3 in_frame;
            if (need(col).light && may_light(hit.point, Point3(hit.point), Point3(hit.normal), l, in_frame)) {
                w.lit.push_back(col);
                w.lighting.push_back(l);
                w.in_frame.push_back(in_frame);
            }
        }
        if (w.blocked_size < w.lit.size()) w.blocked.reset(new bool[w.blocked_size = out.size()]);
        projector_.blocked_many(w.in_frame, {w.blocked.get(), w.lit.size()});
        for (std::size_t k = 0; k < w.lit.size(); ++k)
            if (!w.blocked[k]) light(out[w.lit[k] - first], w.lighting[k]);
        for (std::size_t k = 0; k < w.cols.size(); ++k)
            if (w.hits[k]) reflect(out[w.cols[k] - first]);
    }

    // Whether the camera sees a surface point: in front, on its sensor, not hidden.
    bool sees(const Vec3& point, const Vec3& normal) const {
        // The cheap facing test comes first and the occlusion query last, so most of the work is
        // spared for points that fail early. Writing the test as a negated comparison also rejects
        // NaN.
        if (!(dot(Point3(normal), minus(eye_centre_, Point3(point))) > 0.0)) return false;
        Vec3 in_frame = eye_.to_frame(point);
        return camera_.intrinsics.inside(camera_.intrinsics.project(in_frame)) && !eye_.blocked(in_frame);
    }

    // Sets partner_sees as sees() finds it for the surfaces that want(k) picks, the blocking rays
    // cast together.
    template <class Want>
    void see_row(std::span<Surface> surfaces, Want&& want, RowWork& w) const {
        w.clear();
        for (int col = 0; col < static_cast<int>(surfaces.size()); ++col) {
            Surface& s = surfaces[col];
            s.partner_sees = false;
            if (!s.hit || !want(col)) continue;
            if (!(dot(Point3(s.at.normal), minus(eye_centre_, Point3(s.at.point))) > 0.0)) continue;
            Vec3 in_frame = eye_.to_frame(s.at.point);
            if (!camera_.intrinsics.inside(camera_.intrinsics.project(in_frame))) continue;
            w.lit.push_back(col);
            w.in_frame.push_back(in_frame);
        }
        if (w.blocked_size < w.lit.size()) w.blocked.reset(new bool[w.blocked_size = surfaces.size()]);
        eye_.blocked_many(w.in_frame, {w.blocked.get(), w.lit.size()});
        for (std::size_t k = 0; k < w.lit.size(); ++k) surfaces[w.lit[k]].partner_sees = !w.blocked[k];
    }

    // The cosine between the normal and the direction to this camera, for points found by another
    // camera's ray. It normalises the direction itself because no hit distance from this eye is at
    // hand.
    double cos_towards(const Vec3& point, const Vec3& normal) const {
        Point3 to = minus(eye_centre_, Point3(point));
        return std::max(0.0, dot(Point3(normal), to) / std::sqrt(dot(to, to)));
    }

private:
    // The hit's part of a surface.
    void see(Surface& s, const scene::Hit& hit, int col, int row, bool footprint) const {
        s.hit = true;
        s.at = hit;
        const Point3 point(hit.point), normal(hit.normal);
        s.cos_view = std::max(0.0, dot(normal, minus(eye_centre_, point)) / hit.t);
        const scene::Scene& scene = eye_.scene();
        s.albedo = footprint && scene.textured(hit.solid) ? footprint_albedo(col, row, hit.solid)
                                                           : scene.albedo(hit.solid, hit.plane_xy);
    }

    // Whether the projector may light the surface point: it faces the projector and lies on its
    // image; in_frame is then the point in the projector's frame, to test for blocking.
    bool may_light(const Vec3& world, const Point3& point, const Point3& normal, Lighting& l, Vec3& in_frame) const {
        const Point3 to = minus(projector_centre_, point);
        l.inverse_distance = 1.0 / std::sqrt(dot(to, to));
        l.cos_incidence = dot(normal, to) * l.inverse_distance;
        if (!(l.cos_incidence > 0.0)) return false;
        in_frame = projector_.to_frame(world);
        const Vec2 pixel = rig_.projector.intrinsics.project(in_frame);
        if (!rig_.projector.intrinsics.inside(pixel)) return false;
        l.column = pixel.data()[0];
        l.to_projector[0] = to.x * l.inverse_distance;
        l.to_projector[1] = to.y * l.inverse_distance;
        l.to_projector[2] = to.z * l.inverse_distance;
        l.depth = in_frame.data()[2];
        return true;
    }
    void light(Surface& s, const Lighting& l) const {
        const double falloff = rig_.reference_distance_m * l.inverse_distance;
        s.light.irradiance = l.cos_incidence * falloff * falloff;
        s.light.cos_incidence = l.cos_incidence;
        s.light.column = l.column;
        std::copy(l.to_projector, l.to_projector + 3, s.light.to_projector);
        s.light.depth = l.depth;
    }

    // The albedo through the surface's material, towards this camera, once the light is known.
    void reflect(Surface& s) const {
        const Point3 to_eye = minus(eye_centre_, Point3(s.at.point));
        const double eye[3] = {to_eye.x / s.at.t, to_eye.y / s.at.t, to_eye.z / s.at.t};
        s.reflects = reflectance(eye_.scene().material(s.at.solid), s.albedo, s.at.normal.data(), s.light.to_projector, eye);
    }

    // The mean albedo over the pixel's footprint on a textured patch, so printed edges come
    // out anti-aliased as a real lens and sensor would give them.
    Rgb footprint_albedo(int col, int row, std::size_t solid) const {
        // A 4 x 4 grid of samples. Along a row they lie at col - 0.375, -0.125, +0.125 and +0.375,
        // evenly spread around the pixel centre.
        constexpr int n = 4;
        const scene::Scene& scene = eye_.scene();
        Rgb sum;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                Vec3 r = grid_.ray(col - 0.5 + (i + 0.5) / n, row - 0.5 + (j + 0.5) / n);
                scene::Ray sub{camera_.centre(), (camera_.world_from_camera.linear() * r).normalized()};
                // Each sample is taken on the plane of the solid the centre ray hit, so
                // neighbouring solids do not bleed into the average. A sample without a finite ray
                // or a point on the plane takes the albedo at the plane's origin, which keeps the
                // divisor at 16.
                std::optional<Vec2> xy = r.allFinite() ? scene.plane_xy(solid, sub) : std::nullopt;
                Rgb a = xy ? scene.albedo(solid, *xy) : scene.albedo(solid, Vec2::Zero());
                sum.r += a.r, sum.g += a.g, sum.b += a.b;
            }
        return {sum.r / (n * n), sum.g / (n * n), sum.b / (n * n)};
    }

    // The declaration order matters: members are initialised in this order, and the grid,
    // viewpoints and centres are built from rig_ and camera_, so these two must stay first.
    const Rig& rig_;
    const PinholeCamera& camera_;
    RayGrid grid_;
    scene::Viewpoint eye_;
    scene::Viewpoint projector_;
    Point3 eye_centre_;
    Point3 projector_centre_;
};

// 8-bit output levels for input levels on a fine scale, so gamma costs a lookup per pixel.
class GammaTable {
public:
    explicit GammaTable(double gamma) : table_(kSteps + 1) {
        parallel_for(table_.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                table_[i] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(static_cast<double>(i) / kSteps, gamma)));
        }, 4096);
    }
    std::uint8_t operator()(double level) const {
        if (!(level > 0.0)) return table_[0];
        return table_[static_cast<std::size_t>(std::min(level, 1.0) * kSteps + 0.5)];
    }

private:
    static constexpr int kSteps = 65535;
    std::vector<std::uint8_t> table_;
};

// Forms the 2-D image of one camera from what its pixels see: the light the scene sends
// (ambient, and the projector's white illumination or its own colour when it lights the 2-D
// image), read with the shot and read noise of photons.hpp, then white balance and gamma.
class ImageShader {
public:
    ImageShader(const CaptureRequest& request, int camera, bool apply_balance = true, bool apply_gamma = true)
        : sensor_(*request.sensor),
          photons_(sensor_),
          settings_(request.settings),
          seed_(request.seed),
          noise_offset_(static_cast<std::uint64_t>(camera) * 4),
          gain_(gain_factor(settings_.gain_2d_db)),
          scale_(sensor_.response_per_ms * settings_.exposure_2d_ms * gain_),
          balance_(apply_balance ? settings_.white_balance : Rgb{1.0, 1.0, 1.0}),
          gamma_(apply_gamma ? settings_.gamma_2d : 1.0) {}

    bool needs_light() const { return settings_.projector_lights_2d; }
    std::size_t pixel_bytes() const { return channels(sensor_); }

    void write(std::uint8_t* pixel, const Surface& s, std::size_t index) const {
        const double projector = settings_.projector_lights_2d ? s.light.irradiance : 0.0;
        // The raw level a channel collects, with its photon noise; balance scales both after.
        auto read = [&](double level, std::uint64_t channel) {
            return level + photons_.level_sigma(level, gain_) *
                               rough_gaussian(seed_, index, Stream::ImageNoise, noise_offset_ + channel);
        };
        const Rgb lit = s.reflects.of_projector(), ambient = s.reflects.of_ambient();
        if (channels(sensor_) == 1) {
            double level = s.hit ? scale_ * (sensor_.ambient * scene::mean(ambient) +
                                             projector * pattern_albedo(lit, settings_.image_light))
                                 : 0.0;
            pixel[0] = gamma_(read(level, 0));
            return;
        }
        const Rgb light = spectrum(settings_.image_light);
        auto channel = [&](double from_ambient, double from_projector, double response, double colour) {
            return s.hit ? scale_ * response * (sensor_.ambient * from_ambient + projector * colour * from_projector) : 0.0;
        };
        const Rgb& k = sensor_.channel_response;
        pixel[0] = gamma_(balance_.b * read(channel(ambient.b, lit.b, k.b, light.b), 2));
        pixel[1] = gamma_(balance_.g * read(channel(ambient.g, lit.g, k.g, light.g), 1));
        pixel[2] = gamma_(balance_.r * read(channel(ambient.r, lit.r, k.r, light.r), 0));
    }

private:
    const SensorModel& sensor_;
    PhotonModel photons_;
    const CaptureSettings& settings_;
    std::uint64_t seed_;
    std::uint64_t noise_offset_;
    double gain_;
    double scale_;
    Rgb balance_;
    GammaTable gamma_;
};

// The indirect light on a pixel relative to its own fringe: its mean, what it does to the
// fringe's swing and the phase it turns it by.
struct Bounce {
    double mean = 0.0;       // indirect mean level per unit of direct mean
    double swing = 1.0;      // the swing's factor
    double phase = 0.0;      // radians
    double reflected = 0.0;  // the indirect mean over the direct mean, for the reflection filter
};

// The pattern signal at a surface: mean and swing of the fringes for each exposure, and what
// the decoder makes of them (see photons.hpp for the noise and the saturation bias).
class PatternSignal {
public:
    PatternSignal(const CaptureRequest& request, double camera_per_projector_px)
        : sensor_(*request.sensor),
          photons_(sensor_),
          settings_(request.settings),
          traits_(*mode_traits(settings_.mode)),
          ideal_(!(sensor_.disparity_noise_px > 0.0)),
          camera_per_projector_px_(camera_per_projector_px),
          focus_distance_(request.rig->reference_distance_m),
          gray_bits_(pattern_sequence(traits_, request.rig->projector.intrinsics.width).gray_bits) {
        const double reference = photons_.relative_phase_noise(kReferenceLevel, kReferenceLevel, 1.0);
        for (int k = 0; k < settings_.exposure_count; ++k) {
            const Exposure& e = settings_.exposures[k];
            Constants& c = exposures_[k];
            c.gain = gain_factor(e.gain_db);
            c.scale = sensor_.response_per_ms * e.time_ms * c.gain;
            c.brightness = e.brightness / 240.0;
            // sigma_d = noise * relative phase noise: the reference noise averaged over the scans.
            c.noise = sensor_.disparity_noise_px * traits_.noise_factor / (reference * std::sqrt(static_cast<double>(e.scans)));
        }
    }

    struct Levels {
        double offset;     // fraction of full scale
        double amplitude;
    };

    Bounce bounce(const Surface& s, const IndirectFringe& indirect) const {
        Bounce b;
        const double direct = 0.5 * s.light.irradiance * pattern_albedo(s.reflects.of_projector(), settings_.projector_color);
        if (indirect.none() || !(direct > 0.0)) return b;
        const double own = 0.5 * pattern_albedo(s.reflects.diffuse, settings_.projector_color);
        const double keep = settings_.mode == ZOX::CaptureMode_AntiInterReflection ? kAntiInterReflectionShare : 1.0;
        // The indirect phasor in the frame of the pixel's own phase.
        const double phase = 2.0 * std::numbers::pi * s.light.column / traits_.period_px;
        const double re = own * keep * (indirect.re * std::cos(phase) + indirect.im * std::sin(phase)) / direct;
        const double im = own * keep * (indirect.im * std::cos(phase) - indirect.re * std::sin(phase)) / direct;
        b.mean = own * indirect.mean / direct;
        b.swing = std::hypot(1.0 + re, im);
        b.phase = std::atan2(im, 1.0 + re);
        b.reflected = b.mean;
        return b;
    }

    // The fine fringes' levels; `sharp` gives those of the flat frames, which defocus leaves be.
    Levels levels(const Surface& s, int exposure, const Bounce& b = {}, bool sharp = false) const {
        const Constants& c = exposures_[exposure];
        const double fringe =
            0.5 * s.light.irradiance * c.brightness * pattern_albedo(s.reflects.of_projector(), settings_.projector_color);
        return {c.scale * (sensor_.ambient * scene::mean(s.reflects.of_ambient()) + fringe * (1.0 + b.mean)),
                c.scale * fringe * b.swing * (sharp ? 1.0 : focus(s.light.depth))};
    }

    // Defocus: the projector is focused at the rig's reference distance; away from it each of
    // its pixels blurs into a spot of sigma blur * |z - z_focus| / z projector pixels, which
    // takes a fringe of period P down by exp(-2 pi^2 sigma^2 / P^2). The mean stays.
    double focus(double depth) const {
        if (ideal_ || !(sensor_.defocus_px > 0.0) || !(depth > 0.0)) return 1.0;
        const double sigma = sensor_.defocus_px * std::abs(depth - focus_distance_) / depth;
        const double ratio = sigma / traits_.period_px;
        return std::exp(-2.0 * std::numbers::pi * std::numbers::pi * ratio * ratio);
    }

    struct Decoded {
        bool usable = false;
        double sigma_px = 0.0;  // disparity noise after merging the exposures
        double bias_px = 0.0;   // disparity error of clipped fringes and of indirect light
        double outlier_chance = 0.0;  // that a Gray code bit is misread: a wrong fringe order
        double contrast = 0.0;  // best modulation, grey levels, as the threshold sees it
    };

    // Exposures that neither overexpose beyond use nor fall below the contrast threshold are
    // merged by their inverse variances; clipped ones only when no exposure is clean, as an HDR
    // merge takes unsaturated frames first.
    Decoded decode(const Surface& s, const IndirectFringe& indirect = {}) const {
        Decoded d;
        if (!(s.light.irradiance > 0.0)) return d;
        const Bounce b = bounce(s, indirect);
        if (settings_.reflection_filter_threshold > 0 &&
            reflected_share(s, b) > (255.0 - settings_.reflection_filter_threshold) / 255.0)
            return d;
        const double threshold = std::max<double>(settings_.light_contrast_threshold, kLeastContrast);
        const double gamma = settings_.gamma_3d;
        double clean = 0.0, clipped = 0.0, bias = 0.0, clean_contrast = 0.0, clipped_contrast = 0.0, best_margin = 0.0;
        for (int k = 0; k < settings_.exposure_count; ++k) {
            Levels l = levels(s, k, b);
            const double peak = l.offset + l.amplitude;
            if (peak > traits_.saturation_limit * (1.0 + kClipTolerance)) continue;
            // Gamma bends the levels the decoder sees, not the photons behind them.
            double contrast = 255.0 * l.amplitude * (gamma == 1.0 ? 1.0 : gamma * std::pow(l.offset, gamma - 1.0));
            if (!(contrast >= threshold)) continue;
            const double inverse_sigma =
                1.0 / (exposures_[k].noise * photons_.relative_phase_noise(l.offset, l.amplitude, exposures_[k].gain));
            const double weight = inverse_sigma * inverse_sigma;
            // A Gray code frame shows mean +- swing; its bit is read against the mean, with the
            // frame's noise (averaged over the scans). The best exposure decides.
            const double margin = l.amplitude * std::sqrt(static_cast<double>(settings_.exposures[k].scans)) /
                                  photons_.level_sigma(l.offset + l.amplitude, exposures_[k].gain);
            best_margin = std::max(best_margin, margin);
            if (peak > 1.0) {
                clipped += weight;
                bias += weight * clip_bias_px(l, s.light.column);
                clipped_contrast = std::max(clipped_contrast, contrast);
            } else {
                clean += weight;
                clean_contrast = std::max(clean_contrast, contrast);
            }
        }
        const double inverse_variance = clean > 0.0 ? clean : clipped;
        if (inverse_variance > 0.0) {
            d.usable = true;
            d.sigma_px = ideal_ ? 0.0 : 1.0 / std::sqrt(inverse_variance);
            const double bounce_px = b.phase / (2.0 * std::numbers::pi) * traits_.period_px * camera_per_projector_px_;
            d.bias_px = ideal_ ? 0.0 : (clean > 0.0 ? 0.0 : bias / clipped) + bounce_px;
            if (!ideal_ && sensor_.decoding_outliers) {
                const double per_bit = 0.5 * std::erfc(best_margin / std::numbers::sqrt2);
                d.outlier_chance = 1.0 - std::pow(1.0 - per_bit, gray_bits_);
            }
            d.contrast = clean > 0.0 ? clean_contrast : clipped_contrast;
        }
        return d;
    }

    // The share of the fringe's light that reaches the pixel by reflection rather than from the
    // surface's own diffuse return.
    double reflected_share(const Surface& s, const Bounce& b) const {
        const double total = pattern_albedo(s.reflects.of_projector(), settings_.projector_color);
        if (!(total > 0.0)) return 0.0;
        const double gloss = pattern_albedo(s.reflects.gloss, settings_.projector_color) / total;
        return (gloss + b.reflected) / (1.0 + b.reflected);
    }

    const ModeTraits& traits() const { return traits_; }
    // The fringe period in view camera pixels of disparity.
    double period_px() const { return traits_.period_px * camera_per_projector_px_; }

private:
    struct Constants {
        double gain = 1.0;        // gain as a factor
        double scale = 0.0;       // full-scale fraction per unit of albedo times irradiance
        double brightness = 0.0;  // projector strength, 0 to 1
        double noise = 0.0;       // disparity noise per unit of relative phase noise, pixels
    };

    // The disparity error (view camera pixels) of a fringe whose peaks clip at full scale.
    double clip_bias_px(const Levels& l, double column) const {
        const double period = traits_.period_px;
        const double phase = 2.0 * std::numbers::pi * column / period;
        const double error = clipped_phase_error(l.offset, l.amplitude, phase, traits_.phase_steps);
        return error / (2.0 * std::numbers::pi) * period * camera_per_projector_px_;
    }

    const SensorModel& sensor_;
    PhotonModel photons_;
    const CaptureSettings& settings_;
    const ModeTraits& traits_;
    bool ideal_;                      // no noise and no bias: exact points
    double camera_per_projector_px_;  // view camera pixels per projector column
    double focus_distance_;           // metres from the projector
    int gray_bits_;
    std::array<Constants, 3> exposures_{};
};

// View camera pixels per projector column, which turns a phase error into a disparity error.
double camera_per_projector_px(const CaptureRequest& request, int camera) {
    return request.rig->cameras[camera].intrinsics.fx / request.rig->projector.intrinsics.fx;
}

void record_encoded(EncodedImages::Frame& frame, std::size_t index, const Surface& s, const PatternSignal& signal) {
    if (!s.hit) {
        frame.column[index] = static_cast<float>(kNaN);
        frame.offset[index] = frame.amplitude[index] = frame.fringe[index] = 0.0f;
        return;
    }
    PatternSignal::Levels l = signal.levels(s, 0);
    frame.column[index] = s.light.irradiance > 0.0 ? static_cast<float>(s.light.column) : static_cast<float>(kNaN);
    frame.offset[index] = static_cast<float>(l.offset);
    frame.amplitude[index] = static_cast<float>(signal.levels(s, 0, {}, true).amplitude);
    frame.fringe[index] = static_cast<float>(l.amplitude);
}

void prepare_frame(EncodedImages::Frame& frame, const Intrinsics& camera) {
    frame.width = camera.width;
    frame.height = camera.height;
    std::size_t n = pixel_count(camera);
    frame.column.assign(n, 0.0f);
    frame.offset.assign(n, 0.0f);
    frame.amplitude.assign(n, 0.0f);
    frame.fringe.assign(n, 0.0f);
}

struct Bounds {
    int x0, y0, x1, y1;  // half open
    bool contains(int col, int row) const { return col >= x0 && col < x1 && row >= y0 && row < y1; }
};

Bounds roi_bounds(const ZOX::ROI& roi, const Intrinsics& camera) {
    // A zero width or height selects the whole image, and x and y are then ignored. Otherwise the
    // rectangle is used unclipped, so roi_problem must have accepted it first, which also keeps
    // the sums below within int.
    if (roi.width <= 0 || roi.height <= 0) return {0, 0, camera.width, camera.height};
    return {roi.x, roi.y, roi.x + roi.width, roi.y + roi.height};
}

// Runs pixel(col, row, index, surface) for every pixel of the tracer's camera with what it sees
// there (where need(col, row) asks for a trace), rows traced whole and shared out over the cores.
// Every pixel's outcome is a pure function of the pixel (its noise too, see random.hpp; a row's
// rays go in packets whichever thread casts them), so the results are the same however many
// threads work.
// When the rays go in packets, traced(row, first, surfaces, work) runs on the surfaces of a run of
// a row's pixels from column `first` on before their pixels do; the runs are short, so that their
// surfaces stay in the cache.
template <class Needs, class Pixel, class Traced = void (*)(int, int, std::span<Surface>, Tracer::RowWork&)>
void for_traced_rows(const Tracer& tracer, bool footprint, Needs&& need, Pixel&& pixel,
                     Traced&& traced = [](int, int, std::span<Surface>, Tracer::RowWork&) {}) {
    constexpr int kRun = 64;
    const Intrinsics& k = tracer.camera().intrinsics;
    // Without meshes there are no packets to gather: each pixel's rays go on their own.
    const bool packets = tracer.eye().scene().meshes() != nullptr;
    parallel_for(static_cast<std::size_t>(k.height), [&](std::size_t begin, std::size_t end) {
        std::array<Surface, kRun> surfaces;
        Tracer::RowWork work;
        for (int row = static_cast<int>(begin); row < static_cast<int>(end); ++row) {
            if (!packets) {
                for (int col = 0; col < k.width; ++col)
                    pixel(col, row, static_cast<std::size_t>(row) * k.width + col,
                          tracer.trace(col, row, footprint, need(col, row)));
                continue;
            }
            for (int first = 0; first < k.width; first += kRun) {
                const std::span<Surface> run(surfaces.data(), static_cast<std::size_t>(std::min(kRun, k.width - first)));
                tracer.trace_row(row, first, footprint, [&](int col) { return need(col, row); }, run, work);
                traced(row, first, run, work);
                for (std::size_t j = 0; j < run.size(); ++j) {
                    const int col = first + static_cast<int>(j);
                    pixel(col, row, static_cast<std::size_t>(row) * k.width + col, run[j]);
                }
            }
        }
    });
}

// Runs f(index) for every index below `count`, shared out over the cores.
template <class F>
void for_each_index(std::size_t count, F&& f) {
    parallel_for(count, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) f(i);
    }, 4096);
}

// Storage the caller did not provide but the capture needs along the way.
template <class T>
std::span<T> use_or_allocate(std::span<T> given, std::vector<T>& scratch, std::size_t size) {
    // The returned span may point into scratch, so that vector must outlive the span and must not
    // be resized meanwhile.
    if (!given.empty()) return given;
    scratch.assign(size, T{});
    return scratch;
}

// Renders one camera's 2-D image (and its encoded-image frame) on its own.
// Textured surfaces are anti-aliased over each pixel's footprint when the 2-D image is made
// (`footprint`), and the encoded frame then follows the same albedo.
void render_camera_image(const CaptureRequest& request, int camera, std::span<std::uint8_t> image,
                         EncodedImages::Frame* frame, const ImageShader& shader, bool footprint) {
    Tracer tracer(request, camera);
    const Intrinsics& k = tracer.camera().intrinsics;
    const PatternSignal* signal = nullptr;
    std::optional<PatternSignal> pattern;
    if (frame) {
        pattern.emplace(request, camera_per_projector_px(request, camera));
        signal = &*pattern;
        prepare_frame(*frame, k);
    }
    const bool lighting = shader.needs_light() || frame;
    const std::size_t bytes = shader.pixel_bytes();
    for_traced_rows(tracer, footprint, [&](int, int) { return Need{true, lighting}; },
                    [&](int, int, std::size_t i, const Surface& s) {
        if (!image.empty()) shader.write(&image[i * bytes], s, i);
        if (frame) record_encoded(*frame, i, s, *signal);
    });
}

// Empty when the ROI (zero width or height: the whole image) lies on the camera's image.
std::string roi_problem(const ZOX::ROI& roi, const Intrinsics& k) {
    if (roi.width < 0 || roi.height < 0) return "roi width and height must not be negative";
    // The sums are taken in long long so that a huge x plus width cannot overflow and slip past
    // the limit. A rectangle that ends exactly on the image border is accepted.
    if (roi.width > 0 && roi.height > 0 &&
        (roi.x < 0 || roi.y < 0 || static_cast<long long>(roi.x) + roi.width > k.width ||
         static_cast<long long>(roi.y) + roi.height > k.height))
        return "roi must lie inside the " + std::to_string(k.width) + " x " + std::to_string(k.height) + " image";
    return "";
}

// The order of tests matters: pointers are checked before they are followed, and the view and
// partner indices before a camera is looked up. With three_d unset only the image settings are
// checked, and the ROI and output transformation are not looked at.
Problem check_request(const CaptureRequest& r, bool three_d) {
    if (!r.scene || !r.rig || !r.sensor) return {ErrorCode::Internal, "capture request lacks its scene, rig or sensor"};
    if (std::string p = r.rig->problem(); !p.empty()) return {ErrorCode::Internal, "device rig: " + p};
    if (r.sensor->image_type != ZOX::ImageType::Mono8 && r.sensor->image_type != ZOX::ImageType::BGR8)
        return {ErrorCode::Internal, "device sensor must give Mono8 or BGR8 images"};
    if (r.view != 0 && r.view != 1) return invalid_request("the view camera must be camera 0 or 1");
    if (r.partner != -1 && (r.partner == r.view || (r.partner != 0 && r.partner != 1)))
        return invalid_request("the partner camera must be the other camera");
    if (Problem p = three_d ? check_settings(r.settings, *r.sensor) : check_image_settings(r.settings, *r.sensor)) return p;
    if (!three_d) return {};

    if (std::string p = roi_problem(r.settings.roi, r.rig->cameras[r.view].intrinsics); !p.empty())
        return invalid_request(p);
    const Mat4& m = r.output_from_view;
    // write_results inverts the 3 x 3 part, so a singular matrix must stop here. Unit changes pass
    // easily: scaling by 0.001 gives a determinant of 1e-9, well above the limit.
    if (!m.allFinite() || m.row(3) != Eigen::RowVector4d(0.0, 0.0, 0.0, 1.0) ||
        !(std::abs(m.topLeftCorner<3, 3>().determinant()) > 1e-12))
        return invalid_request("the output transformation must be finite, affine and invertible");
    return {};
}

Problem check_size(const char* name, std::size_t given, std::size_t wanted) {
    // An empty buffer means the caller does not want that result, so it passes; any other size
    // must match exactly, because the writers index without further checks.
    if (given == 0 || given == wanted) return {};
    return invalid_request(std::string(name) + " buffer holds " + std::to_string(given) + " values, the capture needs " +
                   std::to_string(wanted));
}

// Turns the camera-frame grid into the results in the output frame.
void write_results(const CaptureRequest& request, PointGrid& grid, const CaptureTargets& targets,
                   std::span<double> normals) {
    const Mat4& m = request.output_from_view;
    const Mat3 linear = m.topLeftCorner<3, 3>();
    const Mat3 normal_map = linear.inverse().transpose();
    const bool rigid_identity = m.isIdentity(0.0);
    if (!targets.correspondence.empty()) {
        const PinholeCamera& view = request.rig->cameras[request.view];
        const PinholeCamera& partner = request.rig->cameras[request.partner];
        const Pose partner_from_view = partner.world_from_camera.inverse() * view.world_from_camera;
        for_each_index(grid.size(), [&](std::size_t i) {
            Vec2 at = grid.valid(i) ? partner.intrinsics.project(partner_from_view * grid.point(i)) : Vec2(kNaN, kNaN);
            targets.correspondence[2 * i] = at.x();
            targets.correspondence[2 * i + 1] = at.y();
        });
    }
    for_each_index(grid.size(), [&](std::size_t i) {
        if (!grid.valid(i)) {
            if (!targets.depth_sigma.empty()) targets.depth_sigma[i] = std::numeric_limits<float>::quiet_NaN();
            if (!targets.depth.empty()) targets.depth[i] = kNaN;
            if (!normals.empty()) normals[3 * i] = normals[3 * i + 1] = normals[3 * i + 2] = kNaN;
            return;
        }
        if (!rigid_identity) {
            Vec3 p = transform_point(m, grid.point(i));
            grid.points[3 * i] = p.x(), grid.points[3 * i + 1] = p.y(), grid.points[3 * i + 2] = p.z();
            if (!normals.empty()) {
                Vec3 n = (normal_map * Vec3(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2])).normalized();
                normals[3 * i] = n.x(), normals[3 * i + 1] = n.y(), normals[3 * i + 2] = n.z();
            }
        }
        if (!targets.depth.empty()) targets.depth[i] = grid.points[3 * i + 2];
    });
}

void prepare_encoded(EncodedImages& encoded, const CaptureRequest& request) {
    encoded.sequence = pattern_sequence(*mode_traits(request.settings.mode), request.rig->projector.intrinsics.width);
    encoded.gamma = request.settings.gamma_3d;
    encoded.frame_count = request.partner >= 0 ? 2 : 1;
    prepare_frame(encoded.frames[0], request.rig->cameras[request.view].intrinsics);
    // Clears whatever an earlier capture left in the second frame. With a partner,
    // render_camera_image sizes and fills it later.
    encoded.frames[1] = {};
}

// Turns what a view-camera pixel sees into its decoded point: valid in the working range,
// seen by the partner camera too when there is one, with a pattern strong enough and not
// overexposed; its depth then carries the structured-light noise, along the pixel's ray.
class PointDecoder {
public:
    PointDecoder(const CaptureRequest& request, const Tracer& view, const Tracer* partner)
        : request_(request),
          view_(view),
          partner_(partner),
          signal_(request, camera_per_projector_px(request, request.view)),
          packets_(request.scene->meshes() != nullptr),
          ideal_(!(request.sensor->disparity_noise_px > 0.0)) {
        const PinholeCamera& camera = view.camera();
        const Vec3 other = partner ? partner->camera().centre() : request.rig->projector.centre();
        depth_per_disparity_ = 1.0 / (camera.intrinsics.fx * (camera.centre() - other).norm());
    }

    const PatternSignal& signal() const { return signal_; }

    // Sets partner_sees where decode() needs it, for a run of a row's pixels at once, when the
    // rays go in packets.
    void see_row(int row, int first, std::span<Surface> surfaces, const Bounds& roi, Tracer::RowWork& work) const {
        if (!partner_ || !packets_) return;
        const Rig& rig = *request_.rig;
        partner_->see_row(surfaces, [&](int k) {
            if (!roi.contains(first + k, row)) return false;
            const double z_true = view_.eye().to_frame(surfaces[k].at.point).data()[2];
            return z_true >= rig.near_m && z_true <= rig.far_m;
        }, work);
    }

    // Leaves the outputs as they are (invalid) when the pixel gives no point; with packets, a
    // partner's view of the point comes from see_row().
    void decode(const Surface& s, std::size_t index, double* point, float& sigma, double& confidence,
                const IndirectFringe& indirect = {}) const {
        if (!s.hit) return;
        const Rig& rig = *request_.rig;
        const double z_true = view_.eye().to_frame(s.at.point).data()[2];
        if (!(z_true >= rig.near_m && z_true <= rig.far_m)) return;
        if (partner_ && !(packets_ ? s.partner_sees : partner_->sees(s.at.point, s.at.normal))) return;
        const PatternSignal::Decoded decoded = signal_.decode(s, indirect);
        if (!decoded.usable) return;
        const double per_disparity = z_true * z_true * depth_per_disparity_;
        const double sigma_z = decoded.sigma_px * per_disparity;
        double z = z_true + decoded.bias_px * per_disparity + sigma_z * gaussian(request_.seed, index, Stream::DepthNoise);
        if (!ideal_) z += request_.calibration_error.depth_error(s.ray.data()[0], s.ray.data()[1], z_true);
        // A misread Gray code bit puts the point a whole fringe period off, nearer or farther.
        if (decoded.outlier_chance > 0.0) {
            const double u = uniform(request_.seed, index, Stream::WrongOrder);
            if (u < decoded.outlier_chance)
                z += (u < 0.5 * decoded.outlier_chance ? -1.0 : 1.0) * signal_.period_px() * per_disparity;
        }
        if (!(z > 0.0)) return;
        double incidence = std::min(s.cos_view, s.light.cos_incidence);
        if (partner_) incidence = std::min(incidence, partner_->cos_towards(s.at.point, s.at.normal));
        point[0] = s.ray.data()[0] * z;
        point[1] = s.ray.data()[1] * z;
        point[2] = z;
        sigma = static_cast<float>(sigma_z);
        confidence = decoded.contrast / (decoded.contrast + kHalfConfidenceContrast) * incidence;
    }

private:
    const CaptureRequest& request_;
    const Tracer& view_;
    const Tracer* partner_;
    PatternSignal signal_;
    bool packets_;  // the rays go in packets (see for_traced_rows)
    bool ideal_;    // exact points: no noise, no bias, no calibration error
    double depth_per_disparity_;  // sigma_z per pixel of disparity noise, divided by z^2
};

// One bounce of indirect light (interreflection.hpp) on a coarse grid of view-camera pixels,
// interpolated to every pixel from the surrounding nodes that lie on the same surface.
class IndirectGrid {
public:
    IndirectGrid(const CaptureRequest& request, const Tracer& tracer)
        : width_(tracer.camera().intrinsics.width), height_(tracer.camera().intrinsics.height) {
        const ModeTraits& traits = *mode_traits(request.settings.mode);
        const OneBounce bounce(*request.scene, *request.rig, traits.period_px, kIndirectDirections);
        const int channel = pattern_channel(request.settings.projector_color);
        columns_ = (width_ - 1) / kIndirectGridStep + 2;
        rows_ = (height_ - 1) / kIndirectGridStep + 2;
        nodes_.resize(static_cast<std::size_t>(columns_) * rows_);
        parallel_for(static_cast<std::size_t>(rows_), [&](std::size_t begin, std::size_t end) {
            for (std::size_t gy = begin; gy < end; ++gy)
                for (int gx = 0; gx < columns_; ++gx) {
                    Node& node = nodes_[gy * columns_ + gx];
                    const Surface s = tracer.trace(std::min(gx * kIndirectGridStep, width_ - 1),
                                                   std::min(static_cast<int>(gy) * kIndirectGridStep, height_ - 1), false,
                                                   Need{true, false});
                    if (!s.hit) continue;
                    node.solid = static_cast<long long>(s.at.solid);
                    node.fringe = bounce.at(s.at.point, s.at.normal, channel);
                }
        });
    }

    IndirectFringe at(int col, int row, std::size_t solid) const {
        const int gx = col / kIndirectGridStep, gy = row / kIndirectGridStep;
        const double fx = static_cast<double>(col % kIndirectGridStep) / kIndirectGridStep;
        const double fy = static_cast<double>(row % kIndirectGridStep) / kIndirectGridStep;
        IndirectFringe sum;
        double weight = 0.0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const Node& node = nodes_[static_cast<std::size_t>(gy + j) * columns_ + (gx + i)];
                if (node.solid != static_cast<long long>(solid)) continue;
                const double w = (i ? fx : 1.0 - fx) * (j ? fy : 1.0 - fy) + 1e-12;
                sum.mean += w * node.fringe.mean, sum.re += w * node.fringe.re, sum.im += w * node.fringe.im;
                weight += w;
            }
        if (weight > 0.0) sum.mean /= weight, sum.re /= weight, sum.im /= weight;
        return sum;
    }

private:
    struct Node {
        long long solid = -1;
        IndirectFringe fringe;
    };
    static int pattern_channel(ZOX::ProjectorColor colour) {
        switch (colour) {
            case ZOX::ProjectorColor_Red: return 0;
            case ZOX::ProjectorColor_Green: return 1;
            case ZOX::ProjectorColor_Blue: return 2;
            default: return 3;
        }
    }
    int width_, height_;
    int columns_ = 0, rows_ = 0;
    std::vector<Node> nodes_;
};

// The processing after decoding, in the order a camera applies it; the normals (when asked
// for) come from the full grid, before truncation and downsampling thin it out.
void process(PointGrid& grid, const CaptureRequest& request, std::span<double> normals) {
    // Works in place on points in metres in the view camera's frame, which is why millimetre
    // settings are divided by 1000 and the last two steps are handed the output transformation. It
    // must run before write_results.
    const CaptureSettings& s = request.settings;
    // Mixed pixels go in first so that the filters below act on them just as on decoded points.
    add_mixed_pixels(grid, request.sensor->mixed_pixel_share, request.seed);
    drop_edge_points(grid, s.edge_noise_reduction_px);
    drop_below_confidence(grid, s.confidence_threshold);
    smooth_depth(grid, static_cast<int>(s.smoothness), s.smooth_sigma_px);
    if (s.auto_bilateral)
        bilateral_depth(grid, s.bilateral_kernel_size, 0.0, 0.0);
    else if (s.bilateral_depth_sigma_mm > 0.0 && s.bilateral_space_sigma_px > 0.0)
        bilateral_depth(grid, s.bilateral_kernel_size, s.bilateral_depth_sigma_mm / 1000.0, s.bilateral_space_sigma_px);
    if (s.auto_noise_removal)
        remove_outliers(grid, 0.0, kAutoNoiseNeighbours);
    else if (s.noise_removal_distance_mm > 0.0)
        remove_outliers(grid, s.noise_removal_distance_mm / 1000.0, s.noise_removal_point_number);
    // A caller who supplies a normal buffer without enabling calc_normal gets it filled with NaN
    // rather than left with old contents.
    if (!normals.empty()) {
        if (s.calc_normal)
            estimate_normals(grid, static_cast<int>(s.normal_radius_px), normals.data());
        else
            std::fill(normals.begin(), normals.end(), kNaN);
    }
    truncate_z(grid, request.output_from_view, s.truncate_z_min_mm / 1000.0, s.truncate_z_max_mm / 1000.0);
    downsample(grid, request.output_from_view, s.downsample_distance_mm / 1000.0);
}

}  // namespace

std::size_t pixel_count(const Intrinsics& camera) {
    // Both factors are widened before multiplying, so the product is not formed in int.
    return static_cast<std::size_t>(camera.width) * static_cast<std::size_t>(camera.height);
}

std::size_t image_bytes(const Intrinsics& camera, const SensorModel& sensor) {
    return pixel_count(camera) * channels(sensor);
}

Problem check(const CaptureRequest& r, const CaptureTargets& t) {
    if (Problem p = check_request(r, true)) return p;
    const Intrinsics& view = r.rig->cameras[r.view].intrinsics;
    const std::size_t n = pixel_count(view);
    if (r.partner < 0 && (!t.correspondence.empty() || !t.partner_image.empty()))
        return invalid_request("correspondence and a second image need a partner camera");
    for (Problem p : {check_size("point", t.points.size(), 3 * n), check_size("normal", t.normals.size(), 3 * n),
                      check_size("depth", t.depth.size(), n), check_size("confidence", t.confidence.size(), n),
                      check_size("correspondence", t.correspondence.size(), 2 * n),
                      check_size("depth sigma", t.depth_sigma.size(), n),
                      check_size("object index", t.object_index.size(), n),
                      check_size("image", t.image.size(), image_bytes(view, *r.sensor))})
        if (p) return p;
    if (r.partner >= 0)
        if (Problem p = check_size("partner image", t.partner_image.size(),
                                   image_bytes(r.rig->cameras[r.partner].intrinsics, *r.sensor)))
            return p;
    return {};
}

Problem capture_3d(const CaptureRequest& request, const CaptureTargets& targets) {
    if (Problem p = check(request, targets)) return p;
    const CaptureSettings& settings = request.settings;
    const Intrinsics& k = request.rig->cameras[request.view].intrinsics;
    const std::size_t n = pixel_count(k);

    // Storage the caller did not ask for but the capture works in.
    std::vector<double> point_scratch, confidence_scratch;
    std::vector<float> sigma_scratch;
    std::span<double> points = use_or_allocate(targets.points, point_scratch, 3 * n);
    std::span<double> confidence = use_or_allocate(targets.confidence, confidence_scratch, n);
    std::span<float> sigma = use_or_allocate(targets.depth_sigma, sigma_scratch, n);
    EncodedImages* encoded = targets.encoded;
    if (encoded) prepare_encoded(*encoded, request);

    const Tracer tracer(request, request.view);
    std::optional<Tracer> partner;
    if (request.partner >= 0) partner.emplace(request, request.partner);
    const PointDecoder decoder(request, tracer, partner ? &*partner : nullptr);
    // An ideal decoder sees no indirect light either.
    std::optional<IndirectGrid> indirect;
    if (request.sensor->inter_reflection && request.sensor->disparity_noise_px > 0.0) indirect.emplace(request, tracer);
    const ImageShader shader(request, request.view);
    const Bounds roi = roi_bounds(settings.roi, k);
    const std::size_t bytes = shader.pixel_bytes();
    const bool want_image = !targets.image.empty();
    auto need = [&](int col, int row) {
        const bool in_roi = roi.contains(col, row);
        return Need{in_roi || want_image || encoded || !targets.object_index.empty(),
                    in_roi || encoded || (want_image && shader.needs_light())};
    };
    for_traced_rows(tracer, want_image, need, [&](int col, int row, std::size_t i, const Surface& s) {
        const bool in_roi = roi.contains(col, row);
        points[3 * i] = points[3 * i + 1] = points[3 * i + 2] = kNaN;
        confidence[i] = 0.0;
        sigma[i] = std::numeric_limits<float>::quiet_NaN();
        if (!need(col, row).trace) return;
        if (!targets.object_index.empty()) targets.object_index[i] = s.hit ? static_cast<std::int32_t>(s.at.solid) : -1;
        if (want_image) shader.write(&targets.image[i * bytes], s, i);
        if (encoded) record_encoded(encoded->frames[0], i, s, decoder.signal());
        if (in_roi)
            decoder.decode(s, i, &points[3 * i], sigma[i], confidence[i],
                           indirect && s.hit ? indirect->at(col, row, s.at.solid) : IndirectFringe{});
    }, [&](int row, int first, std::span<Surface> surfaces, Tracer::RowWork& work) {
        decoder.see_row(row, first, surfaces, roi, work);
    });

    // The filters work in the depth result until it is written from the final points.
    std::vector<double> filter_scratch;
    std::span<double> scratch = use_or_allocate(targets.depth, filter_scratch, n);
    PointGrid grid{k.width, k.height, k.fx, points.data(), sigma.data(), confidence.data(), scratch.data()};
    process(grid, request, targets.normals);
    write_results(request, grid, targets, settings.calc_normal ? targets.normals : std::span<double>{});

    if (partner && (!targets.partner_image.empty() || encoded))
        render_camera_image(request, request.partner, targets.partner_image, encoded ? &encoded->frames[1] : nullptr,
                            ImageShader(request, request.partner), !targets.partner_image.empty());
    return {};
}

Problem capture_2d(const CaptureRequest& request, std::span<std::uint8_t> image,
                   std::span<std::uint8_t> partner_image) {
    if (Problem p = check_request(request, false)) return p;
    const SensorModel& sensor = *request.sensor;
    if (Problem p = check_size("image", image.size(), image_bytes(request.rig->cameras[request.view].intrinsics, sensor)))
        return p;
    if (!partner_image.empty()) {
        if (request.partner < 0) return invalid_request("a second image needs a partner camera");
        if (Problem p = check_size("partner image", partner_image.size(),
                                   image_bytes(request.rig->cameras[request.partner].intrinsics, sensor)))
            return p;
    }
    if (!image.empty())
        render_camera_image(request, request.view, image, nullptr, ImageShader(request, request.view), true);
    if (!partner_image.empty())
        render_camera_image(request, request.partner, partner_image, nullptr, ImageShader(request, request.partner),
                            true);
    return {};
}

Problem encode_images(const CaptureRequest& request, EncodedImages& encoded) {
    if (Problem p = check_request(request, true)) return p;
    prepare_encoded(encoded, request);
    const std::span<std::uint8_t> no_image;
    render_camera_image(request, request.view, no_image, &encoded.frames[0], ImageShader(request, request.view), true);
    if (request.partner >= 0)
        render_camera_image(request, request.partner, no_image, &encoded.frames[1],
                            ImageShader(request, request.partner), true);
    return {};
}

Problem grey_balance(const CaptureRequest& request, const ZOX::ROI& roi, Rgb& ratios) {
    if (Problem p = check_request(request, false)) return p;
    if (request.sensor->image_type != ZOX::ImageType::BGR8)
        return {ErrorCode::NotSupported, "white balance needs a colour camera"};
    const Intrinsics& k = request.rig->cameras[request.view].intrinsics;
    if (std::string p = roi_problem(roi, k); !p.empty()) return invalid_request(p);
    // Measured on the raw channels: no balance, no gamma.
    std::vector<std::uint8_t> image(image_bytes(k, *request.sensor));
    render_camera_image(request, request.view, image, nullptr, ImageShader(request, request.view, false, false), true);
    const Bounds b = roi_bounds(roi, k);
    double sum[3] = {0.0, 0.0, 0.0};
    std::size_t used = 0;
    for (int row = b.y0; row < b.y1; ++row)
        for (int col = b.x0; col < b.x1; ++col) {
            const std::uint8_t* p = &image[3 * (static_cast<std::size_t>(row) * k.width + col)];
            // Clipped or nearly black pixels carry no colour information.
            if (std::max({p[0], p[1], p[2]}) >= 250 || std::min({p[0], p[1], p[2]}) < 5) continue;
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
            ++used;
        }
    if (used == 0) return {ErrorCode::InvalidState, "no pixel of the roi is bright enough and unsaturated to balance on"};
    ratios = {sum[1] / sum[2], 1.0, sum[1] / sum[0]};
    return {};
}

}  // namespace zoxsim::capture
