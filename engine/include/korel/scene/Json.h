#pragma once
#include <korel/core/AnimationCurve.h>
#include <korel/core/Math.h>

#include <nlohmann/json.hpp>

// JSON forms of the math types: arrays of numbers. Quaternions are stored as Euler angles in degrees
// ([x, y, z]) or as [x, y, z, w].
namespace korel {
void to_json(nlohmann::json& j, const Vector2& v);
void from_json(const nlohmann::json& j, Vector2& v);
void to_json(nlohmann::json& j, const Vector3& v);
void from_json(const nlohmann::json& j, Vector3& v);
void to_json(nlohmann::json& j, const Vector4& v);
void from_json(const nlohmann::json& j, Vector4& v);
void to_json(nlohmann::json& j, const Color& v);
void from_json(const nlohmann::json& j, Color& v);  // [r, g, b] or [r, g, b, a]
void to_json(nlohmann::json& j, const Rect& v);
void from_json(const nlohmann::json& j, Rect& v);
void from_json(const nlohmann::json& j, Quaternion& q);

// Scene-file forms: a curve is {"keys": [{"time", "value", "inTangent", "outTangent", "inWeight", "outWeight",
// "weightedMode"}...], "preWrapMode", "postWrapMode"} or just the array of keys; missing members keep defaults.
void from_json(const nlohmann::json& j, Keyframe& k);
void to_json(nlohmann::json& j, const Keyframe& k);
void from_json(const nlohmann::json& j, AnimationCurve& c);
void to_json(nlohmann::json& j, const AnimationCurve& c);
// A curve field held by shared pointer: none for JSON null.
std::shared_ptr<AnimationCurve> CurveFromJson(const nlohmann::json& j);
}  // namespace korel
