/* A native plug-in with all three entry points; it counts what reaches it, and
   the tests read the counts through one more export. */

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include "TestPluginRecord.h"

static struct TestPluginRecord s_Record;

/* Each run of the initialiser appends the process's ID to the file the environment names. */
__attribute__((constructor)) static void NoteInitialiserRun(void)
{
    const char* path = getenv("ORLIM_TEST_PLUGIN_INIT_LOG");
    FILE* file = path != 0 ? fopen(path, "a") : 0;
    if (file == 0)
        return;
    fprintf(file, "%d\n", (int)getpid());
    fclose(file);
}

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
