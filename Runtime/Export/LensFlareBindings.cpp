// The lens flare's flare asset, resolved from its reference; the other occlusion, lens
// flare and projector calls are forwarded from Graphics.bindings.
#include "generated/common/modules/GraphicsBindings.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Scripting/Scripting.h"

MonoObject* LensFlare_Get_Custom_PropFlare(ReadOnlyScriptingObjectOfType<LensFlare> self)
{
    ORLIM_SELF_OR_RETURN(flare, self, nullptr)
    return Scripting::GetScriptingWrapperForInstanceID(flare->GetFlare().GetInstanceID());
}
