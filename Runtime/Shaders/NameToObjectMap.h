#pragma once

// The name registry's two halves: shader references to the names their sources
// declare (the stored half) and names back to references (rebuilt after loading),
// and the old shader names that content may still ask for.

#include <map>
#include <string>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"

class Object;

class NameToObjectMap
{
public:
    typedef std::map<PPtr<Object>, std::string, std::less<PPtr<Object> >,
                     LabelledAllocator<std::pair<const PPtr<Object>, std::string>, kMemShaderId> > ObjectToName;
    typedef std::multimap<std::string, PPtr<Object>, std::less<std::string>,
                          LabelledAllocator<std::pair<const std::string, PPtr<Object> >, kMemShaderId> > NameToObject;

    // A reference holds one name: adding it again moves it to the new name.
    void Add(PPtr<Object> object, const std::string& name);

    // Of the objects registered under exactly this name that still resolve, the last
    // one not fully hidden (hide flags 61), else the first one; null when none.
    Object* Find(const std::string& name) const;

    // Refills names → references from the stored half, in ascending instance-ID order.
    void Rebuild();

    void Clear();
    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    const NameToObject& GetNameToObject() const { return m_NameToObject; }
    // Readers insert here (the first of two equal references wins) and call Rebuild.
    ObjectToName& GetObjectToNameForReading() { return m_ObjectToName; }

private:
    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
};

// Content written for older players asks for shaders by names that have since
// changed; this answers the current name of such an old name (exact bytes), or null.
const char* FindBackwardsCompatShaderName(const char* oldName);
