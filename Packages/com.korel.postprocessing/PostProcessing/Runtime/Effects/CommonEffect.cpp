/*
 * Runs a static list of callbacks as one effect after the uber pass. The list is shared by all
 * renderer instances and outlives them, so whoever adds a callback must remove it with an equal
 * key. What is left at shutdown is reported and dropped.
 */
#include "CommonEffect.h"

#include "../PostProcessManager.h"

#include <korel/Engine.h>

#include <algorithm>

using PostProcessing::PostProcessManager;
using PostProcessing::PostProcessRenderContext;

// The two manager flags can only switch the effect on: with either set, a disabled setting no
// longer matters.
bool CommonEffect::IsEnabledAndSupported(PostProcessRenderContext& context) const
{
    return PostProcessEffectSettings::IsEnabledAndSupported(context) || PostProcessManager::IsActionEditorMode ||
           PostProcessManager::IsInBattle;
}

CommonEffectRenderer::RenderCallback::RenderCallback(void (*fn)(PostProcessRenderContext&))
    : m_key(reinterpret_cast<const void*>(fn)), m_fn(fn)
{
}

CommonEffectRenderer::RenderCallback::RenderCallback(const void* key, std::function<void(PostProcessRenderContext&)> fn)
    : m_key(key), m_fn(std::move(fn))
{
}

std::vector<CommonEffectRenderer::RenderCallback> CommonEffectRenderer::items;

void CommonEffectRenderer::Add(const RenderCallback& cb)
{
    // With a key already in the list the new callback is dropped, and the older function stays in
    // use.
    if (std::find(items.begin(), items.end(), cb) == items.end()) items.push_back(cb);
}

void CommonEffectRenderer::Remove(const RenderCallback& cb)
{
    auto it = std::find(items.begin(), items.end(), cb);
    if (it != items.end()) items.erase(it);
}

void CommonEffectRenderer::Init() { PostProcessEffectRendererT<CommonEffect>::Init(); }

void CommonEffectRenderer::Render(PostProcessRenderContext& context)
{
    if (items.empty()) return;
    // The count is taken before the loop, so callbacks added by a callback wait for the next
    // Render.
    const size_t count = items.size();
    // A callback may remove callbacks: the index is checked against the list as it is now, and the callback is
    // copied so that its removal does not destroy it while it runs.
    for (size_t i = 0; i < count && i < items.size(); ++i) {
        RenderCallback cb = items[i];
        cb(context);
    }
}

void CommonEffectRenderer::ResetStatics() { items.clear(); }

// An empty text means nothing was left over.
std::string CommonEffectRenderer::TakeLeftovers()
{
    if (items.empty()) return {};
    std::string text = std::to_string(items.size()) + " common-effect callback(s)";
    items.clear();
    return text;
}

namespace {
const bool s_leftoverCheck = (korel::Engine::AddLeftoverCheck(&CommonEffectRenderer::TakeLeftovers), true);
}

KOREL_PRESERVE static PostProcessing::PostProcessDeclaration<CommonEffect, CommonEffectRenderer> s_commonEffect(
    "CommonEffect", PostProcessing::PostProcessEvent::AfterStack, "Custom/CommonEffect", true);
