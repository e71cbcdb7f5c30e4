/*
 * Holds the table of navigation areas, each with a name and a traversal cost, as a global manager
 * that is serialized with the project's settings objects. An area's index is its identity: costs
 * are read and set by index, and names are resolved to one. Cost changes are stored here first and
 * then passed on to the agents through the NavMeshManager, if there is one.
 */
#include "Runtime/AI/Internal/NavMeshAreas.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(NavMeshAreas, false)

NavMeshAreas::NavMeshAreas(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

NavMeshAreas::~NavMeshAreas() {}

void NavMeshAreas::Reset()
{
    GlobalGameManager::Reset();
    // Every cost returns to 1, then area 2 is raised to 2. Names beyond the first three are left
    // alone.
    for (NavMeshAreaData& area : m_Areas)
        area.cost = 1.0f;
    m_Areas[0].name = "Walkable";
    m_Areas[1].name = "Not Walkable";
    m_Areas[2].name = "Jump";
    m_Areas[2].cost = 2.0f;
}

template<class TransferFunction>
void NavMeshAreas::NavMeshAreaData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(cost, "cost");
}

template<class TransferFunction>
void NavMeshAreas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        // The fixed array travels as a vector, so stored data may hold more or fewer entries;
        // extra ones are ignored on reading.
        std::vector<NavMeshAreaData> areas(m_Areas, m_Areas + kAreaCount);
        transfer.Transfer(areas, "areas", kDontAnimate);
        bool read = TransferFunction::IsReading();
        // This kind of read can find the property absent, and the table must then stay as it is.
        if constexpr (TransferFunction::IsSafeBinaryRead())
            read = transfer.DidReadLastProperty();
        // A shorter stored table leaves the areas it does not hold as they were.
        if (read)
            for (size_t i = 0; i < areas.size() && i < size_t(kAreaCount); ++i)
                m_Areas[i] = areas[i];
        // The old name of area 0; after the write, so that a write pass still emits it.
        if (m_Areas[0].name == "Default")
            m_Areas[0].name = "Walkable";
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(NavMeshAreas)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(NavMeshAreas)

void NavMeshAreas::SetAreaCost(unsigned int index, float cost)
{
    // Being unsigned, a negative index converted by the caller becomes huge and is caught here
    // too.
    if (index >= unsigned(kAreaCount))
    {
        ErrorString("Index out of bounds");
        return;
    }
    m_Areas[index].cost = cost;
    // Agents already walking take the new cost too, so they and path queries agree.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UpdateAllNavMeshAgentCosts(int(index), cost);
}

float NavMeshAreas::GetAreaCost(unsigned int index) const
{
    if (index >= unsigned(kAreaCount))
    {
        ErrorString("Index out of bounds");
        return 0.0f;
    }
    return m_Areas[index].cost;
}

int NavMeshAreas::GetAreaFromName(const std::string& name) const
{
    // The first match wins, so an empty name finds the first unnamed area, if any.
    for (int i = 0; i < kAreaCount; ++i)
        if (m_Areas[i].name == name)
            return i;
    // Reached only when no area actually bears this name.
    if (name == "Default")
    {
        WarningString("The area name 'Default' is obsolete, please use 'Walkable' instead.");
        return 0;
    }
    return -1;
}

std::vector<std::string> NavMeshAreas::GetAreaNames() const
{
    std::vector<std::string> names;
    // Unnamed areas are skipped, so positions in the list aren't area indices: with names at 0, 1,
    // 2 and 5, area 5 is at position 3.
    for (const NavMeshAreaData& area : m_Areas)
        if (!area.name.empty())
            names.push_back(area.name);
    return names;
}

NavMeshAreas& GetNavMeshAreas()
{
    // Dereferences at once, so the slot must be filled; GetNavMeshAreasPtr is the form whose
    // result can be tested for null.
    return *static_cast<NavMeshAreas*>(GetManagerFromContext(kNavMeshAreasSlot));
}

NavMeshAreas* GetNavMeshAreasPtr()
{
    return static_cast<NavMeshAreas*>(GetManagerPtrFromContext(kNavMeshAreasSlot));
}

void RegisterClass_NavMeshAreas()
{
    RegisterInitializeClassCallback(NavMeshAreas::GetClassIDStatic(), &NavMeshAreas::RegisterClass, nullptr, nullptr, nullptr);
}
