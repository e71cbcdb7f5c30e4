#include "Runtime/Misc/Plugins.h"

#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"

namespace
{
    std::vector<PluginRenderEventFunc, LabelledAllocator<PluginRenderEventFunc, kMemDefaultId> >& RenderEvents()
    {
        static std::vector<PluginRenderEventFunc, LabelledAllocator<PluginRenderEventFunc, kMemDefaultId> > events;
        return events;
    }
}

void RegisterPluginRenderEvent(PluginRenderEventFunc function)
{
    if (function != nullptr && std::find(RenderEvents().begin(), RenderEvents().end(), function) == RenderEvents().end())
        RenderEvents().push_back(function);
}

void UnregisterPluginRenderEvent(PluginRenderEventFunc function)
{
    auto& events = RenderEvents();
    events.erase(std::remove(events.begin(), events.end(), function), events.end());
}

void PluginsRenderMarker(int marker)
{
    for (PluginRenderEventFunc function : RenderEvents())
        function(marker);
}
