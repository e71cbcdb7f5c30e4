#pragma once

// What the game-object and component bindings share: tag names resolved for
// scripts, and the component searches by managed type and by name.

#include <cstdint>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace Orlim { class GameObject; class Component; }

namespace Bindings
{
    // The tag of a name; for a null or unknown name the managed exception is left
    // pending and false returned.
    bool ExtractTagThrowing(MonoString* name, uint32_t& tag);

    // The search flags of a component lookup.
    struct ComponentSearch
    {
        bool recursive = false;
        bool firstOnly = false;
        bool includeInactive = true;
        bool upward = false;
        // The result array is of the search type, else of Component.
        bool typedResultArray = false;
    };

    // The first component of the managed type on the game object, or null.
    MonoObject* FindComponentOfType(Orlim::GameObject& gameObject, MonoObject* type);
    // Every match: the first only (as a wrapper), or a new array, or the given list filled.
    MonoObject* FindComponentsOfType(Orlim::GameObject& gameObject, MonoObject* type, const ComponentSearch& search, MonoObject* resultList);
    // The component whose engine class or script class has the name.
    MonoObject* FindComponentByName(Orlim::GameObject& gameObject, const char* name);
    // Cached wrapper of an engine object first, else a new one.
    MonoObject* WrapperFor(Orlim::Component* component);
}
