#include "vision/markers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "maps/failure.hpp"
#include "vision/blobs.hpp"

namespace zoxsim::vision {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The ring is read at this many angles per sector. The samples next to a sector's edges may
// straddle it, so only the inner ones vote on its bit.
constexpr int kSamplesPerSector = 16;
constexpr int kEdgeSamples = 2;
constexpr int kVotingSamples = kSamplesPerSector - 2 * kEdgeSamples;

// How far the ring's measured edges may lie from the type's r1 and r2, relative.
constexpr double kRatioTolerance = 0.1;

class RingReader {
public:
    RingReader(const GrayImage& image, const Disc& disc, const ZOX::CodedCircleMarkerType& type)
        : image_(image), disc_(disc), n_(type.N), r1_(type.r1_to_r0_ratio), r2_(type.r2_to_r0_ratio) {}

    // The code, or empty when what is around the disc is no ring of this type.
    std::optional<int> code() const {
        const int samples = n_ * kSamplesPerSector;
        std::vector<char> ring(static_cast<std::size_t>(samples));
        int gap_filled = 0, margin_filled = 0;
        for (int k = 0; k < samples; ++k) {
            const Vec2 spoke = disc_.edge.spoke(kTwoPi * (k + 0.5) / samples);
            std::optional<double> across = mean_across_ring(spoke);
            double gap, margin;
            if (!across || !sample_along(spoke, (1.0 + r1_) / 2.0, gap) || !sample_along(spoke, margin_radius(), margin))
                return std::nullopt;
            ring[static_cast<std::size_t>(k)] = filled(*across);
            gap_filled += filled(gap);
            margin_filled += filled(margin);
        }
        // The gap between disc and ring is plain, and so is a margin around the ring: without it
        // a piece of a neighbouring marker would pass for a disc with a ring.
        if (gap_filled > samples / 20 || margin_filled > samples / 10) return std::nullopt;

        const int phase = best_phase(ring);
        unsigned bits = 0;
        int disagreeing = 0;
        for (int s = 0; s < n_; ++s) {
            const int votes = filled_votes(ring, phase, s);
            if (2 * votes > kVotingSamples) bits |= 1u << s;
            const int against = std::min(votes, kVotingSamples - votes);
            // An edge inside a sector: a marker with another number of sectors.
            if (against > 1) return std::nullopt;
            disagreeing += against;
        }
        if (disagreeing > std::max(2, n_ / 4)) return std::nullopt;
        if (bits == 0) return std::nullopt;
        if (!ring_edges_match(bits, phase)) return std::nullopt;
        return static_cast<int>(smallest_rotation(bits, n_));
    }

private:
    // Half the gap's width beyond the ring.
    double margin_radius() const { return r2_ + (r1_ - 1.0) / 2.0; }

    bool filled(double value) const { return std::abs(value - disc_.inside) < std::abs(value - disc_.outside); }

    bool sample_along(const Vec2& spoke, double radius, double& value) const {
        return image_.sample(disc_.edge.centre.x() + radius * spoke.x(), disc_.edge.centre.y() + radius * spoke.y(),
                             value);
    }

    // The mean grey value across the middle of the ring along one spoke.
    std::optional<double> mean_across_ring(const Vec2& spoke) const {
        double sum = 0.0;
        for (double t : {0.3, 0.5, 0.7}) {
            double v;
            if (!sample_along(spoke, r1_ + t * (r2_ - r1_), v)) return std::nullopt;
            sum += v;
        }
        return sum / 3.0;
    }

    int filled_votes(const std::vector<char>& ring, int phase, int sector) const {
        const int samples = static_cast<int>(ring.size());
        int votes = 0;
        for (int j = kEdgeSamples; j < kSamplesPerSector - kEdgeSamples; ++j)
            votes += ring[static_cast<std::size_t>((phase + sector * kSamplesPerSector + j) % samples)];
        return votes;
    }

    // Where the sectors begin: the offset whose sectors are most nearly of one tone each.
    int best_phase(const std::vector<char>& ring) const {
        int best = 0, best_cost = std::numeric_limits<int>::max();
        for (int phase = 0; phase < kSamplesPerSector; ++phase) {
            int cost = 0;
            for (int s = 0; s < n_; ++s) {
                const int votes = filled_votes(ring, phase, s);
                cost += std::min(votes, kVotingSamples - votes);
            }
            if (cost < best_cost) best_cost = cost, best = phase;
        }
        return best;
    }

    // The filled sectors' inner and outer edges lie at r1 and r2.
    bool ring_edges_match(unsigned bits, int phase) const {
        const double threshold = (disc_.inside + disc_.outside) / 2.0;
        const bool outside_below = disc_.outside < threshold;
        const double step = 0.25 / disc_.edge.major_radius();
        const int samples = n_ * kSamplesPerSector;
        double inner_sum = 0.0, outer_sum = 0.0;
        int inner_count = 0, outer_count = 0, tries = 0;
        for (int s = 0; s < n_; ++s) {
            if (!(bits & (1u << s))) continue;
            for (int j : {kSamplesPerSector / 4, kSamplesPerSector / 2, 3 * kSamplesPerSector / 4}) {
                const double angle = kTwoPi * (phase + s * kSamplesPerSector + j + 0.5) / samples;
                ++tries;
                if (auto r = crossing_radius(image_, disc_.edge, angle, (1.0 + r1_) / 2.0, (r1_ + r2_) / 2.0, step,
                                             threshold, outside_below))
                    inner_sum += *r, ++inner_count;
                if (auto r = crossing_radius(image_, disc_.edge, angle, (r1_ + r2_) / 2.0,
                                             r2_ + (r2_ - r1_) / 2.0, step, threshold, !outside_below))
                    outer_sum += *r, ++outer_count;
            }
        }
        if (2 * inner_count < tries || 2 * outer_count < tries) return false;
        const double inner = inner_sum / inner_count, outer = outer_sum / outer_count;
        return std::abs(inner / r1_ - 1.0) <= kRatioTolerance && std::abs(outer / r2_ - 1.0) <= kRatioTolerance;
    }

    const GrayImage& image_;
    const Disc& disc_;
    int n_;
    double r1_, r2_;
};

// Whether the marker out to its plain margin, and the ring's outer edge search, lie inside the image.
bool fits_in_image(const GrayImage& image, const Ellipse& disc, double r1, double r2) {
    const double reach = std::max(r2 + (r1 - 1.0) / 2.0, r2 + (r2 - r1) / 2.0) * disc.major_radius() + 1.0;
    return disc.centre.x() - reach >= 0.0 && disc.centre.y() - reach >= 0.0 &&
           disc.centre.x() + reach <= image.width - 1 && disc.centre.y() + reach <= image.height - 1;
}

}  // namespace

unsigned smallest_rotation(unsigned bits, int n) {
    const unsigned mask = n >= 32 ? ~0u : (1u << n) - 1u;
    bits &= mask;
    unsigned best = bits;
    for (int k = 1; k < n; ++k) {
        bits = ((bits >> 1) | (bits << (n - 1))) & mask;
        best = std::min(best, bits);
    }
    return best;
}

void check_marker_type(const ZOX::CodedCircleMarkerType& type) {
    if (type.N < 3 || type.N > 31)
        throw Failure(ErrorCode::InvalidArgument,
                      "a coded circle marker has 3 to 31 sectors, not " + std::to_string(type.N));
    const double r1 = type.r1_to_r0_ratio, r2 = type.r2_to_r0_ratio;
    if (!(r1 > 1.0) || !(r2 > r1) || !(r2 <= 20.0))
        throw Failure(ErrorCode::InvalidArgument,
                      "coded circle marker ratios must satisfy 1 < r1/r0 < r2/r0 <= 20, not r1/r0 = " +
                          std::to_string(r1) + " and r2/r0 = " + std::to_string(r2));
}

std::vector<FoundMarker> find_markers(const GrayImage& image, const ZOX::CodedCircleMarkerType& type) {
    check_marker_type(type);
    std::vector<FoundMarker> found;
    for (const Blob& blob : find_blobs(image)) {
        std::optional<Disc> disc = fit_disc(image, ellipse_of(blob), (1.0 + type.r1_to_r0_ratio) / 2.0);
        if (!disc || !fits_in_image(image, disc->edge, type.r1_to_r0_ratio, type.r2_to_r0_ratio)) continue;
        if (std::optional<int> code = RingReader(image, *disc, type).code())
            found.push_back({disc->edge.centre, *code, disc->edge});
    }
    std::sort(found.begin(), found.end(), [](const FoundMarker& a, const FoundMarker& b) {
        return a.centre.y() != b.centre.y() ? a.centre.y() < b.centre.y() : a.centre.x() < b.centre.x();
    });
    // One disc may have been found twice (as a dark and as a bright region): keep the first.
    // Sorted by y, so only the markers of the last few rows can repeat one.
    std::vector<FoundMarker> distinct;
    std::vector<double> radii;
    for (const FoundMarker& m : found) {
        bool repeated = false;
        for (std::size_t k = distinct.size(); k-- > 0 && !repeated;) {
            if (m.centre.y() - distinct[k].centre.y() >= radii[k]) break;
            repeated = (distinct[k].centre - m.centre).norm() < radii[k];
        }
        if (repeated) continue;
        distinct.push_back(m);
        radii.push_back(m.disc.minor_radius());
    }
    return distinct;
}

}  // namespace zoxsim::vision
