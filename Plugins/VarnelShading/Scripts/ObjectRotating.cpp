#include "ObjectRotating.h"

#include <korel/core/Transform.h>
#include <korel/scene/ComponentRegistry.h>
#include <korel/time/Time.h>

namespace VarnelShading {

void ObjectRotating::Update()
{
    korel::Transform* t = transform();
    korel::Quaternion q = t->localRotation();
    korel::Quaternion r = korel::Quaternion::AngleAxis(Angle * korel::Time::deltaTime(), korel::Vector3::up());
    // Right-multiplied: the turn is about the object's own (possibly tilted) up axis.
    t->SetLocalRotation(q * r);
}

KOREL_REGISTER_COMPONENT(ObjectRotating, "ObjectRotating", [](auto& f) { f.Field("Angle", &ObjectRotating::Angle); });

}  // namespace VarnelShading
