#include <korel/scene/Json.h>
#include <korel/scene/JsonParse.h>

#include <cmath>
#include <memory>
#include <string>

namespace korel {

using nlohmann::json;

namespace {
void Expect(const json& j, size_t minSize, size_t maxSize, const char* what)
{
    if (!j.is_array() || j.size() < minSize || j.size() > maxSize)
        throw json::type_error::create(302, std::string("a ") + what + " must be an array of " +
                                                std::to_string(minSize) +
                                                (minSize == maxSize ? "" : " to " + std::to_string(maxSize)) +
                                                " numbers",
                                       &j);
    for (auto& e : j)
        if (!e.is_number()) throw json::type_error::create(302, std::string("a ") + what + " holds numbers only", &j);
}
}  // namespace

void to_json(json& j, const Vector2& v) { j = json::array({v.x, v.y}); }
void from_json(const json& j, Vector2& v)
{
    Expect(j, 2, 2, "2D vector");
    v = {JsonFloat(j[0]), JsonFloat(j[1])};
}
void to_json(json& j, const Vector3& v) { j = json::array({v.x, v.y, v.z}); }
void from_json(const json& j, Vector3& v)
{
    Expect(j, 3, 3, "3D vector");
    v = {JsonFloat(j[0]), JsonFloat(j[1]), JsonFloat(j[2])};
}
void to_json(json& j, const Vector4& v) { j = json::array({v.x, v.y, v.z, v.w}); }
void from_json(const json& j, Vector4& v)
{
    Expect(j, 4, 4, "4D vector");
    v = {JsonFloat(j[0]), JsonFloat(j[1]), JsonFloat(j[2]), JsonFloat(j[3])};
}
void to_json(json& j, const Color& c) { j = json::array({c.r, c.g, c.b, c.a}); }
void from_json(const json& j, Color& c)
{
    Expect(j, 3, 4, "colour");
    c = {JsonFloat(j[0]), JsonFloat(j[1]), JsonFloat(j[2]), j.size() > 3 ? JsonFloat(j[3]) : 1.0f};
}
void to_json(json& j, const Rect& r) { j = json::array({r.x, r.y, r.width, r.height}); }
void from_json(const json& j, Rect& r)
{
    Expect(j, 4, 4, "rectangle");
    r = {JsonFloat(j[0]), JsonFloat(j[1]), JsonFloat(j[2]), JsonFloat(j[3])};
}
void from_json(const json& j, Quaternion& q)
{
    Expect(j, 3, 4, "rotation");
    if (j.size() == 3)
        q = Quaternion::Euler({JsonFloat(j[0]), JsonFloat(j[1]), JsonFloat(j[2])});
    else
        q = Quaternion{JsonFloat(j[0]), JsonFloat(j[1]), JsonFloat(j[2]), JsonFloat(j[3])}.Normalized();
}

// Animation curves

namespace {
float Num(const nlohmann::json& j, const char* key, float def)
{
    if (!j.contains(key)) return def;
    const auto& v = j[key];
    if (v.is_string()) {
        // JSON has no infinities: "Infinity" and "-Infinity" name stepped tangents.
        const auto& s = v.get_ref<const std::string&>();
        if (s == "Infinity") return INFINITY;
        if (s == "-Infinity") return -INFINITY;
        throw nlohmann::json::type_error::create(302, std::string("curve member '") + key + "' is not a number", &v);
    }
    return v.get<float>();
}
WrapMode WrapFrom(const nlohmann::json& j)
{
    if (j.is_number()) return WrapMode(korel::JsonInteger<int>(j));
    std::string s = j.get<std::string>();
    if (s == "Loop") return WrapMode::Loop;
    if (s == "PingPong") return WrapMode::PingPong;
    if (s == "Once") return WrapMode::Once;
    return WrapMode::ClampForever;
}
}  // namespace

void from_json(const nlohmann::json& j, Keyframe& k)
{
    k = Keyframe();
    if (j.is_array()) {  // [time, value, inTangent?, outTangent?]
        if (j.size() > 0) k.time = j[0].get<float>();
        if (j.size() > 1) k.value = j[1].get<float>();
        if (j.size() > 2) k.inTangent = j[2].get<float>();
        if (j.size() > 3) k.outTangent = j[3].get<float>();
        return;
    }
    k.time = Num(j, "time", 0);
    k.value = Num(j, "value", 0);
    k.inTangent = Num(j, "inTangent", 0);
    k.outTangent = Num(j, "outTangent", 0);
    k.inWeight = Num(j, "inWeight", 1.0f / 3.0f);
    k.outWeight = Num(j, "outWeight", 1.0f / 3.0f);
    if (j.contains("weightedMode")) k.weightedMode = WeightedMode(korel::JsonInteger<int>(j["weightedMode"]));
}

void to_json(nlohmann::json& j, const Keyframe& k)
{
    j = {{"time", k.time}, {"value", k.value}, {"inTangent", k.inTangent}, {"outTangent", k.outTangent},
         {"inWeight", k.inWeight}, {"outWeight", k.outWeight}, {"weightedMode", int(k.weightedMode)}};
}

void from_json(const nlohmann::json& j, AnimationCurve& c)
{
    c = AnimationCurve();
    const nlohmann::json& keys = j.is_array() ? j : j.at("keys");
    c.SetKeys(keys.get<std::vector<Keyframe>>());
    if (j.is_object()) {
        if (j.contains("preWrapMode")) c.preWrapMode = WrapFrom(j["preWrapMode"]);
        if (j.contains("postWrapMode")) c.postWrapMode = WrapFrom(j["postWrapMode"]);
    }
}

void to_json(nlohmann::json& j, const AnimationCurve& c)
{
    j = {{"keys", c.keys()}, {"preWrapMode", int(c.preWrapMode)}, {"postWrapMode", int(c.postWrapMode)}};
}

std::shared_ptr<AnimationCurve> CurveFromJson(const nlohmann::json& j)
{
    if (j.is_null()) return nullptr;
    return std::make_shared<AnimationCurve>(j.get<AnimationCurve>());
}

}  // namespace korel
