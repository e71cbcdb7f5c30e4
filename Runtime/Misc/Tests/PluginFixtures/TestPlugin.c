/* A native plug-in with all three entry points; it counts what reaches it, and
   the tests read the counts through one more export. */

#include "TestPluginRecord.h"

static struct TestPluginRecord s_Record;

struct TestPluginRecord* TestPluginGetRecord(void) { return &s_Record; }

void OrlimSetGraphicsDevice(void* device, int deviceType, int eventType)
{
    (void)device;
    ++s_Record.deviceEvents;
    s_Record.lastDeviceType = deviceType;
    s_Record.lastEventType = eventType;
}

void OrlimRenderEvent(int eventID)
{
    ++s_Record.renderEvents;
    s_Record.lastRenderEvent = eventID;
}

int OrlimGetAudioEffectDefinitions(void*** definitions)
{
    ++s_Record.audioQueries;
    *definitions = 0;
    return 2;
}
