/* A game's native plug-in for the player tests: each call that reaches it is appended as
   one line to the file the environment names, with the plug-in's own name first. Render
   events say whether they came on the process's main thread. */

#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RECORDING_PLUGIN_NAME
#define RECORDING_PLUGIN_NAME "plugin"
#endif

static void Record(const char* line)
{
    const char* path = getenv("ORLIM_RECORDING_PLUGIN_FILE");
    FILE* file = path != 0 ? fopen(path, "a") : 0;
    if (file == 0)
        return;
    fprintf(file, "%s %s\n", RECORDING_PLUGIN_NAME, line);
    fclose(file);
}

static const char* ThreadName(void)
{
    return syscall(SYS_gettid) == getpid() ? "main" : "other";
}

void OrlimSetGraphicsDevice(void* device, int deviceType, int eventType)
{
    char line[64];
    snprintf(line, sizeof line, "device %d %d %s", deviceType, eventType, device != 0 ? "pointer" : "null");
    Record(line);
}

void OrlimRenderEvent(int eventID)
{
    char line[64];
    snprintf(line, sizeof line, "render %d %s", eventID, ThreadName());
    Record(line);
}

/* What a script calls through its native import. */
int RecordingPluginAnswer(int value)
{
    char line[64];
    snprintf(line, sizeof line, "answer %d", value);
    Record(line);
    return value * 3;
}
