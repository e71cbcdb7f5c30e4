#include "Runtime/Interfaces/IPhysics.h"

static Rigidbody* (*s_ComponentAsRigidbody)(Orlim::Component&);

Rigidbody* ComponentAsRigidbody(Orlim::Component& component)
{
    return s_ComponentAsRigidbody != nullptr ? s_ComponentAsRigidbody(component) : nullptr;
}

void SetComponentAsRigidbody(Rigidbody* (*cast)(Orlim::Component&))
{
    s_ComponentAsRigidbody = cast;
}
