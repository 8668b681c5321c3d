/*
 * Evaluates a curve through keyframes sorted by time, and edits those keys. Evaluate brings a time
 * outside the keys back into range by the wrap mode of that side, finds the two neighbouring keys
 * and blends them with a Hermite cubic, or with a Bezier when a weight applies to the segment. The
 * editing methods keep the keys sorted, which the binary searches depend on.
 */
#include <korel/core/AnimationCurve.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korel {

namespace {

bool WeightedOut(const Keyframe& k) { return k.weightedMode == WeightedMode::Out || k.weightedMode == WeightedMode::Both; }
bool WeightedIn(const Keyframe& k) { return k.weightedMode == WeightedMode::In || k.weightedMode == WeightedMode::Both; }

float Hermite(const Keyframe& a, const Keyframe& b, float t)
{
    // Tangents are slopes per unit of time, so dt scales them to the 0..1 parameter; dt must be
    // above zero. With flat tangents, keys (0, 0) and (2, 10) give s = 0.25 at t = 0.5 and a value
    // of 0.15625 * 10 = 1.5625.
    float dt = b.time - a.time;
    float s = (t - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

// Cubic Bezier whose inner control points sit at the keys' weights along the time axis.
float WeightedBezier(const Keyframe& a, const Keyframe& b, float t)
{
    float dt = b.time - a.time;
    // A side without a weight gets one third; with one third on both sides x(u) equals u and the
    // result matches Hermite. The clamp keeps x(u) monotonic, which the bisection needs.
    float wa = WeightedOut(a) ? std::clamp(a.outWeight, 0.0f, 1.0f) : 1.0f / 3.0f;
    float wb = WeightedIn(b) ? std::clamp(b.inWeight, 0.0f, 1.0f) : 1.0f / 3.0f;
    float x0 = 0, x1 = wa, x2 = 1 - wb, x3 = 1;
    float y0 = a.value, y1 = a.value + wa * dt * a.outTangent, y2 = b.value - wb * dt * b.inTangent, y3 = b.value;
    float x = (t - a.time) / dt;
    auto bez = [](float p0, float p1, float p2, float p3, float u) {
        float v = 1 - u;
        return v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
    };
    // x(u) is monotonic for weights in [0, 1]: bisection finds u.
    float lo = 0, hi = 1, u = x;
    for (int i = 0; i < 40; ++i) {
        u = (lo + hi) * 0.5f;
        if (bez(x0, x1, x2, x3, u) < x) lo = u;
        else hi = u;
    }
    return bez(y0, y1, y2, y3, u);
}

float WrapTime(float t, float start, float end, WrapMode mode)
{
    float len = end - start;
    if (len <= 0) return start;
    if (mode == WrapMode::Loop) {
        float r = std::fmod(t - start, len);
        if (r < 0) r += len;
        return start + r;
    }
    if (mode == WrapMode::PingPong) {
        float r = std::fmod(t - start, 2 * len);
        if (r < 0) r += 2 * len;
        return start + (r <= len ? r : 2 * len - r);
    }
    return std::clamp(t, start, end);
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { SetKeys(std::move(keys)); }

void AnimationCurve::SetKeys(std::vector<Keyframe> keys)
{
    // Stable, so keys with equal times keep the order they were given in.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    m_keys = std::move(keys);
}

float AnimationCurve::Evaluate(float time) const
{
    if (m_keys.empty()) return 0;
    if (m_keys.size() == 1) return m_keys[0].value;
    const Keyframe& first = m_keys.front();
    const Keyframe& last = m_keys.back();
    // Strict comparisons leave the end itself unwrapped: a Loop from 1 to 3 gives the last key's
    // value at time 3, but the first key's at time 5.
    if (time < first.time) time = WrapTime(time, first.time, last.time, preWrapMode);
    else if (time > last.time) time = WrapTime(time, first.time, last.time, postWrapMode);
    // No time (a NaN, or an infinite one wrapped) has no place between the keys: the search below would run off
    // their end.
    if (std::isnan(time)) return std::numeric_limits<float>::quiet_NaN();
    if (time <= first.time) return first.value;
    if (time >= last.time) return last.value;
    // Finds the first key later than time. The two returns above guarantee that it exists and has
    // a key before it.
    auto it = std::upper_bound(m_keys.begin(), m_keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    if (!(b.time > a.time)) return b.value;
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;  // stepped
    if (WeightedOut(a) || WeightedIn(b)) return WeightedBezier(a, b, time);
    return Hermite(a, b, time);
}

int AnimationCurve::AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }

int AnimationCurve::AddKey(const Keyframe& key)
{
    for (auto& k : m_keys)
        if (k.time == key.time) return -1;
    auto it = std::upper_bound(m_keys.begin(), m_keys.end(), key.time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    it = m_keys.insert(it, key);
    return int(it - m_keys.begin());
}

int AnimationCurve::MoveKey(int index, const Keyframe& key)
{
    if (index < 0 || index >= length()) return -1;
    // Taken out first, so the key cannot clash with its own old time. The index may change: with
    // times 0, 1, 2, moving key 0 to 1.5 returns 1.
    m_keys.erase(m_keys.begin() + index);
    int at = AddKey(key);
    return at;
}

void AnimationCurve::RemoveKey(int index)
{
    if (index >= 0 && index < length()) m_keys.erase(m_keys.begin() + index);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1)
{
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    float m = (v1 - v0) / (t1 - t0);
    // The same slope at both ends makes the Hermite cubic a straight line.
    return AnimationCurve({Keyframe(t0, v0, 0, m), Keyframe(t1, v1, m, 0)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1)
{
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    return AnimationCurve({Keyframe(t0, v0, 0, 0), Keyframe(t1, v1, 0, 0)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value)
{
    return AnimationCurve({Keyframe(t0, value, 0, 0), Keyframe(t1, value, 0, 0)});
}

}  // namespace korel
