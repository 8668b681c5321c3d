/*
 * Refers to the warm-up operations from a start-up call that passes an empty collection.
 */
#include "Launch/ShaderVariantCollectionAotPreserve.h"

void ShaderVariantCollectionAotPreserve::Keep() { (void)Touch({}); }

bool ShaderVariantCollectionAotPreserve::Touch(korel::Ref<korel::ShaderVariantCollection> collection)
{
    // Keep's empty reference stops here; the calls below need only be compiled in.
    if (!collection.alive()) return false;
    if (collection->isWarmedUp()) return true;
    return collection->WarmUpProgressively(1);
}

korel::RuntimeInitializeRegistrar ShaderVariantCollectionAotPreserve::s_registration(
    korel::RuntimeInitializeLoadType::SubsystemRegistration, &ShaderVariantCollectionAotPreserve::Keep);
