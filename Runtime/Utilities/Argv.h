#pragma once

// The process's command line. An option is one argument "-name", matched without regard
// to ASCII case; its values are the arguments after it up to the next one that begins
// with '-'.

#include <string>
#include <vector>

void SetupArgv(int argc, const char* const* argv);
int GetArgc();
const char* const* GetArgv();

bool HasARGV(const char* name);
std::vector<std::string> GetValuesForARGV(const char* name);
std::string GetFirstValueForARGV(const char* name);
std::vector<std::string> GetAllArguments();

bool IsBatchmode();
void SetIsBatchmode(bool batchmode);
bool IsHumanControllingUs();
bool IsRunningUnitTests();

void SetRelaunchApplicationArguments(const std::vector<std::string>& arguments);
std::vector<std::string> GetRelaunchApplicationArguments();

void PrintARGV();
// Logs a non-empty error; in batch mode it then ends the process with status 1.
void CheckBatchModeErrorString(const std::string& error);

// The player carries no self tests.
bool IsExecutingUnitTests();
int RunUnitTests();
int RunUnitTests(const std::vector<std::string>& filters);
void RunUnitTestsIfRequiredAndExit();
void ExpectLogMessageTriggeredByTest(int logType, const char* message);
