#pragma once
// Effect parameters: a value with an override state, blended between volumes by Interp.
#include <korel/core/Math.h>
#include <korel/core/Object.h>

#include <nlohmann/json.hpp>

#include <string>

namespace korel {
class Texture;
}

namespace PostProcessing {

class ParameterOverride {
public:
    virtual ~ParameterOverride() = default;
    // On: the profile's value takes part in blending; off: the parameter keeps what lower volumes gave it.
    bool overrideState = false;

    // value := Interp(value, other's value, t), for parameters of the same type.
    virtual void InterpFrom(const ParameterOverride& to, float t) = 0;
    virtual void CopyFrom(const ParameterOverride& other) = 0;
    // Reads a profile's value; false with `error` set when the JSON does not fit the type.
    virtual bool ReadJson(const nlohmann::json& j, std::string& error) = 0;
};

template <class T>
class ParameterOverrideT : public ParameterOverride {
public:
    T value{};
    ParameterOverrideT() = default;
    explicit ParameterOverrideT(T v, bool overrideOn = false) : value(v) { overrideState = overrideOn; }

    // The blend of a volume's value into this one; the default steps to `to` once the volume has any weight.
    virtual void Interp(T from, T to, float t) { value = t > 0.0f ? to : from; }
    void Override(T v)
    {
        overrideState = true;
        value = v;
    }
    void InterpFrom(const ParameterOverride& to, float t) override
    {
        Interp(value, static_cast<const ParameterOverrideT<T>&>(to).value, t);
    }
    void CopyFrom(const ParameterOverride& other) override
    {
        auto& o = static_cast<const ParameterOverrideT<T>&>(other);
        value = o.value;
        overrideState = o.overrideState;
    }
};

class FloatParameter : public ParameterOverrideT<float> {
public:
    using ParameterOverrideT<float>::ParameterOverrideT;
    void Interp(float from, float to, float t) override { value = from + (to - from) * t; }
    bool ReadJson(const nlohmann::json& j, std::string& error) override;
};

class IntParameter : public ParameterOverrideT<int> {
public:
    using ParameterOverrideT<int>::ParameterOverrideT;
    void Interp(int from, int to, float t) override;
    bool ReadJson(const nlohmann::json& j, std::string& error) override;
};

class BoolParameter : public ParameterOverrideT<bool> {
public:
    using ParameterOverrideT<bool>::ParameterOverrideT;
    bool ReadJson(const nlohmann::json& j, std::string& error) override;
};

class ColorParameter : public ParameterOverrideT<korel::Color> {
public:
    using ParameterOverrideT<korel::Color>::ParameterOverrideT;
    void Interp(korel::Color from, korel::Color to, float t) override;
    bool ReadJson(const nlohmann::json& j, std::string& error) override;
};

class Vector4Parameter : public ParameterOverrideT<korel::Vector4> {
public:
    using ParameterOverrideT<korel::Vector4>::ParameterOverrideT;
    void Interp(korel::Vector4 from, korel::Vector4 to, float t) override;
    // Two to four numbers; missing ones are 0.
    bool ReadJson(const nlohmann::json& j, std::string& error) override;
};

// A texture resource by name in profiles.
class TextureParameter : public ParameterOverrideT<korel::Ref<korel::Texture>> {
public:
    using ParameterOverrideT<korel::Ref<korel::Texture>>::ParameterOverrideT;
    bool ReadJson(const nlohmann::json& j, std::string& error) override;
};

}  // namespace PostProcessing
