// Post-processing profile files ("NAME.profile" among the resources: effect settings and their parameters), loaded
// by name as a volume loads its profile.
#include "FuzzSupport.h"

#include "PostProcessProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& w = korel::fuzz::Setup();
    korel::fuzz::WriteFile(w.resources / "fuzz.profile", data, size);
    (void)PostProcessing::PostProcessProfile::Load("fuzz");
    korel::fuzz::Reset();
    return 0;
}
