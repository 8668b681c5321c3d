#pragma once
// The stored fields of the layer components in scene files.
#include "PostProcessLayer.h"

#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/scene/ComponentRegistry.h>

#include <stdexcept>

namespace PostProcessing {

// A layer mask: a number, or a list of layer names and numbers.
int LayerMaskFromJson(const nlohmann::json& j);

template <class T>
void DescribeLayerFields(korel::ComponentFields<T>& f)
{
    using korel::SceneReadContext;
    f.Custom("volumeLayer", [](T& l, const nlohmann::json& j, const SceneReadContext&) { l.volumeLayer = LayerMaskFromJson(j); })
        .Custom("volumeTrigger", [](T& l, const nlohmann::json& j, const SceneReadContext& ctx) {
            korel::GameObject* go = j.is_null() ? nullptr : ctx.FindObject(j.at("ref").get<int>());
            l.volumeTrigger = go ? go->transform() : nullptr;
        })
        .Custom("resources", [](T& l, const nlohmann::json& j, const SceneReadContext&) {
            std::string name = j.get<std::string>();
            auto res = korel::Resources::Load<PostProcessResources>(name);
            if (!res) korel::Log::Error(l.TypeName() + ": post-processing resources '" + name + "' not found");
            l.SetPostProcessResources(res);
        })
        .Custom("stopNaNPropagation", [](T& l, const nlohmann::json& j, const SceneReadContext&) { l.stopNaNPropagation = j.get<bool>(); })
        .Custom("finalBlitToCameraTarget",
                [](T& l, const nlohmann::json& j, const SceneReadContext&) { l.finalBlitToCameraTarget = j.get<bool>(); })
        .Custom("useCacheRT", [](T& l, const nlohmann::json& j, const SceneReadContext&) { l.useCacheRT = j.get<bool>(); });
}

}  // namespace PostProcessing
