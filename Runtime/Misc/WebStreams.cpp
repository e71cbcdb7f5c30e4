/*
 * Keeps one pointer to the registered web streams, falls back to a static base-class object when
 * it is null, and splits giving up a bundle's streams into taking and releasing.
 */
#include "Runtime/Misc/WebStreams.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/CachingManager.h"

namespace
{
    IWebStreams s_NoWebStreams;
    IWebStreams* s_WebStreams = nullptr;
}

IWebStreams& GetWebStreams()
{
    return s_WebStreams != nullptr ? *s_WebStreams : s_NoWebStreams;
}

void SetWebStreams(IWebStreams* streams)
{
    s_WebStreams = streams;
}

// Both pointers are cleared in the bundle, so only the returned pair still leads to the release.
IWebStreams::Detached IWebStreams::TakeStreams(AssetBundle& bundle)
{
    Detached detached;
    detached.stream = bundle.m_WebStream;
    detached.cached = bundle.m_CachedWebStream;
    bundle.m_WebStream = nullptr;
    bundle.m_CachedWebStream = nullptr;
    return detached;
}

void IWebStreams::ReleaseDetached(const Detached& detached)
{
    if (detached.stream != nullptr)
        Release(*detached.stream);
    ReleaseCachedWebStream(detached.cached);
}
