#include "Runtime/Misc/WebStreams.h"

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
