#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ZOX/Handle.h"
#include "ZOX/Platform.h"
#include "ZOX/Types.h"

namespace ZOX {

// A 2-D image. Pixels lie row after row without gaps, ImageType::GetPixelSize(GetType()) bytes
// per pixel, in memory owned by the library.
class ZOX_API Image {
public:
    // With copy true the image gets pixel memory of its own, filled from data unless data is
    // null. With copy false it uses data in place, so the caller keeps that memory alive until
    // the image is destroyed.
    static Image Create(ImageType::Enum type, Size size, unsigned char* data, bool copy);
    static Image CreateFromFile(const char* filename);
    // no_reuse false lets the library keep the pixel memory for a later image of the same size.
    static void Destroy(Image image, bool no_reuse);

    bool IsValid() const;
    Size GetSize() const;
    ImageType::Enum GetType() const;
    unsigned char* GetDataPtr() const;
    bool SaveImage(const char* filename) const;
    Image Clone() const;

private:
    friend struct ::zoxsim::HandleAccess;
    std::uint32_t words_[2] = {0, 0};
};

// Per-pixel results of a capture. The maps belong to the camera that produced them; the
// library creates and releases them, so there is no Create or Destroy. Values lie row after
// row: one double per pixel for depth and confidence, two for correspondence.

class ZOX_API DepthMap {
public:
    bool IsValid();
    Size GetSize();
    double* GetDataPtr();
    bool SaveDepthMap(const char* filename, bool isBinary);

private:
    friend struct ::zoxsim::HandleAccess;
    std::uint32_t words_[2] = {0, 0};
};

class ZOX_API ConfidenceMap {
public:
    bool IsValid();
    Size GetSize();
    double* GetDataPtr();

private:
    friend struct ::zoxsim::HandleAccess;
    std::uint32_t words_[2] = {0, 0};
};

class ZOX_API CorrespondMap {
public:
    bool IsValid();
    Size GetSize();
    double* GetDataPtr();

private:
    friend struct ::zoxsim::HandleAccess;
    std::uint32_t words_[2] = {0, 0};
};

// A grid of 3-D points, one per camera pixel, three doubles each, row after row; optionally
// with a normal of three doubles per point, laid out the same way.
class ZOX_API PointMap {
public:
    // data and copy as for Image::Create; data holds the points, followed by the normals for
    // PointMapType::PointsNormals.
    static PointMap Create(PointMapType::Enum type, Size size, double* data, bool copy);
    static PointMap CreateFromFile(const char* filename, Size size, PointMapUnit::Enum unit);
    static void Destroy(PointMap pointmap, bool no_reuse);

    bool IsValid() const;
    Size GetSize() const;
    PointMap Clone() const;
    double* GetPointDataPtr();
    // Null when the map carries no normals.
    double* GetNormalDataPtr();
    // The empty image handle saves the points without colour.
    bool Save(const char* filename, PointMapUnit::Enum unit, bool isBinary, const Image& image);

private:
    friend struct ::zoxsim::HandleAccess;
    std::uint32_t words_[2] = {0, 0};
};

static_assert(sizeof(Image) == 8 && alignof(Image) == 4, "ZOX::Image is two 32-bit words");
static_assert(std::is_trivially_copyable<Image>::value, "ZOX::Image is copied byte for byte");
static_assert(sizeof(DepthMap) == 8 && alignof(DepthMap) == 4, "ZOX::DepthMap is two 32-bit words");
static_assert(std::is_trivially_copyable<DepthMap>::value, "ZOX::DepthMap is copied byte for byte");
static_assert(sizeof(ConfidenceMap) == 8 && alignof(ConfidenceMap) == 4,
              "ZOX::ConfidenceMap is two 32-bit words");
static_assert(std::is_trivially_copyable<ConfidenceMap>::value,
              "ZOX::ConfidenceMap is copied byte for byte");
static_assert(sizeof(CorrespondMap) == 8 && alignof(CorrespondMap) == 4,
              "ZOX::CorrespondMap is two 32-bit words");
static_assert(std::is_trivially_copyable<CorrespondMap>::value,
              "ZOX::CorrespondMap is copied byte for byte");
static_assert(sizeof(PointMap) == 8 && alignof(PointMap) == 4, "ZOX::PointMap is two 32-bit words");
static_assert(std::is_trivially_copyable<PointMap>::value, "ZOX::PointMap is copied byte for byte");

}  // namespace ZOX
