#pragma once

// The update lists of live behaviours, keyed by execution order. Behaviours added
// while a list runs wait in a pending list until the next pass; behaviours removed
// before their turn are not called. The list nodes belong to the behaviours.

#include <map>
#include <utility>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Utilities/LinkedList.h"

class Behaviour;

class BaseBehaviourManager
{
public:
    typedef List<Behaviour> BehaviourList;
    typedef ListNode<Behaviour> BehaviourListNode;

    BaseBehaviourManager() {}
    virtual ~BaseBehaviourManager();
    virtual void Update() = 0;

    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    void RemoveBehaviour(BehaviourListNode& node);
    void IntegrateLists();

protected:
    template<void (Behaviour::*kMember)()> void CommonUpdate();

private:
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // Run list first, pending list second. A map keeps its iterators across inserts,
    // so a key added during a pass does not disturb the walk.
    typedef std::pair<BehaviourList*, BehaviourList*> Lists;
    typedef std::map<int, Lists, std::less<int>, LabelledAllocator<std::pair<const int, Lists>, kMemBaseObjectId> > ListsByOrder;
    ListsByOrder m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Runs Update like the update list; the player loop runs it after the renderers.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

extern BehaviourManager* s_instanceBehaviourManager;
extern FixedBehaviourManager* s_instanceFixedBehaviourManager;
extern LateBehaviourManager* s_instanceLateBehaviourManager;
extern UpdateManager* s_instanceUpdateManager;

inline BehaviourManager& GetBehaviourManager() { return *s_instanceBehaviourManager; }
inline FixedBehaviourManager& GetFixedBehaviourManager() { return *s_instanceFixedBehaviourManager; }
inline LateBehaviourManager& GetLateBehaviourManager() { return *s_instanceLateBehaviourManager; }
inline UpdateManager& GetUpdateManager() { return *s_instanceUpdateManager; }

void CreateInstanceBehaviourManager();
void CreateInstanceFixedBehaviourManager();
void CreateInstanceLateBehaviourManager();
void CreateInstanceUpdateManager();
void ReleaseInstanceBehaviourManager();
void ReleaseInstanceFixedBehaviourManager();
void ReleaseInstanceLateBehaviourManager();
void ReleaseInstanceUpdateManager();
