// The native side of the movie texture calls of scripts that the call list does not forward.
#include "generated/common/modules/MovieTextureBindings.h"

#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Video/MovieTexture.h"

MonoObject* MovieTexture_Get_Custom_PropAudioClip(ReadOnlyScriptingObjectOfType<MovieTexture> self)
{
    ORLIM_SELF_OR_RETURN(texture, self, nullptr);
    return PPtrToScriptingWrapper(PPtr<Object>(texture->GetAudioClipPPtr().GetInstanceID()));
}
