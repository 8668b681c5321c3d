#include <korel/scene/Json.h>
#include <korel/scene/JsonParse.h>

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

}  // namespace korel
