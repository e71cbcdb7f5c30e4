/*
 * Stores which old field names a reader may accept for a renamed field and looks them up by type
 * and current name. One global table serves registrations without a table argument and is tied to
 * runtime start and cleanup. Tables from CreateAllowNameConversions belong to the caller and copy
 * the old names they are given.
 */
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    AllowNameConversions* gGlobalAllowNameConversions = nullptr;

    void CreateGlobalAllowNameConversions(void*)
    {
        // The table may already exist through an earlier registration, and replacing it would lose
        // those names.
        if (gGlobalAllowNameConversions == nullptr)
            gGlobalAllowNameConversions = ORLIM_NEW(AllowNameConversions, kMemSerialization)(false);
    }

    void DestroyGlobalAllowNameConversions(void*)
    {
        ORLIM_DELETE(gGlobalAllowNameConversions, kMemSerialization);
    }

    RegisterRuntimeInitializeAndCleanup s_AllowNameConversionsCallbacks(CreateGlobalAllowNameConversions, DestroyGlobalAllowNameConversions);
}

AllowNameConversions::~AllowNameConversions()
{
    if (!m_OwnsStrings)
        return;
    // Frees the copied old names alone, since the keys are the caller's pointers in both modes.
    for (auto& entry : m_Table)
    {
        for (const char* name : entry.second)
            ORLIM_FREE(kMemSerialization, const_cast<char*>(name));
    }
}

void AllowNameConversions::Register(const char* typeString, const char* oldName, const char* currentName)
{
    // The key keeps both pointers, so these strings must outlive the table even when it owns its
    // old names.
    OldNames& names = m_Table[std::make_pair(typeString, currentName)];
    if (!m_OwnsStrings)
    {
        names.insert(oldName);
        return;
    }
    // Must come before the copy: the set would refuse a duplicate, and nothing would then free the
    // new block.
    if (names.find(oldName) != names.end())
        return;
    const size_t length = strlen(oldName) + 1;
    char* copy = static_cast<char*>(ORLIM_MALLOC(kMemSerialization, length));
    memcpy(copy, oldName, length);
    names.insert(copy);
}

const AllowNameConversions::OldNames* AllowNameConversions::Find(const char* typeString, const char* currentName) const
{
    auto it = m_Table.find(std::make_pair(typeString, currentName));
    // The result points into the table and is valid as long as the table lives.
    return it != m_Table.end() ? &it->second : nullptr;
}

AllowNameConversions* CreateAllowNameConversions()
{
    return ORLIM_NEW(AllowNameConversions, kMemSerialization)(true);
}

void DestroyAllowNameConversions(AllowNameConversions* table)
{
    ORLIM_DELETE(table, kMemSerialization);
}

void RegisterAllowNameConversion(AllowNameConversions* table, const char* typeString, const char* oldName, const char* currentName)
{
    if (table != nullptr)
        table->Register(typeString, oldName, currentName);
}

void RegisterAllowNameConversion(const char* typeString, const char* oldName, const char* currentName)
{
    // Registrations may run before the initialize callback, so the table is created on demand.
    CreateGlobalAllowNameConversions(nullptr);
    gGlobalAllowNameConversions->Register(typeString, oldName, currentName);
}

const AllowNameConversions::OldNames* GetAllowNameConversions(const AllowNameConversions* table, const char* typeString, const char* currentName)
{
    return table != nullptr ? table->Find(typeString, currentName) : nullptr;
}

AllowNameConversions* GetGlobalAllowNameConversions()
{
    // Null until the first registration or the initialize callback.
    return gGlobalAllowNameConversions;
}
