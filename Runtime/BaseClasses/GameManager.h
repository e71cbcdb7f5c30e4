#pragma once

// The bases of the engine's managers: a game manager belongs to a scene (level) or
// to the whole game (global). Neither persists anything beyond the object base.

#include "Runtime/BaseClasses/Object.h"

class GameManager : public Object
{
    ORLIM_DECLARE_OBJECT_CLASS(GameManager, Object, 9)
public:
    GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    ~GameManager() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    // Leaves every context slot that points here, before the object goes away.
    void MainThreadCleanup() override;

    virtual void Update() {}
    virtual void NetworkOnApplicationQuit() {}
    virtual void NetworkUpdate() {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

class GlobalGameManager : public GameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager, 6)
public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    ~GlobalGameManager() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    // A global manager is known by its class.
    const char* GetName() const override { return GetClassName(); }

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

class LevelGameManager : public GameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(LevelGameManager, GameManager, 3)
public:
    LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    ~LevelGameManager() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    const char* GetName() const override { return GetClassName(); }
    virtual bool ShouldWriteForBuild() const { return true; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};
