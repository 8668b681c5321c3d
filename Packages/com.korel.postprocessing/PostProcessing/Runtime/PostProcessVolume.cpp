/*
 * Ties a volume component to the manager and to scene files. The volume is registered with the
 * manager while enabled, DistanceTo measures how far a point lies from its box, and the
 * registration at the end maps scene fields to members.
 */
#include "PostProcessVolume.h"

#include "PostProcessManager.h"

#include <korel/core/GameObject.h>
#include <korel/core/Transform.h>
#include <korel/log/Log.h>
#include <korel/scene/ComponentRegistry.h>

#include <algorithm>
#include <cmath>

namespace PostProcessing {

using namespace korel;

void PostProcessVolume::OnEnable() { PostProcessManager::instance().Register(this); }

void PostProcessVolume::OnDisable() { PostProcessManager::instance().Unregister(this); }

// Clamps the point to the box in local space, then measures in world space so the object's scale
// counts. With scale 3, centre 0 and size 2, a point at world x = 5 is local 1.67, clamps to 1,
// returns to world 3 and gives a distance of 2.
float PostProcessVolume::DistanceTo(const Vector3& point) const
{
    Matrix4x4 toWorld = transform()->localToWorldMatrix();
    Vector3 local = toWorld.Inverse().MultiplyPoint(point);
    // The absolute value keeps each lower bound at or below its upper one, which std::clamp
    // requires, even for a negative size.
    Vector3 half{std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};
    Vector3 closest{std::clamp(local.x, center.x - half.x, center.x + half.x),
                    std::clamp(local.y, center.y - half.y, center.y + half.y),
                    std::clamp(local.z, center.z - half.z, center.z + half.z)};
    Vector3 d = toWorld.MultiplyPoint(closest) - point;
    return std::sqrt(Vector3::Dot(d, d));
}

KOREL_REGISTER_COMPONENT(PostProcessVolume, "PostProcessVolume", [](auto& f) {
    f.Custom("profile", [](PostProcessVolume& v, const nlohmann::json& j, const SceneReadContext&) {
         if (j.is_null()) {
             v.sharedProfile = {};
             return;
         }
         // A value that is neither null nor a string makes get throw.
         std::string name = j.get<std::string>();
         v.sharedProfile = PostProcessProfile::Load(name);
         if (!v.sharedProfile) Log::Error("PostProcessVolume: profile '" + name + "' not found among the resources");
     })
        .Field("isGlobal", &PostProcessVolume::isGlobal)
        .Field("center", &PostProcessVolume::center)
        .Field("size", &PostProcessVolume::size)
        .Field("blendDistance", &PostProcessVolume::blendDistance)
        .Field("weight", &PostProcessVolume::weight)
        .Field("priority", &PostProcessVolume::priority);
});

}  // namespace PostProcessing
