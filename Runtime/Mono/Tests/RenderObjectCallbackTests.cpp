/*
 * Checks that the render manager calls OnRenderObject on enabled scripts in the order they were
 * enabled, as read from the journal the scripts write.
 */
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Mono/Tests/ScriptComponentTest.h"

typedef ScriptComponentTest ScriptRenderObject;

TEST_F(ScriptRenderObject, RunningScriptsWithOnRenderObjectAreToldOnceEachInTheOrderTheyStartedRunning)
{
    VezeVezozazuv& second = AddScript(NewGameObject(), "RenderObjectSecond");
    AddScript(NewGameObject(), "RenderObjectFirst");
    AddScript(NewGameObject(), "UpdateOnly");
    // Drops whatever adding the scripts wrote, so the next read holds render callbacks alone.
    TakeJournal();
    RenderManager& manager = GetRenderManager();
    manager.InvokeOnRenderObjectCallbacks();
    EXPECT_EQ(TakeJournal(), "Second,First");
    manager.InvokeOnRenderObjectCallbacks();
    EXPECT_EQ(TakeJournal(), "Second,First") << "the walk keeps the order";

    // Disabling removes the script from the walk; enabling appends it at the end instead of
    // restoring its old place.
    second.SetEnabled(false);
    manager.InvokeOnRenderObjectCallbacks();
    EXPECT_EQ(TakeJournal(), "First");
    second.SetEnabled(true);
    manager.InvokeOnRenderObjectCallbacks();
    EXPECT_EQ(TakeJournal(), "First,Second") << "enabled again, it comes last";
}
