/*
 * Checks the class registry behind Object: the record of each class, lookups by ID and name, the
 * base chain, producing objects and the per-class callbacks. The expected records are generated
 * from ORLIM_CLASS_TABLE, so table and registry are compared row by row. Registry and instance
 * table are shared by all the tests here, so a test that changes a record or callback puts it
 * back, and objects that are produced are destroyed again.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/Tests/TestComponents.h"

namespace
{
    struct TableRow { int classID; const char* name; int base; bool isAbstract; bool isSealed; };
// Turns each table row into a TableRow, making the class name a string with # and dropping the
// last two columns.
#define ORLIM_TEST_ROW(classID, name, base, isAbstract, isSealed, registeredBy, code) { classID, #name, base, isAbstract, isSealed },
    const TableRow kRows[] = { ORLIM_CLASS_TABLE(ORLIM_TEST_ROW) };
#undef ORLIM_TEST_ROW
}

TEST(ClassRegistry, EveryClassIsRegisteredWithItsRecord)
{
    int registered = 0;
    // The comparison adds 1 for a registered ID and 0 for a gap, so the sum counts the records.
    for (int id = 0; id < Object::ms_MaxClassID; ++id)
        registered += Object::ClassIDToRTTI(id) != nullptr;
    EXPECT_EQ(registered, 177 + kTestClassCount);

    // Built classes register themselves; their records must still say what the table says.
    for (const TableRow& row : kRows)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(row.classID);
        // Stops the test on a missing record, since the next lines dereference it.
        ASSERT_NE(rtti, nullptr) << row.name;
        EXPECT_STREQ(rtti->className, row.name);
        ASSERT_NE(rtti->base, nullptr) << row.name;
        EXPECT_EQ(rtti->base->classID, row.base) << row.name;
        EXPECT_EQ(rtti->isAbstract, row.isAbstract) << row.name;
        EXPECT_EQ(rtti->isSealed, row.isSealed) << row.name;
        // Network views are marked deprecated by their own class initialisation.
        if (row.classID != 148)
        {
            EXPECT_FALSE(rtti->isDeprecated) << row.name;
        }
        // Abstract rows are not exempt, so having a factory does not by itself make a class
        // producible.
        EXPECT_NE(rtti->factory, nullptr) << row.name;
        // Looking the name up again must lead back to the same ID, which also fails if two classes
        // share a name.
        EXPECT_EQ(Object::StringToClassID(row.name), row.classID);
    }
    // The root is checked separately because it has no base, which each table row must have.
    const Object::RTTI* root = Object::ClassIDToRTTI(0);
    EXPECT_STREQ(root->className, "Object");
    EXPECT_EQ(root->base, nullptr);
    EXPECT_TRUE(root->isAbstract);
}

TEST(ClassRegistry, NameLookups)
{
    EXPECT_STREQ(Object::ClassIDToString(114), "VezeVezozazuv");
    EXPECT_EQ(Object::StringToClassID(std::string("GameObject")), 1);
    // An unregistered ID inside the range and one far beyond it both give an empty string, not
    // null.
    EXPECT_STREQ(Object::ClassIDToString(7), "");
    EXPECT_STREQ(Object::ClassIDToString(5000), "");
    struct Case { const char* name; int exact; int caseInsensitive; };
    // "Transfor" and "Transforms" make sure that the whole name is compared, not just a common
    // prefix. "Object" has ID 0, so a failed lookup must be -1.
    const Case kCases[] = {
        {"Transform", 4, 4}, {"transform", -1, 4}, {"RECTTRANSFORM", -1, 224}, {"Object", 0, 0},
        {"Transfor", -1, -1}, {"Transforms", -1, -1}, {"", -1, -1}, {"NoSuchClass", -1, -1},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(Object::StringToClassID(c.name), c.exact) << c.name;
        EXPECT_EQ(Object::StringToClassIDCaseInsensitive(c.name), c.caseInsensitive) << c.name;
    }
}

TEST(ClassRegistry, SuperClassesAndFlags)
{
    struct Case { int classID; int super; bool sealed; };
    // A super class of 0 is ambiguous: it is the answer for direct children of Object, for Object
    // itself and for unregistered or negative IDs.
    const Case kCases[] = { {0, 0, false}, {114, 8, true}, {224, 4, true}, {4, 2, false}, {7, 0, false}, {-4, 0, false} };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(Object::GetSuperClassID(c.classID), c.super) << c.classID;
        EXPECT_EQ(Object::IsClassIDSealed(c.classID), c.sealed) << c.classID;
    }
    EXPECT_FALSE(Object::IsClassIDDeprecated(4));
    Object::MarkDeprecated(4);
    Object::MarkDeprecated(7); // unregistered: ignored
    EXPECT_TRUE(Object::IsClassIDDeprecated(4));
    EXPECT_FALSE(Object::IsClassIDDeprecated(7));
    // Resets the shared record; otherwise the check that table classes are not deprecated would
    // depend on the order of the tests.
    Object::ClassIDToRTTI(4)->isDeprecated = false;
}

TEST(ClassRegistry, ClassTestsFollowTheBaseChain)
{
    struct Case { int derived; int base; bool derives; };
    // A registered class counts as deriving from itself, and the relation spans several steps: 224
    // reaches 4, then 2, and finally 18 and 0. It does not hold in reverse or between siblings.
    const Case kCases[] = {
        {224, 224, true}, {224, 4, true}, {224, 2, true}, {224, 18, true}, {224, 0, true}, {4, 224, false},
        {20, 8, true}, {20, 2, true}, {20, 25, false}, {0, 0, true}, {0, 18, false}, {114, 130, false},
        {7, 0, false}, {7, 7, false}, // unregistered IDs derive from nothing
        {232, 230, true}, {232, 229, true}, {83, 271, true}, {83, 130, true},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Object::ClassDerivesFrom(c.derived, c.base), c.derives) << c.derived << " from " << c.base;
}

TEST(ClassRegistry, FindAllDerivedClassesInAscendingOrder)
{
    std::vector<int> concrete;
    // With true as the last argument abstract classes are left out, so 25 itself is missing here
    // and appears only in the second call.
    Object::FindAllDerivedClasses(25, concrete, true);
    EXPECT_EQ(concrete, (std::vector<int>{23, 26, 96, 120, 137, 199, 212, 227}));

    std::vector<int> all;
    Object::FindAllDerivedClasses(25, all, false);
    ASSERT_FALSE(all.empty());
    // The requested class comes first even where that breaks the ascending order: 25 stands ahead
    // of 23.
    std::vector<int> expected = {25};
    expected.insert(expected.end(), concrete.begin(), concrete.end());
    EXPECT_EQ(all, expected) << "the class itself leads";

    std::vector<int> every;
    Object::FindAllDerivedClasses(0, every, false);
    // Everything registered derives from Object, and Object itself is included, so the count
    // equals that of the first test.
    EXPECT_EQ(every.size(), size_t(177 + kTestClassCount));
    std::vector<int> none;
    Object::FindAllDerivedClasses(7, none, false);
    EXPECT_TRUE(none.empty());
}

TEST(ClassRegistry, ProduceMakesRegisteredConcreteClassesOnly)
{
    // An ID of 0 asks for a fresh one. The object made here marks the position of the ID counter
    // before the refused calls.
    Object* before = Object::Produce(18, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    {
        LogCapture log;
        EXPECT_EQ(Object::Produce(130, 0, kMemBaseObject, kObjectCreateRegisterLocked), nullptr) << "abstract";
        EXPECT_EQ(Object::Produce(0, 0, kMemBaseObject, kObjectCreateRegisterLocked), nullptr) << "Object has no factory";
        EXPECT_EQ(Object::Produce(7, 0, kMemBaseObject, kObjectCreateRegisterLocked), nullptr) << "unregistered";
        EXPECT_EQ(Object::Produce(-1, 0, kMemBaseObject, kObjectCreateRegisterLocked), nullptr);
        EXPECT_EQ(Object::Produce(100000, 0, kMemBaseObject, kObjectCreateRegisterLocked), nullptr);
        // Refusals are silent; the caller learns of them only from the null result.
        EXPECT_TRUE(log.Text().empty()) << log.Text();
    }
    Object* after = Object::Produce(18, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    // Fresh IDs descend in steps of two: if the first object got -10, the next gets -12, provided
    // the five refused calls used up none.
    EXPECT_EQ(after->GetInstanceID(), before->GetInstanceID() - 2) << "failed produces allocate no ID";
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(after->GetInstanceID())), after);
    EXPECT_EQ(after->GetClassID(), 18);
    EXPECT_STREQ(after->GetClassName(), "EditorExtension");
    DestroySingleObject(before);
    DestroySingleObject(after);
}

TEST(ClassRegistry, ProduceRegistersAGivenIDByCreationMode)
{
    Object* locked = Object::Produce(18, 1001, kMemBaseObject, kObjectCreateRegisterLocked);
    Object* deferred = Object::Produce(18, 1003, kMemBaseObject, kObjectCreateDeferRegistration);
    // The unlocked mode is used with the creation lock already held by the caller, whereas the
    // locked mode above is called without it.
    LockObjectCreation();
    Object* unlocked = Object::Produce(18, 1005, kMemBaseObject, kObjectCreateRegisterUnlocked);
    Object* fresh = Object::Produce(18, 0, kMemBaseObject, kObjectCreateRegisterUnlocked);
    UnlockObjectCreation();

    EXPECT_EQ(Object::IDToPointer(1001), locked);
    EXPECT_EQ(Object::IDToPointer(1003), nullptr) << "the loading thread registers it later";
    EXPECT_EQ(deferred->GetInstanceID(), 1003);
    EXPECT_EQ(deferred->GetClassID(), 18);
    EXPECT_EQ(Object::IDToPointer(1005), unlocked);
    // Fresh IDs are negative, so they stay apart from the positive IDs given explicitly here.
    EXPECT_LT(fresh->GetInstanceID(), 0);
    EXPECT_EQ(Object::IDToPointer(fresh->GetInstanceID()), fresh);

    // Completes the deferred creation; from here on the object can be found by its ID.
    Object::RegisterInstanceID(deferred);
    EXPECT_EQ(Object::IDToPointer(1003), deferred);
    for (Object* object : {locked, deferred, unlocked, fresh})
        DestroySingleObject(object);
}

TEST(ClassRegistry, NoObjectIsEverEnteredUnderTheNullID)
{
    // The loading thread's products wait for their registration, fresh IDs included.
    Object* deferred = Object::Produce(18, 0, kMemBaseObject, kObjectCreateDeferRegistration);
    ASSERT_NE(deferred, nullptr);
    // The ID is assigned at creation even though the object cannot yet be looked up by it.
    EXPECT_LT(deferred->GetInstanceID(), 0);
    EXPECT_EQ(Object::IDToPointer(deferred->GetInstanceID()), nullptr);
    Object::RegisterInstanceID(deferred);
    EXPECT_EQ(Object::IDToPointer(deferred->GetInstanceID()), deferred);

    Object* unnamed = Object::Produce(18, 1007, kMemBaseObject, kObjectCreateDeferRegistration);
    // Clearing the ID before registration creates the case that RegisterInstanceID must refuse.
    unnamed->SetInstanceID(0);
    {
        LogCapture log;
        ExpectLogged provoked1(LogType_Assert, "An object is registered without an instance ID", 1);
        Object::RegisterInstanceID(unnamed);
        EXPECT_TRUE(log.Contains("An object is registered without an instance ID")) << log.Text();
    }
    EXPECT_EQ(Object::IDToPointer(0), nullptr);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(0)), nullptr);
    // The unnamed object never entered the instance table, so it is deleted through this step
    // directly instead of DestroySingleObject.
    delete_object_internal_step2(unnamed);
    DestroySingleObject(deferred);
    EXPECT_EQ(Object::IDToPointer(0), nullptr);
}

TEST(ClassRegistry, FirstRecordOfAnIDWins)
{
    // ID 18 already belongs to EditorExtension, so the whole second record is dropped: its name is
    // not entered for lookup and its abstract flag does not take effect.
    Object::RegisterClass(18, 0, "Impostor", 8, nullptr, true, true);
    EXPECT_STREQ(Object::ClassIDToString(18), "EditorExtension");
    EXPECT_EQ(Object::StringToClassID("Impostor"), -1);
    EXPECT_FALSE(Object::ClassIDToRTTI(18)->isAbstract);
}

namespace
{
    // Does nothing; only its address matters, as a value distinguishable from the callback
    // registered before.
    void TestInitialize() {}
}

// Callbacks behave the other way round from class records: a second registration is reported but
// still takes effect.
TEST(ClassRegistry, SecondCallbackRegistrationLogsAndReplaces)
{
    // Two messages are expected, one for the replacement and one for putting the original
    // callbacks back.
    ExpectLogged provoked1(LogType_Error, "ClassID: 4 is already registered. ClassID's have to be unique", 2);
    // Copied by value, because the entry behind the returned pointer is about to be overwritten.
    const RegisterClassCallbackStruct original = *GetRegisterClassCallbacks(4);
    {
        LogCapture log;
        RegisterInitializeClassCallback(4, original.registerClass, &TestInitialize, nullptr, nullptr);
        EXPECT_EQ(log.Count("ClassID: 4 is already registered. ClassID's have to be unique"), 1) << log.Text();
    }
    EXPECT_EQ(GetRegisterClassCallbacks(4)->initializeClass, &TestInitialize);
    {
        LogCapture log;
        RegisterInitializeClassCallback(4, original.registerClass, original.initializeClass, original.postInitializeClass, original.cleanupClass);
    }
    EXPECT_EQ(GetRegisterClassCallbacks(4)->initializeClass, original.initializeClass);
}

TEST(ClassRegistry, BitsRequired)
{
    struct Case { uint32_t value; int bits; };
    // The result is the position of the highest set bit counted from 1: 255 fits in 8 bits, 256
    // needs 9, and 302 lies below 512 and so also needs 9. Zero needs none, and the largest value
    // checks that the full 32 bits are handled.
    const Case kCases[] = { {0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {302, 9}, {0xFFFFFFFFu, 32} };
    for (const Case& c : kCases)
        EXPECT_EQ(bitsRequired(c.value), c.bits) << c.value;
}
