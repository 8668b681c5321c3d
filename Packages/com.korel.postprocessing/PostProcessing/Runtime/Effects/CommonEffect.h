#pragma once
// An effect whose drawing is supplied at run time: every registered callback draws with the frame's context.
#include "../PostProcessEffectSettings.h"
#include "../PostProcessRenderContext.h"

#include <korel/core/RuntimeInitialize.h>

#include <functional>
#include <string>
#include <vector>

class CommonEffect final : public PostProcessing::PostProcessEffectSettings {
public:
    // Also runs while the game is in battle or in the action editor, whatever its settings say.
    bool IsEnabledAndSupported(PostProcessing::PostProcessRenderContext& context) const override;
};

class CommonEffectRenderer : public PostProcessing::PostProcessEffectRendererT<CommonEffect> {
public:
    // Callbacks are told apart by `key`: the same key registered twice is held once. A callback made from a
    // plain function needs no key (the function's address is its key).
    class RenderCallback {
    public:
        RenderCallback(void (*fn)(PostProcessing::PostProcessRenderContext&));
        RenderCallback(const void* key, std::function<void(PostProcessing::PostProcessRenderContext&)> fn);
        void operator()(PostProcessing::PostProcessRenderContext& context) const { m_fn(context); }
        bool operator==(const RenderCallback& other) const { return m_key == other.m_key; }

    private:
        const void* m_key;
        std::function<void(PostProcessing::PostProcessRenderContext&)> m_fn;
    };

    static void Add(const RenderCallback& cb);
    static void Remove(const RenderCallback& cb);
    void Init() override;
    void Render(PostProcessing::PostProcessRenderContext& context) override;

    // No callbacks.
    static void ResetStatics();
    // The engine's check at shutdown: describes the callbacks still registered, and removes them.
    static std::string TakeLeftovers();

private:
    static std::vector<RenderCallback> items;
};
