/*
 * Draws its material full screen once its camera has rendered, adding that camera in Awake if the
 * object has none.
 */
#include "Display.h"

#include <korel/core/GameObject.h>
#include <korel/render/Camera.h>
#include <korel/render/Graphics.h>
#include <korel/scene/ComponentRegistry.h>

namespace VarnelShading {

void Display::Awake()
{
    // Needs a camera on its object.
    if (gameObject() && !GetComponent<korel::Camera>()) gameObject()->AddComponent<korel::Camera>();
}

void Display::OnPostRender()
{
    // RenderPipeline clears the material when postFX is off.
    if (!blitMaterial.alive()) return;
    korel::Graphics::DrawFullScreen(blitMaterial.get(), -1);
}

KOREL_REGISTER_COMPONENT(Display, "Display", nullptr);

}  // namespace VarnelShading
