#pragma once
// The normals of a point map as PointMap.GetNormalDataPtr found them: a snapshot that points into
// the SDK's memory and owns nothing. It lives at global scope because its C++ name is what the
// signature of GetNormalDataPtr shows, NormalData being registered after PointMap.

#include <ZOX/Types.h>

struct NormalData {
    bool valid = false;
    double* data = nullptr;  // three doubles per point, row after row; null without normals
    ZOX::Size size{};
};
