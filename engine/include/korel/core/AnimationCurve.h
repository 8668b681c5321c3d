#pragma once
#include <memory>
#include <vector>

namespace korel {

enum class WeightedMode { None = 0, In = 1, Out = 2, Both = 3 };
enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct Keyframe {
    float time = 0, value = 0;
    float inTangent = 0, outTangent = 0;
    float inWeight = 1.0f / 3.0f, outWeight = 1.0f / 3.0f;
    WeightedMode weightedMode = WeightedMode::None;
    Keyframe() = default;
    Keyframe(float t, float v) : time(t), value(v) {}
    Keyframe(float t, float v, float inT, float outT) : time(t), value(v), inTangent(inT), outTangent(outT) {}
    Keyframe(float t, float v, float inT, float outT, float inW, float outW)
        : time(t), value(v), inTangent(inT), outTangent(outT), inWeight(inW), outWeight(outW),
          weightedMode(WeightedMode::Both) {}
    bool operator==(const Keyframe&) const = default;
};

// Keys sorted by time. Between two keys the value is the cubic Hermite segment of their values and tangents
// (a Bezier segment with the keys' weights when the segment's end is weighted); an infinite tangent holds the
// left key's value (a step). Outside the keys the curve is clamped (or loops, or ping-pongs, by wrap mode).
// An empty curve evaluates to 0, a one-key curve to that key's value.
class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    float Evaluate(float time) const;

    // A copy of the keys; SetKeys replaces them all (sorted by time).
    std::vector<Keyframe> keys() const { return m_keys; }
    void SetKeys(std::vector<Keyframe> keys);
    int length() const { return int(m_keys.size()); }
    const Keyframe& operator[](int i) const { return m_keys.at(size_t(i)); }
    // Inserts a key; -1 when a key already has that time.
    int AddKey(float time, float value);
    int AddKey(const Keyframe& key);
    int MoveKey(int index, const Keyframe& key);
    void RemoveKey(int index);
    void ClearKeys() { m_keys.clear(); }

    WrapMode preWrapMode = WrapMode::ClampForever;
    WrapMode postWrapMode = WrapMode::ClampForever;

    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);

private:
    std::vector<Keyframe> m_keys;
};

}  // namespace korel
