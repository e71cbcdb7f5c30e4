/*
 * Tests the input manager from key names and key transitions through axis values to its stored
 * form. Each test gets a fresh manager from the fixture, feeds it raw keys, joystick positions or
 * mouse movement, runs ProcessInput() to turn them into axis values, and reads those by name.
 * Frame() adds InputEndFrame(), which ends the one-frame key transitions and the mouse movement;
 * tests that look at state within a frame call ProcessInput() alone. The last tests write managers
 * to bytes and read them back, from an older layout and from damaged data as well.
 */
#include "Runtime/Input/InputManager.h"
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Input/Tests/ManagerStreams.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include <random>
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The class is set up before the first object of it is produced. The test owns that object
        // and destroys it in TearDown().
        InputManager::InitializeClass();
        m_Input = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    }
    void TearDown() override { DestroySingleObject(m_Input); }

    // One frame of the loop: the axes update, then the per-frame state clears.
    void Frame(float dt)
    {
        // The order matters: clearing first would wipe the frame's key transitions and mouse
        // movement before the axes had read them.
        m_Input->ProcessInput(dt);
        m_Input->InputEndFrame();
    }
    // A misspelt name gives key 0, so the intended key would stay up without an error.
    void SetKey(const char* name, bool down) { m_Input->SetKeyState(StringToKey(name), down); }

    InputManager* m_Input = nullptr;
};

TEST_F(InputManagerTest, KeyNamesAreExactAndCoverTheTable)
{
    struct Case { const char* name; int key; };
    // Names match exactly, case included: "Space" gives 0, the answer for an unknown name.
    // Joystick buttons come in blocks of 20, the first block for any joystick from 330, joystick 1
    // from 350, so joystick 11 button 19 is 350 + 10 * 20 + 19 = 569.
    const Case kCases[] = {
        {"space", 32}, {"Space", 0}, {"a", 97}, {"!", 33}, {"world 95", 255}, {"[0]", 256}, {"f15", 296},
        {"mouse 6", 329}, {"joystick button 0", 330}, {"joystick 11 button 19", 569}, {"joystick 1 button 0", 350},
        {"no such key", 0}, {"", 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(StringToKey(c.name), c.key) << c.name;
    // A code inside the key range may have no name; it gives an empty string, and the loop below
    // skips such codes.
    EXPECT_EQ(KeyToString(65), "");
    EXPECT_EQ(KeyToString(37), "");
    int named = 0;
    for (int key = 0; key < InputManager::kKeyCount; ++key)
    {
        const std::string name = KeyToString(key);
        if (name.empty())
            continue;
        ++named;
        // The round trip also proves the names distinct: if two keys shared one, StringToKey()
        // could return only one of them and the other would fail.
        EXPECT_EQ(StringToKey(name), key) << name;
    }
    // Pins the size of the name table; adding or removing a named key has to change this number
    // too.
    EXPECT_EQ(named, 478);
}

TEST_F(InputManagerTest, KeyTransitionsLastOneFrame)
{
    const int a = StringToKey("a");
    // Down and up inside one frame: the key still reads as held, pressed and released until the
    // frame ends, so a quick tap is not lost to code that polls once per frame.
    m_Input->SetKeyState(a, true);
    m_Input->SetKeyState(a, false);
    EXPECT_TRUE(m_Input->GetKey(a));
    EXPECT_TRUE(m_Input->GetKeyDown(a));
    EXPECT_TRUE(m_Input->GetKeyUp(a));
    EXPECT_TRUE(m_Input->GetAnyKeyThisFrame());
    Frame(0.016f);
    EXPECT_FALSE(m_Input->GetKey(a) || m_Input->GetKeyDown(a) || m_Input->GetKeyUp(a) || m_Input->GetAnyKey());

    // A repeated down records no new transition.
    m_Input->SetKeyState(a, true);
    Frame(0.016f);
    m_Input->SetKeyState(a, true);
    EXPECT_FALSE(m_Input->GetKeyDown(a));
    EXPECT_TRUE(m_Input->GetKey(a));
}

TEST_F(InputManagerTest, DefaultAxesAnswerButtonsByName)
{
    const char* kNames[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
                            "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump",
                            "Submit", "Submit", "Cancel"};
    // The order and the repeated names are part of the expectation: one name may stand for several
    // axes, and a lookup has to take account of each of them.
    ASSERT_EQ(m_Input->GetAxes().size(), 18u);
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(m_Input->GetAxes()[i].GetName(), kNames[i]) << i;

    // Three different devices press the same button. Each key is released again before the next,
    // so a pass cannot come from the one before it.
    for (const char* key : {"left ctrl", "mouse 0", "joystick button 0"})
    {
        SetKey(key, true);
        EXPECT_TRUE(m_Input->GetButton("Fire1")) << key;
        EXPECT_TRUE(m_Input->GetButtonDown("Fire1")) << key;
        Frame(0.016f);
        EXPECT_TRUE(m_Input->GetButton("Fire1")) << key;
        EXPECT_FALSE(m_Input->GetButtonDown("Fire1")) << key;
        SetKey(key, false);
        // The release shows at once, before the frame ends; the held state is checked only after
        // the frame has been processed.
        EXPECT_TRUE(m_Input->GetButtonUp("Fire1")) << key;
        Frame(0.016f);
        EXPECT_FALSE(m_Input->GetButton("Fire1")) << key;
    }
    // Axis names are case-sensitive, and reading an axis that does not exist gives 0 instead of
    // failing.
    EXPECT_FALSE(m_Input->HasAxisOrButton("fire1"));
    EXPECT_EQ(m_Input->GetAxis("No Axis"), 0.0f);
}

TEST_F(InputManagerTest, KeyAxisRampsWithSensitivityAndSnapsAcrossZero)
{
    // Twenty frames of 1/60 s to reach 1 mean a rate of 3 per second, or 0.05 a frame. The bound
    // of 100 keeps a broken ramp from looping forever.
    const float dt = 1.0f / 60.0f;
    SetKey("right", true);
    int frames = 0;
    while (m_Input->GetAxis("Horizontal") < 1.0f && frames < 100)
    {
        Frame(dt);
        ++frames;
    }
    EXPECT_EQ(frames, 20);
    // The raw value skips the ramp and is the key direction itself: -1, 0 or 1.
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 1.0f);
    // With no key held the value falls back at the same 0.05 a frame, so ten frames bring it from
    // 1 to 0.5.
    SetKey("right", false);
    for (int i = 0; i < 10; ++i)
        Frame(dt);
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 0.5f, 1e-4f);
    // Pressing the other way jumps to 0 first, then moves on.
    SetKey("left", true);
    // Without the snap this frame would give 0.45, one step down from 0.5.
    Frame(dt);
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
    Frame(dt);
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.05f, 1e-5f);
    // Both directions freeze the value.
    SetKey("right", true);
    Frame(dt);
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.05f, 1e-5f);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);
}

TEST_F(InputManagerTest, JoystickAxesCutTheDeadZoneAndCombineJoysticks)
{
    struct Case { float position; float expected; };
    // The dead zone of 0.19 is cut out and the rest stretched back to the full range: (0.595 -
    // 0.19) / (1 - 0.19) = 0.405 / 0.81 = 0.5. A position exactly on the edge, 0.19, still gives
    // 0, and the sign is kept.
    const Case kCases[] = { {0.1f, 0.0f}, {0.595f, 0.5f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {-0.595f, -0.5f}, {0.19f, 0.0f} };
    for (const Case& c : kCases)
    {
        m_Input->SetJoystickPosition(2, 0, c.position);
        Frame(0.016f);
        EXPECT_NEAR(m_Input->GetAxis("Horizontal"), c.expected, 1e-5f) << c.position;
    }
    // Centred again so that joystick 2 does not take part in the combined positions below.
    m_Input->SetJoystickPosition(2, 0, 0.0f);

    // The inverted default "Vertical" joystick axis.
    m_Input->SetJoystickPosition(1, 1, 0.595f);
    Frame(0.016f);
    EXPECT_NEAR(m_Input->GetAxis("Vertical"), -0.5f, 1e-5f);
    // Raw skips only smoothing: the dead zone and the inversion apply to it as well, so 0.595
    // gives -0.5 here too.
    EXPECT_NEAR(m_Input->GetAxisRaw("Vertical"), -0.5f, 1e-5f);

    m_Input->SetJoystickPosition(3, 0, -0.8f);
    m_Input->SetJoystickPosition(5, 0, 0.6f);
    m_Input->ProcessInput(0.016f);
    // Joystick 0 answers for the joysticks together: -0.8 is farther from centre than 0.6, and its
    // sign survives.
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 0), -0.8f);
    // A joystick or axis number past the end reads as 0.
    EXPECT_EQ(m_Input->GetJoystickPosition(12, 0), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 20), 0.0f);
}

// Joystick 0 is every axis's position farthest from centre over the joysticks; of two as
// far, the lower joystick's. Axes across the whole range, each frame from scratch.
TEST_F(InputManagerTest, EachAxisOfTheCombinedJoystickIsTheFarthestPositionOfAnyJoystick)
{
    struct Case
    {
        int axis;
        std::vector<std::pair<int, float>> positions;
        float combined;
    };
    // Rows 1 and 3 need the comparison by magnitude, since the signs differ. Rows 2 and 5 are
    // ties: joystick 2 wins over 3 with -0.4, and joystick 8 over 10 with -1, so the sign tells
    // which one was taken. The last row has no positions and must stay at 0.
    const Case kCases[] = {
        { 1, { { 1, 0.2f }, { 4, -0.7f }, { 9, 0.5f } }, -0.7f },
        { 6, { { 2, -0.4f }, { 3, 0.4f } }, -0.4f },
        { 7, { { 11, 0.9f } }, 0.9f },
        { 13, { { 6, 0.1f }, { 2, -0.05f } }, 0.1f },
        { 19, { { 8, -1.0f }, { 10, 1.0f }, { 1, 0.3f } }, -1.0f },
        { 18, {}, 0.0f },
    };
    for (const Case& c : kCases)
        for (const std::pair<int, float>& position : c.positions)
            m_Input->SetJoystickPosition(position.first, c.axis, position.second);
    m_Input->ProcessInput(0.016f);
    for (const Case& c : kCases)
        EXPECT_EQ(m_Input->GetJoystickPosition(0, c.axis), c.combined) << "axis " << c.axis;
    // The axes that the rows leave out, which together with them make up 0 to 19: a value written
    // to a wrong neighbour would show here.
    for (int axis : { 0, 2, 3, 4, 5, 8, 9, 10, 11, 12, 14, 15, 16, 17 })
        EXPECT_EQ(m_Input->GetJoystickPosition(0, axis), 0.0f) << "axis " << axis;

    // Released sticks leave nothing behind in the next frame.
    for (const Case& c : kCases)
        for (const std::pair<int, float>& position : c.positions)
            m_Input->SetJoystickPosition(position.first, c.axis, 0.0f);
    // Axis 19 combined to -1 before, so 0.25 can only come out if the combined value starts again
    // from nothing.
    m_Input->SetJoystickPosition(5, 19, 0.25f);
    m_Input->ProcessInput(0.016f);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 1), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 19), 0.25f);
}

// Axes change after names were looked up: added, added through a kept reference,
// renamed, cleared, many at once; each lookup answers from the axes as they are now.
TEST_F(InputManagerTest, AxesChangedAfterALookupAnswerByTheirNamesAsTheyAreNow)
{
    // Makes a named axis that reads one joystick axis; with a position of 1 or -1 its value is
    // exactly that, dead zone or not.
    auto joystickAxis = [](const char* name, int axis) {
        InputAxis made(name);
        made.MakeJoystick(axis);
        return made;
    };
    // Asking for the name before it exists matters: an answer of "not found" remembered from here
    // would make the lookups below fail.
    EXPECT_EQ(m_Input->GetAxis("Throttle"), 0.0f);
    EXPECT_FALSE(m_Input->HasAxisOrButton("Throttle"));

    m_Input->GetAxes().push_back(joystickAxis("Throttle", 4));
    m_Input->SetJoystickPosition(1, 4, 1.0f);
    Frame(0.016f);
    EXPECT_EQ(m_Input->GetAxis("Throttle"), 1.0f);

    // A second axis of the same name, added through a reference kept across a lookup.
    std::vector<InputAxis>& axes = m_Input->GetAxes();
    // This lookup comes between taking the reference and adding through it, so the manager gets no
    // call that would announce the next change.
    EXPECT_EQ(m_Input->GetAxisRaw("Throttle"), 1.0f);
    axes.push_back(joystickAxis("Throttle", 5));
    m_Input->SetJoystickPosition(1, 5, -1.0f);
    Frame(0.016f);
    EXPECT_EQ(m_Input->GetAxis("Throttle"), 1.0f) << "the first axis wins a tie";
    // 0.595 becomes 0.5 after the dead zone, so the second axis at -1 is now the larger in
    // magnitude.
    m_Input->SetJoystickPosition(1, 4, 0.595f);
    Frame(0.016f);
    EXPECT_EQ(m_Input->GetAxis("Throttle"), -1.0f) << "the largest magnitude wins";

    // The defaults fill places 0 to 17, so 18 and 19 are the two added axes. Renaming the first
    // splits the pair: "Brake" reads its 0.5 and "Throttle" is left with the -1 of the second.
    m_Input->GetAxes()[18].SetName("Brake");
    EXPECT_NEAR(m_Input->GetAxis("Brake"), 0.5f, 1e-5f);
    EXPECT_EQ(m_Input->GetAxis("Throttle"), -1.0f);
    m_Input->GetAxes()[19].SetName("Brake");
    EXPECT_EQ(m_Input->GetAxis("Brake"), -1.0f);
    EXPECT_FALSE(m_Input->HasAxisOrButton("Throttle"));

    m_Input->GetAxes().clear();
    EXPECT_FALSE(m_Input->HasAxisOrButton("Brake"));
    EXPECT_FALSE(m_Input->HasAxisOrButton("Fire1"));
    // Enough axes to make the vector grow several times, so a lookup that held on to old element
    // addresses or an old count would miss names.
    for (int i = 0; i < 200; ++i)
        m_Input->GetAxes().push_back(InputAxis("Axis " + std::to_string(i)));
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(m_Input->HasAxisOrButton("Axis " + std::to_string(i))) << i;
    EXPECT_FALSE(m_Input->HasAxisOrButton("Axis 200"));

    // Reset() brings the default axes back and drops the ones added here.
    m_Input->Reset();
    EXPECT_TRUE(m_Input->HasAxisOrButton("Fire1"));
    EXPECT_FALSE(m_Input->HasAxisOrButton("Axis 0"));
}

// Names alike in length and first bytes (up to sixteen of them, or apart only in a zero
// byte there), in a game's handful of axes and in a large set.
TEST_F(InputManagerTest, NamesAlikeInTheirFirstBytesAnswerEachForItsOwnAxes)
{
    struct AlikeNames
    {
        std::vector<std::string> names; // six axes; a seventh shares the first name
        std::vector<std::string> missing;
    };
    // Strings with a zero byte are built with an explicit length, since a plain literal would end
    // at that byte. "Throttl" and "Thrott" plus a zero byte both have seven characters and differ
    // only in the last; "Mouse ScrollWheel" and "Mouse ScrollWheeL" differ only in the
    // seventeenth, past the first sixteen.
    const AlikeNames kCases[] = {
        {{"Throttle Left", "Throttle Rigt", "Throttle", "Throttl", "Thrott", "Throttle Left2"},
            {"Throttle Lef", "Throttle Leftt", "Throttle Righ", "throttle", "", std::string("Thrott\0", 7)}},
        {{"Mouse ScrollWheel", "Mouse ScrollWheeL", "Mouse ScrollWhee", "Mouse ScrollWheel X", std::string("Mouse Scroll\0Whe", 16),
             std::string("Mouse\0", 6)},
            {"Mouse ScrollWheeX", std::string("Mouse ScrollWhee\0", 17), "Mouse Scroll", "Mouse"}},
    };
    // Each set runs twice, alone and behind 100 other axes, so a lookup that works differently for
    // small and large sets is tested both ways.
    for (const AlikeNames& alike : kCases)
        for (int filler : {0, 100})
        {
            std::vector<InputAxis>& axes = m_Input->GetAxes();
            axes.clear();
            for (int i = 0; i < filler; ++i)
                axes.push_back(InputAxis("Filler " + std::to_string(i)));
            for (size_t i = 0; i < 6; ++i)
            {
                // Name i reads joystick axis i, whose position is 0.1 * (i + 1), so the value
                // tells which axis answered: alike.names[3] must give 0.4. A dead zone of 0 lets
                // the positions through unscaled.
                InputAxis axis(alike.names[i]);
                axis.MakeJoystick(static_cast<int>(i));
                axis.dead = 0.0f;
                axes.push_back(axis);
            }
            InputAxis twin(alike.names[0]);
            // Shares the first name but reads joystick axis 7, at 0.8. That beats the 0.1 of the
            // first axis, so 0.8 comes out only if the lookup finds both.
            twin.MakeJoystick(7);
            twin.dead = 0.0f;
            axes.push_back(twin);
            for (int a = 0; a < 8; ++a)
                m_Input->SetJoystickPosition(1, a, 0.1f * float(a + 1));
            Frame(0.016f);
            // Starts at 1 because name 0 belongs to two axes and is checked separately below.
            for (size_t i = 1; i < 6; ++i)
                EXPECT_NEAR(m_Input->GetAxis(alike.names[i]), 0.1f * float(i + 1), 1e-5f) << alike.names[i] << " among " << filler;
            EXPECT_NEAR(m_Input->GetAxis(alike.names[0]), 0.8f, 1e-5f) << "both axes of the name, among " << filler;
            for (const std::string& missing : alike.missing)
                EXPECT_FALSE(m_Input->HasAxisOrButton(missing)) << missing << " among " << filler;
        }
}

TEST_F(InputManagerTest, MouseAxisScalesTheFrameMovement)
{
    m_Input->m_MouseDelta[0] = 10.0f;
    m_Input->ProcessInput(0.016f);
    // The default mouse axis scales by 0.1, so a movement of 10 gives 1; the raw value carries the
    // same factor.
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Mouse X"), 1.0f);
    m_Input->InputEndFrame();
    // Movement belongs to one frame: left in place, it would be applied again in the next.
    EXPECT_EQ(m_Input->m_MouseDelta[0], 0.0f);
}

TEST_F(InputManagerTest, ResetInputAxesClearsValuesKeysAndJoysticks)
{
    SetKey("right", true);
    m_Input->SetJoystickPosition(1, 3, 0.7f);
    m_Input->m_MousePos[0] = 12.0f;
    Frame(0.5f);
    // Makes sure there is a value to clear; otherwise the check after the reset would pass without
    // proving anything.
    ASSERT_GT(m_Input->GetAxis("Horizontal"), 0.0f);
    m_Input->ResetInputAxes();
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
    EXPECT_FALSE(m_Input->GetAnyKey());
    EXPECT_EQ(m_Input->GetJoystickPosition(1, 3), 0.0f);
    // The pointer position is the exception: the reset leaves it where it was.
    EXPECT_EQ(m_Input->m_MousePos[0], 12.0f);
}

TEST_F(InputManagerTest, AxesSurviveTheStreamWithKeysByName)
{
    InputAxis axis("Throttle");
    axis.descriptiveName = "Faster";
    // Positive, negative, alternative positive and alternative negative key, in that order; 0
    // leaves the third one empty.
    axis.MakeAnalogKey(StringToKey("joystick 2 button 3"), StringToKey("f1"), 0, StringToKey("mouse 4"));
    axis.joyNum = 2;
    axis.invert = true;
    Bytes bytes = WriteStream<false>(axis);
    InputAxis read;
    ASSERT_TRUE(ReadStream<false>(read, bytes));
    // The name is matched by text, length and hash, so this also shows that the hash is right
    // again after reading.
    EXPECT_TRUE(read.HasName("Throttle", 8, axis.GetNameHash()));
    EXPECT_EQ(read.descriptiveName, "Faster");
    EXPECT_EQ(read.positiveButton, axis.positiveButton);
    EXPECT_EQ(read.negativeButton, StringToKey("f1"));
    EXPECT_EQ(read.altNegativeButton, StringToKey("mouse 4"));
    EXPECT_EQ(read.joyNum, 2);
    EXPECT_TRUE(read.invert && read.snap);

    // A key name outside the table reads as key 0, never pressed.
    InputAxis unknown("Odd");
    unknown.MakeButton(StringToKey("a"), 0);
    Bytes stored = WriteStream<false>(unknown);
    // Looks for a stored string of length 1 holding "a": the length takes four bytes, low byte
    // first, with the character behind it. Turning 'a' into 'A' keeps the length valid, so the
    // stream still reads and only the key name is unknown.
    for (size_t i = 0; i + 5 <= stored.size(); ++i)
        if (stored[i] == 1 && stored[i + 4] == 'a')
            stored[i + 4] = 'A';
    InputAxis odd;
    ASSERT_TRUE(ReadStream<false>(odd, stored));
    EXPECT_EQ(odd.positiveButton, 0);
}

TEST_F(InputManagerTest, DescriptiveNamesMarkTheDirection)
{
    InputAxis axis("Horizontal");
    axis.MakeAnalogKey(StringToKey("right"), StringToKey("left"), 0, 0);
    // With no descriptive name the axis name stands in, and the sign tells the two directions
    // apart.
    EXPECT_EQ(axis.GetDescriptiveName(false), "Horizontal (+)");
    EXPECT_EQ(axis.GetDescriptiveName(true), "Horizontal (-)");
    axis.descriptiveName = "Right";
    EXPECT_EQ(axis.GetDescriptiveName(false), "Right (+)");
    // Once the negative direction has a name of its own, the signs are no longer needed and both
    // names stand bare.
    axis.descriptiveNegativeName = "Left";
    EXPECT_EQ(axis.GetDescriptiveName(false), "Right");
    EXPECT_EQ(axis.GetDescriptiveName(true), "Left");
    InputAxis button("Jump");
    button.MakeButton(StringToKey("space"), 0);
    // A button has no negative key, so there is no second direction to mark.
    EXPECT_EQ(button.GetDescriptiveName(false), "Jump");
}

TEST_F(InputManagerTest, QuitRequestIsSetAndCancelled)
{
    EXPECT_FALSE(m_Input->ShouldQuit());
    m_Input->QuitApplication();
    EXPECT_TRUE(m_Input->ShouldQuit());
    m_Input->CancelQuitApplication();
    EXPECT_FALSE(m_Input->ShouldQuit());
    // Carriage return becomes line feed and delete (127) becomes backspace (8); other characters,
    // such as 'x', pass through.
    EXPECT_EQ(InputManager::NormalizeInputCharacter(13), 10);
    EXPECT_EQ(InputManager::NormalizeInputCharacter(127), 8);
    EXPECT_EQ(InputManager::NormalizeInputCharacter('x'), 'x');
}

TEST_F(InputManagerTest, ConfigureButtonReportsTheLowestKeyDownSkippingAnyJoystick)
{
    // A value that no key has, to show that a call finding nothing leaves the output alone.
    int key = -1;
    EXPECT_FALSE(m_Input->ConfigureButton(key));
    EXPECT_EQ(key, -1);
    // 374 is button 4 of joystick 2 and 334 the same button of any joystick. The lower code, 334,
    // is passed over so that the result names the actual joystick.
    m_Input->SetKeyState(374, true);
    m_Input->SetKeyState(334, true);
    ASSERT_TRUE(m_Input->ConfigureButton(key));
    EXPECT_EQ(key, 374);
    // Key 329 lies below 374 and outside the skipped block, so it becomes the answer although it
    // went down last.
    m_Input->SetKeyState(StringToKey("mouse 6"), true);
    ASSERT_TRUE(m_Input->ConfigureButton(key));
    EXPECT_EQ(key, 329);
    // A held key that went down in an earlier frame is not a new choice.
    Frame(0.016f);
    EXPECT_FALSE(m_Input->ConfigureButton(key));
}

TEST_F(InputManagerTest, CompositionFollowsTheModeAndTheTextField)
{
    struct Case { int mode; bool textField; bool expected; };
    // Mode 0 follows the text field, mode 1 turns composition on without one, and 2 keeps it off
    // even with one. A value outside these, such as -1, also counts as off.
    const Case kCases[] = { {0, false, false}, {0, true, true}, {1, false, true}, {2, true, false}, {-1, true, false} };
    for (const Case& c : kCases)
    {
        m_Input->m_IMECompositionMode = c.mode;
        m_Input->SetTextFieldInput(c.textField);
        EXPECT_EQ(m_Input->GetEnableIMEComposition(), c.expected) << c.mode << " " << c.textField;
    }
    EXPECT_TRUE(m_Input->GetEatKeyPressOnTextFieldFocus());
    m_Input->m_EatKeyPressOnTextFieldFocus = false;
    EXPECT_FALSE(m_Input->GetEatKeyPressOnTextFieldFocus());
}

namespace
{
    // The manager's stored layout at a version: 1 is before the GUI axes were added.
    template<int kVersion>
    struct StoredInputManager
    {
        std::vector<InputAxis> m_Axes;
        // The same type name as the real manager, so the bytes and the type tree written from this
        // stand as data of that class.
        static const char* GetTypeString() { return "InputManager"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version goes into the stream and the tree; on reading it decides whether the
            // three axes are added.
            transfer.SetVersion(kVersion);
            transfer.Transfer(m_Axes, "m_Axes", kDontAnimate);
        }
    };
    typedef StoredInputManager<1> VersionOneInputManager;
}

TEST_F(InputManagerTest, AVersionOneManagerGainsTheThreeGUIAxes)
{
    VersionOneInputManager old;
    old.m_Axes.push_back(InputAxis("Throttle"));
    old.m_Axes.push_back(InputAxis("Brake"));
    old.m_Axes[0].MakeAnalogKey(StringToKey("w"), StringToKey("s"), 0, 0);
    TypeTree tree(kMemTypeTree);
    GenerateTree(old, tree);
    const Bytes data = WriteStream<false>(old);
    // The tree describes the old layout, which is what lets the current manager read it.
    ReadManager(*m_Input, tree, data);
    const char* kNames[] = {"Throttle", "Brake", "Submit", "Submit", "Cancel"};
    // Two stored axes plus three added ones. They go behind the stored axes, and the eighteen
    // defaults the manager started with are replaced.
    ASSERT_EQ(m_Input->GetAxes().size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(m_Input->GetAxes()[i].GetName(), kNames[i]) << i;
    EXPECT_EQ(m_Input->GetAxes()[0].negativeButton, StringToKey("s"));

    // The current version reads back as stored, without more axes.
    const Bytes current = WriteManager(*m_Input);
    // A second manager starts with the default axes, so a count of 5 shows that reading replaced
    // them and ran no second upgrade.
    InputManager* copy = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    ASSERT_TRUE(ReadManager(*copy, current));
    EXPECT_EQ(copy->GetAxes().size(), 5u);
    DestroySingleObject(copy);
}

// Stored axes are outside data: damaged bytes must leave a usable manager whose
// keys are all inside the table.
TEST_F(InputManagerTest, DamagedStoredAxesReadIntoValidKeys)
{
    const Bytes good = WriteManager(*m_Input);
    // The layout at version 2 serves only to make a type tree, so that the damaged bytes can also
    // be read by way of a tree.
    StoredInputManager<2> layout;
    layout.m_Axes = m_Input->GetAxes();
    TypeTree tree(kMemTypeTree);
    GenerateTree(layout, tree);
    // A fixed seed makes each run damage the same bits, so a failing round can be repeated by its
    // number.
    std::mt19937 random(1234);
    // Damaged bytes are outside input: the reader says what it refuses.
    AllowLogged refused(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!");
    for (int round = 0; round < 400; ++round)
    {
        Bytes damaged = good;
        // One to eight flips of a single bit each; two that hit the same bit cancel out.
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        // Every third round also cuts the data short, possibly down to nothing, to cover reads
        // past the end.
        if (round % 3 == 0)
            damaged.resize(random() % damaged.size());
        InputManager* read = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
        // Even rounds read directly and odd ones through the tree. The result is not checked,
        // since damaged data may be refused or accepted; what counts is the state of the manager
        // afterwards.
        if (round % 2 == 0)
            ReadManager(*read, damaged);
        else
            ReadManager(*read, tree, damaged);
        for (const InputAxis& axis : read->GetAxes())
        {
            // A key serves as an index into the key state, so one outside 0 to kKeyCount - 1 would
            // reach past the table in ProcessInput().
            for (int key : {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
                EXPECT_TRUE(key >= 0 && key < InputManager::kKeyCount) << round;
        }
        // Runs one frame on whatever was read: the damaged axes have to be processed and looked up
        // without a crash, so the value itself is not compared.
        read->SetJoystickPosition(1, 0, 0.7f);
        read->SetKeyState(StringToKey("right"), true);
        read->ProcessInput(0.016f);
        read->GetAxis("Horizontal");
        DestroySingleObject(read);
    }
}
}
