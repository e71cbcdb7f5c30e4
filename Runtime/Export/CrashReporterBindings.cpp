#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Mono/MonoManager.h"

// The player keeps no crash reports.
namespace
{
    MonoArray* CrashReport_CUSTOM_GetReports()
    {
        MonoClass* klass = mono_class_from_name(GetMonoManager().GetEngineImage(), "OrlimEngine", "CrashReport");
        return scripting_array_new(klass, sizeof(void*), 0);
    }

    void CrashReport_CUSTOM_GetReportData(ICallString, double* secondsSinceEpoch, ICallString* data)
    {
        *secondsSinceEpoch = 0.0;
        data->Clear();
    }

    void CrashReport_CUSTOM_RemoveReport(ICallString) {}
}

#define ORLIM_CRASHREPORTER_ICALLS(ICALL)                                        \
    ICALL("OrlimEngine.CrashReport::GetReports", CrashReport_CUSTOM_GetReports)   \
    ICALL("OrlimEngine.CrashReport::GetReportData", CrashReport_CUSTOM_GetReportData) \
    ICALL("OrlimEngine.CrashReport::RemoveReport", CrashReport_CUSTOM_RemoveReport)

ORLIM_DEFINE_BINDINGS_GROUP(CrashReporter, ORLIM_CRASHREPORTER_ICALLS)
