/* A native plug-in without any of the entry points the engine looks for. */

int TestPluginAnswer(void) { return 42; }
