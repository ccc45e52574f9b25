// Scenes of objects that zoxsim describes: primitives and triangle meshes, checked object by
// object so that a problem names the object it is in.

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "scene/control.hpp"
#include "scene/scene.hpp"

namespace zoxsim::control {
namespace {

using scene::Pose;
using scene::Rgb;
using scene::Vec3;

// Reads the 16 numbers row by row, so the translation sits at indices 3, 7 and 11. Messages start
// with "its" because make_scene() puts the object's name in front.
Pose pose_of(const ObjectSpec& object) {
    Eigen::Matrix4d m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = object.world_from_object[4 * r + c];
    // Comes before the comparisons below, which are false for NaN and so could let one through.
    if (!m.allFinite()) throw std::invalid_argument("its pose is not finite");
    const scene::Mat3 rotation = m.topLeftCorner<3, 3>();
    // The last row must match exactly, the rotation to 1e-6: a scale of 1.001 gives 1.002 on the
    // diagonal and is refused. A mirroring passes the orthogonality test, so the determinant's
    // sign is tested as well.
    if (m.row(3) != Eigen::RowVector4d(0.0, 0.0, 0.0, 1.0) ||
        (rotation * rotation.transpose() - scene::Mat3::Identity()).cwiseAbs().maxCoeff() > 1e-6 ||
        rotation.determinant() < 0.0)
        throw std::invalid_argument("its pose is not a rotation and a translation");
    // Rounding in a given rotation is taken out, so the solid's own checks hold.
    Eigen::JacobiSVD<scene::Mat3> svd(rotation, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Pose pose = Pose::Identity();
    // Leaving out the singular values gives the orthogonal matrix nearest to the input.
    pose.linear() = svd.matrixU() * svd.matrixV().transpose();
    pose.translation() = m.topRightCorner<3, 1>();
    return pose;
}

// Plane, box and cylinder height are given as full lengths and halved here, while size[0] of a
// disc, cylinder or sphere is passed on as it stands. A cylinder with size[0] = 0.03 and size[2] =
// 0.18 passes 0.03 and 0.09.
scene::Solid primitive(const ObjectSpec& object, const Pose& pose, const Rgb& albedo) {
    const double* s = object.size;
    if (object.shape == "plane") return scene::plane(pose, s[0] / 2.0, s[1] / 2.0, albedo);
    if (object.shape == "disc") return scene::disc(pose, s[0], albedo);
    if (object.shape == "box") return scene::box(pose, Vec3(s[0], s[1], s[2]) / 2.0, albedo);
    if (object.shape == "cylinder") return scene::cylinder(pose, s[0], s[2] / 2.0, albedo);
    if (object.shape == "sphere") {
        // sphere() takes a centre and no rotation, so the ball is made at the origin and then
        // given the whole pose.
        scene::Solid ball = scene::sphere(Vec3::Zero(), s[0], albedo);
        ball.world_from_local = pose;
        return ball;
    }
    throw std::invalid_argument("unknown shape '" + object.shape +
                                "' (plane, disc, box, cylinder, sphere or mesh)");
}

void add_object(scene::Scene& scene, const ObjectSpec& object, const std::vector<MeshArrays>& arrays,
                std::vector<std::shared_ptr<const scene::TriangleMesh>>& meshes) {
    const Pose pose = pose_of(object);
    const Rgb albedo{object.albedo[0], object.albedo[1], object.albedo[2]};
    // The third number is a flag: any nonzero value sets it.
    const scene::Material material{object.material[0], object.material[1], object.material[2] != 0.0};
    if (object.shape != "mesh") {
        scene.set_material(scene.add(primitive(object, pose, albedo), object.name), material);
        return;
    }
    // Also guards the index into meshes, which make_scene() sizes like arrays. With two meshes, 0
    // and 1 pass.
    if (object.mesh < 0 || static_cast<std::size_t>(object.mesh) >= arrays.size())
        throw std::invalid_argument("its mesh " + std::to_string(object.mesh) + " is not among the " +
                                    std::to_string(arrays.size()) + " meshes");
    // A reference to the slot, so a mesh built here is kept for later objects that name the same
    // index. A mesh that no object names is never built.
    auto& mesh = meshes[static_cast<std::size_t>(object.mesh)];
    if (!mesh) {
        const MeshArrays& a = arrays[static_cast<std::size_t>(object.mesh)];
        mesh = std::make_shared<const scene::TriangleMesh>(a.vertices, a.triangles);
    }
    scene.set_material(scene.add_mesh(mesh, pose, object.scale, albedo, object.name), material);
}

}  // namespace

// Adds the objects in the order given and stops at the first problem, in which case no scene is
// returned.
std::shared_ptr<const scene::Scene> make_scene(const std::vector<MeshArrays>& arrays,
                                               const std::vector<ObjectSpec>& objects) {
    auto scene = std::make_shared<scene::Scene>();
    std::vector<std::shared_ptr<const scene::TriangleMesh>> meshes(arrays.size());
    std::set<std::string> names;
    for (const ObjectSpec& object : objects) {
        // Checked outside the try block, so this message does not get the object's name twice.
        if (!names.insert(object.name).second)
            throw std::invalid_argument("object '" + object.name + "': another object has that name");
        // Only std::invalid_argument is given the object's name; other exceptions pass through
        // unchanged.
        try {
            add_object(*scene, object, arrays, meshes);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("object '" + object.name + "': " + error.what());
        }
    }
    scene->build();
    return scene;
}

}  // namespace zoxsim::control
