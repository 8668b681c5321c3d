/*
 * Blends parameter values between volumes and reads them from profile JSON. Every reader checks
 * the kind of the JSON value first and assigns only after the whole input has been accepted, so a
 * failed read sets the error text and leaves the old value in place. Override states are not
 * touched here.
 */
#include "ParameterOverride.h"

#include <korel/assets/Resources.h>
#include <korel/render/Texture.h>
#include <korel/scene/JsonParse.h>

#include <cmath>
#include <stdexcept>

namespace PostProcessing {

using namespace korel;

bool FloatParameter::ReadJson(const nlohmann::json& j, std::string& error)
{
    if (!j.is_number()) {
        error = "expected a number";
        return false;
    }
    try {
        value = JsonFloat(j);
    } catch (const nlohmann::json::exception&) {
        error = "expected a number within the range of a float";
        return false;
    }
    return true;
}

// Rounds to the nearest integer, halves away from zero: from 1 to 4 at 0.5 gives 2.5, stored as 3.
void IntParameter::Interp(int from, int to, float t) { value = int(std::lround(float(from) + float(to - from) * t)); }

bool IntParameter::ReadJson(const nlohmann::json& j, std::string& error)
{
    // A number written with a fraction, such as 2.0, is refused even when it is whole.
    if (!j.is_number_integer()) {
        error = "expected a whole number";
        return false;
    }
    try {
        value = JsonInteger<int>(j);
    } catch (const nlohmann::json::exception&) {
        error = "expected a whole number within the range of a 32-bit integer";
        return false;
    }
    return true;
}

bool BoolParameter::ReadJson(const nlohmann::json& j, std::string& error)
{
    if (!j.is_boolean()) {
        error = "expected true or false";
        return false;
    }
    value = j.get<bool>();
    return true;
}

void ColorParameter::Interp(Color from, Color to, float t)
{
    value = {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
             from.a + (to.a - from.a) * t};
}

namespace {
// Fills only as many elements of the output as the array has; the caller sets the defaults for the
// rest beforehand. On failure the output may be partly written, so callers pass a local array.
bool Numbers(const nlohmann::json& j, size_t minCount, float out[4], std::string& error)
{
    if (!j.is_array() || j.size() < minCount || j.size() > 4) {
        error = "expected " + std::to_string(minCount) + " to 4 numbers";
        return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
        try {
            // Thrown only to share the handler below with the range errors of JsonFloat.
            if (!j[i].is_number()) throw std::invalid_argument("not a number");
            out[i] = JsonFloat(j[i]);
        } catch (const std::exception&) {
            error = "expected " + std::to_string(minCount) + " to 4 numbers within the range of a float";
            return false;
        }
    }
    return true;
}
}  // namespace

bool ColorParameter::ReadJson(const nlohmann::json& j, std::string& error)
{
    // Alpha may be left out and is then 1: [1, 0.5, 0] is read as (1, 0.5, 0, 1).
    float v[4] = {0, 0, 0, 1};
    if (!Numbers(j, 3, v, error)) return false;
    value = {v[0], v[1], v[2], v[3]};
    return true;
}

void Vector4Parameter::Interp(Vector4 from, Vector4 to, float t)
{
    value = {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t,
             from.w + (to.w - from.w) * t};
}

bool Vector4Parameter::ReadJson(const nlohmann::json& j, std::string& error)
{
    float v[4] = {0, 0, 0, 0};
    if (!Numbers(j, 2, v, error)) return false;
    value = {v[0], v[1], v[2], v[3]};
    return true;
}

bool TextureParameter::ReadJson(const nlohmann::json& j, std::string& error)
{
    // Null clears the texture on purpose, while an unknown name is an error and keeps the old one.
    if (j.is_null()) {
        value = {};
        return true;
    }
    if (!j.is_string()) {
        error = "expected a texture resource name";
        return false;
    }
    auto tex = Resources::Load<Texture2D>(j.get<std::string>());
    if (!tex) {
        error = "texture '" + j.get<std::string>() + "' not found among the resources";
        return false;
    }
    value = tex;
    return true;
}

}  // namespace PostProcessing
