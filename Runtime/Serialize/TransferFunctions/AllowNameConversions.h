#pragma once

// Old field names a reader may accept for a field that was renamed, keyed by
// (type string, current field name). Type strings and current names are kept as
// the caller's pointers; old names are copied when the table owns its strings.

#include <cstring>
#include <map>
#include <set>
#include <utility>

struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

struct CStringPairLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        const int first = strcmp(a.first, b.first);
        if (first != 0)
            return first < 0;
        return strcmp(a.second, b.second) < 0;
    }
};

class AllowNameConversions
{
public:
    typedef std::set<const char*, CStringLess> OldNames;

    explicit AllowNameConversions(bool ownsStrings) : m_OwnsStrings(ownsStrings) {}
    ~AllowNameConversions();

    void Register(const char* typeString, const char* oldName, const char* currentName);
    const OldNames* Find(const char* typeString, const char* currentName) const;

private:
    AllowNameConversions(const AllowNameConversions&) = delete;
    AllowNameConversions& operator=(const AllowNameConversions&) = delete;

    std::map<std::pair<const char*, const char*>, OldNames, CStringPairLess> m_Table;
    bool m_OwnsStrings;
};

AllowNameConversions* CreateAllowNameConversions();
void DestroyAllowNameConversions(AllowNameConversions* table);
void RegisterAllowNameConversion(AllowNameConversions* table, const char* typeString, const char* oldName, const char* currentName);
// On the global table, which keeps the given pointers.
void RegisterAllowNameConversion(const char* typeString, const char* oldName, const char* currentName);
// Under every non-abstract class derived from the named one; defined with the class registry.
void RegisterAllowNameConversionInDerivedTypes(const char* className, const char* oldName, const char* currentName);
const AllowNameConversions::OldNames* GetAllowNameConversions(const AllowNameConversions* table, const char* typeString, const char* currentName);
AllowNameConversions* GetGlobalAllowNameConversions();
