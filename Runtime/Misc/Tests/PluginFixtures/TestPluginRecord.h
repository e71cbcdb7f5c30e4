/* What the test plug-in counts, shared by the plug-in and the tests that read it. */
#pragma once

struct TestPluginRecord
{
    int deviceEvents;
    int lastDeviceType;
    int lastEventType;
    int renderEvents;
    int lastRenderEvent;
    int audioQueries;
};
