#pragma once
// Every render service.
#include <korel/render/Camera.h>
#include <korel/render/CommandBuffer.h>
#include <korel/render/Graphics.h>
#include <korel/render/Material.h>
#include <korel/render/Mesh.h>
#include <korel/render/Overlay.h>
#include <korel/render/Quality.h>
#include <korel/render/RenderTexture.h>
#include <korel/render/RenderTypes.h>
#include <korel/render/Shader.h>
#include <korel/render/Texture.h>
