#include "scene/texture.hpp"

#include <cmath>
#include <stdexcept>

#include "scene/scene.hpp"

namespace zoxsim::scene {

Checkerboard::Checkerboard(double square, Rgb first, Rgb second)
    : square_(square), first_(first), second_(second) {
    if (!(square > 0.0) || !std::isfinite(square)) throw std::invalid_argument("checkerboard square must be positive");
    check_albedo(first);
    check_albedo(second);
}

Rgb Checkerboard::albedo(double x, double y) const {
    // Parity in floating point: no integer conversion that far-away points could overflow.
    double cells = std::floor(x / square_) + std::floor(y / square_);
    return std::abs(std::fmod(cells, 2.0)) < 0.5 ? first_ : second_;
}

}  // namespace zoxsim::scene
