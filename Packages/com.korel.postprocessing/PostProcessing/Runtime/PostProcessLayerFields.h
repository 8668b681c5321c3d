/*
 * Maps scene JSON onto a layer: each entry pairs a key with a reader that converts the value and
 * writes it to the component. The list is a template over the component type, so one set of
 * readers serves the base layer's subclasses too, and a component's registration passes in its own
 * field collector.
 */
#pragma once
// The stored fields of the layer components in scene files.
#include "PostProcessLayer.h"

#include <korel/assets/Resources.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/scene/ComponentRegistry.h>


namespace PostProcessing {

template <class T>
void DescribeLayerFields(korel::ComponentFields<T>& f)
{
    using korel::SceneReadContext;
    f.Custom("volumeLayer", [](T& l, const nlohmann::json& j, const SceneReadContext&) { l.volumeLayer = korel::JsonLayerMask(j); })
        .Custom("volumeTrigger", [](T& l, const nlohmann::json& j, const SceneReadContext& ctx) {
            // A JSON null and a reference that finds no object both end as a null trigger, which
            // is a valid state for the volume blend.
            korel::GameObject* go = j.is_null() ? nullptr : ctx.FindObject(korel::JsonInteger<int>(j.at("ref")));
            l.volumeTrigger = go ? go->transform() : nullptr;
        })
        .Custom("resources", [](T& l, const nlohmann::json& j, const SceneReadContext&) {
            std::string name = j.get<std::string>();
            auto res = korel::Resources::Load<PostProcessResources>(name);
            // A failed load is logged, yet the empty reference still goes to the setter.
            if (!res) korel::Log::Error(l.TypeName() + ": post-processing resources '" + name + "' not found");
            l.SetPostProcessResources(res);
        })
        .Custom("stopNaNPropagation", [](T& l, const nlohmann::json& j, const SceneReadContext&) { l.stopNaNPropagation = j.get<bool>(); })
        .Custom("finalBlitToCameraTarget",
                [](T& l, const nlohmann::json& j, const SceneReadContext&) { l.finalBlitToCameraTarget = j.get<bool>(); })
        .Custom("useCacheRT", [](T& l, const nlohmann::json& j, const SceneReadContext&) { l.useCacheRT = j.get<bool>(); });
}

}  // namespace PostProcessing
