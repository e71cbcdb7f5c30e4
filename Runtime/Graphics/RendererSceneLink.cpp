#include "Runtime/Graphics/RendererSceneLink.h"

namespace
{
    IRendererSceneLink s_NoRendererScene;
    // Constant-initialised: the camera level registers from a static constructor.
    IRendererSceneLink* s_RendererSceneLink = nullptr;
}

IRendererSceneLink& GetRendererSceneLink()
{
    return s_RendererSceneLink != nullptr ? *s_RendererSceneLink : s_NoRendererScene;
}

void SetRendererSceneLink(IRendererSceneLink* link)
{
    s_RendererSceneLink = link;
}
