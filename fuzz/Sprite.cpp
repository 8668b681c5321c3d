// Sprite settings files ("NAME.sprite.json": nine-slice borders and pixels per unit), read beside a good picture
// when a sprite loads by name.
#include "FuzzSupport.h"

#include <korel/assets/Image.h>
#include <korel/assets/Resources.h>
#include <korel/ui/Sprite.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto& w = []() -> const korel::fuzz::Workspace& {
        const auto& s = korel::fuzz::Setup();
        korel::PixelImage picture{4, 4, std::vector<uint8_t>(4 * 4 * 4, 0xff)};
        if (!korel::WritePng((s.resources / "fuzz.png").string(), picture)) std::abort();
        return s;
    }();
    korel::fuzz::WriteFile(w.resources / "fuzz.sprite.json", data, size);
    auto sprite = korel::Resources::Load<korel::Sprite>("fuzz");
    if (!sprite.alive()) std::abort();  // bad settings are ignored; the picture still loads
    korel::Vector4 b = sprite->border();
    if (!(b.x >= 0 && b.y >= 0 && b.z >= 0 && b.w >= 0 && sprite->pixelsPerUnit() > 0)) std::abort();
    korel::fuzz::Reset();
    return 0;
}
