/*
 * Builds the two-way key-name table, turns raw key and joystick state into axis values, and
 * answers queries by axis name. The table has to exist before a manager is constructed, because
 * the default axes translate key names into codes and a missing table yields 0. Key changes are
 * stored as held state plus per-frame press and release bits; ProcessInput then merges the
 * joysticks and updates the axes, and InputEndFrame drops the per-frame bits. Name queries share a
 * lazily rebuilt index that chains axes of equal name in their stored order.
 */
#include "Runtime/Input/InputManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <xmmintrin.h>
#include <map>
#include <string_view>

ORLIM_IMPLEMENT_OBJECT_CLASS(InputManager, false)

namespace
{
    typedef std::map<int, std::string> KeyToNameMap;
    typedef std::map<std::string, int> NameToKeyMap;
    // Both are null until InitializeClass runs and again after CleanupClass; the lookups check for
    // that.
    KeyToNameMap* s_KeyToName = nullptr;
    NameToKeyMap* s_NameToKey = nullptr;

    // Fills the code-to-name map range by range, then derives the reverse map from it. Both maps
    // must already be allocated.
    void SetupKeyNameMapping()
    {
        KeyToNameMap& names = *s_KeyToName;
        const struct { int key; const char* name; } kNamed[] = {
            {8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"}, {32, "space"},
            {127, "delete"}, {266, "[.]"}, {267, "[/]"}, {268, "[*]"}, {269, "[-]"}, {270, "[+]"}, {271, "enter"}, {272, "equals"},
            {273, "up"}, {274, "down"}, {275, "right"}, {276, "left"}, {277, "insert"}, {278, "home"}, {279, "end"},
            {280, "page up"}, {281, "page down"},
            {300, "numlock"}, {301, "caps lock"}, {302, "scroll lock"}, {303, "right shift"}, {304, "left shift"},
            {305, "right ctrl"}, {306, "left ctrl"}, {307, "right alt"}, {308, "left alt"}, {309, "right cmd"},
            {310, "left cmd"}, {311, "left super"}, {312, "right super"}, {313, "alt gr"}, {314, "compose"},
            {315, "help"}, {316, "print screen"}, {317, "sys req"}, {318, "break"}, {319, "menu"}, {320, "power"},
            {321, "euro"}, {322, "undo"},
        };
        for (const auto& entry : kNamed)
            names[entry.key] = entry.name;
        // In this range the code is the ASCII value of the character, so 97 is named "a".
        for (int key = 33; key <= 122; ++key)
        {
            // 37 and the upper-case letters have no name of their own.
            if (key == 37 || (key >= 65 && key <= 90))
                continue;
            names[key] = std::string(1, static_cast<char>(key));
        }
        char name[64];
        // Codes 160 to 255.
        for (int i = 0; i < 96; ++i)
        {
            snprintf(name, sizeof(name), "world %d", i);
            names[160 + i] = name;
        }
        // Codes 256 to 265, just below the keypad symbols that the table above starts at 266.
        for (int i = 0; i < 10; ++i)
        {
            snprintf(name, sizeof(name), "[%d]", i);
            names[256 + i] = name;
        }
        // Counts from 1, so "f1" is 282 and "f15" is 296.
        for (int i = 1; i <= 15; ++i)
        {
            snprintf(name, sizeof(name), "f%d", i);
            names[281 + i] = name;
        }
        // Codes 323 to 329, ending right before the joystick buttons at 330.
        for (int i = 0; i < 7; ++i)
        {
            snprintf(name, sizeof(name), "mouse %d", i);
            names[InputManager::kMouseButtonBase + i] = name;
        }
        // Codes 330 to 349 stand for a button without naming a joystick.
        for (int button = 0; button < 20; ++button)
        {
            snprintf(name, sizeof(name), "joystick button %d", button);
            names[InputManager::kJoystickButtonBase + button] = name;
        }
        // Joysticks count from 1, which places their blocks after the unnumbered one: joystick 1
        // button 0 is 330 + 20 = 350, and joystick 11 button 19 is 330 + 220 + 19 = 569, the last
        // code below kKeyCount.
        for (int joystick = 1; joystick <= 11; ++joystick)
        {
            for (int button = 0; button < 20; ++button)
            {
                snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
                names[InputManager::kJoystickButtonBase + 20 * joystick + button] = name;
            }
        }
        // Names need to stay distinct: the map is walked in ascending code order, so of two codes
        // sharing a name the higher would win.
        s_NameToKey->clear();
        for (const KeyToNameMap::value_type& entry : names)
            (*s_NameToKey)[entry.second] = entry.first;
    }

    InputAxis MakeAxis(const char* name)
    {
        return InputAxis(name);
    }

    bool AnyBitSet(const dynamic_bitset& bits)
    {
        for (size_t i = 0; i < bits.num_blocks(); ++i)
            if (bits.data()[i] != 0)
                return true;
        return false;
    }

    // Zeroes the blocks in place and keeps the size, so the key codes remain valid indices
    // afterwards.
    void ClearBits(dynamic_bitset& bits)
    {
        if (bits.num_blocks() != 0)
            memset(bits.data(), 0, bits.num_blocks() * sizeof(dynamic_bitset::block_type));
    }
}

std::string KeyToString(int key)
{
    if (s_KeyToName == nullptr)
        return std::string();
    KeyToNameMap::const_iterator found = s_KeyToName->find(key);
    return found == s_KeyToName->end() ? std::string() : found->second;
}

// Code 0 has no name in the table, so 0 can serve as the answer for an unknown name.
int StringToKey(const std::string& name)
{
    if (s_NameToKey == nullptr)
        return 0;
    NameToKeyMap::const_iterator found = s_NameToKey->find(name);
    return found == s_NameToKey->end() ? 0 : found->second;
}

void InputManager::InitializeClass()
{
    // A repeated call keeps the existing table.
    if (s_KeyToName != nullptr)
        return;
    s_KeyToName = ORLIM_NEW(KeyToNameMap, kMemResource)();
    s_NameToKey = ORLIM_NEW(NameToKeyMap, kMemResource)();
    SetupKeyNameMapping();
}

void InputManager::CleanupClass()
{
    ORLIM_DELETE(s_KeyToName, kMemResource);
    ORLIM_DELETE(s_NameToKey, kMemResource);
    s_KeyToName = nullptr;
    s_NameToKey = nullptr;
}

void RegisterClass_InputManager()
{
    RegisterInitializeClassCallback(InputManager::GetClassIDStatic(), &InputManager::RegisterClass,
                                    &InputManager::InitializeClass, nullptr, &InputManager::CleanupClass);
}

InputManager& GetInputManager()
{
    // Dereferences the slot, so the manager must already be registered there; GetInputManagerPtr
    // hands out the plain pointer instead.
    return *static_cast<InputManager*>(GetManagerFromContext(kInputManagerSlot));
}

InputManager* GetInputManagerPtr()
{
    return static_cast<InputManager*>(GetManagerFromContext(kInputManagerSlot));
}

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_EatKeyPressOnTextFieldFocus(true)
    , m_IMECompositionMode(0)
    , m_IMEIsSelected(false)
    , m_SimulateMouseWithTouches(true)
    , m_IndexedAxisCount(0)
    , m_AxisIndexStale(true)
    , m_CurrentKeyState(kMemInput)
    , m_ThisFrameKeyDown(kMemInput)
    , m_ThisFrameKeyUp(kMemInput)
    , m_JoystickPos(kMaxJoysticks, std::vector<float>(kMaxJoystickAxes, 0.0f))
    , m_TextFieldInput(false)
    , m_ShouldQuit(false)
{
    memset(m_MouseDelta, 0, sizeof(m_MouseDelta));
    memset(m_MousePos, 0, sizeof(m_MousePos));
    memset(m_CompositionCursorPos, 0, sizeof(m_CompositionCursorPos));
    // The key functions index the sets without a range check of their own, so all three need their
    // full size before any key is set or queried.
    m_CurrentKeyState.resize(kKeyCount);
    m_ThisFrameKeyDown.resize(kKeyCount);
    m_ThisFrameKeyUp.resize(kKeyCount);
    MakeDefault();
}

// Appends to m_Axes without clearing it, so Reset empties the list first. Keyboard axes come
// before the joystick axes of the same name and therefore win ties in LargestAxisValue.
void InputManager::MakeDefault()
{
    const struct { const char* name; const char* positive; const char* negative; const char* altPositive; const char* altNegative; } kKeyAxes[] = {
        {"Horizontal", "right", "left", "d", "a"},
        {"Vertical", "up", "down", "w", "s"},
    };
    for (const auto& row : kKeyAxes)
    {
        InputAxis axis = MakeAxis(row.name);
        axis.MakeAnalogKey(StringToKey(row.positive), StringToKey(row.negative), StringToKey(row.altPositive), StringToKey(row.altNegative));
        m_Axes.push_back(axis);
    }
    const struct { const char* name; const char* positive; const char* altPositive; } kButtons[] = {
        {"Fire1", "left ctrl", "mouse 0"}, {"Fire2", "left alt", "mouse 1"}, {"Fire3", "left shift", "mouse 2"}, {"Jump", "space", ""},
    };
    for (const auto& row : kButtons)
    {
        InputAxis axis = MakeAxis(row.name);
        axis.MakeButton(StringToKey(row.positive), StringToKey(row.altPositive));
        m_Axes.push_back(axis);
    }
    const char* kMouseAxes[] = {"Mouse X", "Mouse Y", "Mouse ScrollWheel"};
    for (int i = 0; i < 3; ++i)
    {
        InputAxis axis = MakeAxis(kMouseAxes[i]);
        // The loop index doubles as the mouse axis number: 0 for X, 1 for Y, 2 for the wheel.
        axis.MakeMouse(i);
        m_Axes.push_back(axis);
    }
    InputAxis horizontal = MakeAxis("Horizontal");
    horizontal.MakeJoystick(0);
    m_Axes.push_back(horizontal);
    InputAxis vertical = MakeAxis("Vertical");
    vertical.MakeJoystick(1);
    vertical.invert = true;
    m_Axes.push_back(vertical);
    const char* kJoystickButtons[] = {"Fire1", "Fire2", "Fire3", "Jump"};
    for (int i = 0; i < 4; ++i)
    {
        InputAxis axis = MakeAxis(kJoystickButtons[i]);
        // Binds the button of any joystick: "Jump" gets 330 + 3 = 333, "joystick button 3".
        axis.MakeButton(kJoystickButtonBase + i, 0);
        m_Axes.push_back(axis);
    }
    AddGUIAxes(m_Axes);
    // The flag is needed besides the count check in FindFirstAxis, since Reset can refill the list
    // to the same size as before.
    m_AxisIndexStale = true;
}

// Works on the list passed in, so that both the defaults and the upgrade of older data in Transfer
// can use it. "Submit" appears twice because one axis holds just two positive keys; lookups by
// name combine both entries.
void InputManager::AddGUIAxes(std::vector<InputAxis>& axes)
{
    const struct { const char* name; const char* positive; const char* altPositive; } kGUIAxes[] = {
        {"Submit", "return", "joystick button 0"}, {"Submit", "enter", "space"}, {"Cancel", "escape", "joystick button 1"},
    };
    for (const auto& row : kGUIAxes)
    {
        InputAxis axis = MakeAxis(row.name);
        axis.MakeButton(StringToKey(row.positive), StringToKey(row.altPositive));
        axes.push_back(axis);
    }
}

void InputManager::Reset()
{
    Super::Reset();
    m_Axes.clear();
    m_AxisIndexStale = true;
    m_CompositionString.clear();
    MakeDefault();
}

// Starts from neutral input, dropping held keys and axis values.
void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInputAxes();
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_AxisIndexStale = true;
    // A remapping pass only sets each name again and returns before the axis list is transferred.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        for (InputAxis& axis : m_Axes)
            axis.SetName(axis.GetName());
        return;
    }
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes", kDontAnimate);
    if constexpr (TransferFunction::IsReading())
    {
        m_Axes.shrink_to_fit();
        // Data of version 1 or lower gets the Submit and Cancel axes appended after its own axes
        // have been read.
        if (transfer.IsVersionSmallerOrEqual(1))
            AddGUIAxes(m_Axes);
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(InputManager)

void InputManager::SetKeyState(int key, bool down)
{
    if (down)
    {
        // The held bit must be tested before it is set: only a change from up to down counts as a
        // press, so repeated down reports add nothing. A key pressed and released within one frame
        // ends with both per-frame bits set and the held bit clear, and GetKey still reports it
        // for that frame.
        if (!m_CurrentKeyState.test(key))
            m_ThisFrameKeyDown.set(key);
        m_CurrentKeyState.set(key);
    }
    else
    {
        // A release without a preceding press is not reported.
        if (m_CurrentKeyState.test(key))
            m_ThisFrameKeyUp.set(key);
        m_CurrentKeyState.reset(key);
    }
}

// Like GetKey, this counts a key that was pressed and released again within the frame.
bool InputManager::GetAnyKey() const
{
    return AnyBitSet(m_CurrentKeyState) || AnyBitSet(m_ThisFrameKeyDown);
}

bool InputManager::GetAnyKeyThisFrame() const
{
    return AnyBitSet(m_ThisFrameKeyDown);
}

// Joystick 0 is the combination of all joysticks as of the last ProcessInput. Indices out of range
// read as centred.
float InputManager::GetJoystickPosition(int joystick, int axis) const
{
    if (joystick < 0 || joystick >= kMaxJoysticks || axis < 0 || axis >= kMaxJoystickAxes)
        return 0.0f;
    return m_JoystickPos[joystick][axis];
}

// Real joysticks are 1 to 11; a value stored for joystick 0 lasts only until the next ProcessInput
// overwrites it.
void InputManager::SetJoystickPosition(int joystick, int axis, float value)
{
    if (joystick < 0 || joystick >= kMaxJoysticks || axis < 0 || axis >= kMaxJoystickAxes)
        return;
    m_JoystickPos[joystick][axis] = value;
}

bool InputManager::ConfigureButton(int& key) const
{
    for (int code = 0; code < kKeyCount; ++code)
    {
        // Jumps from 330 to 350, so a press is reported with its specific joystick. When nothing
        // went down, key is left unchanged.
        if (code == kJoystickButtonBase)
            code += 20;
        if (m_ThisFrameKeyDown.test(code))
        {
            key = code;
            return true;
        }
    }
    return false;
}

bool InputManager::GetEnableIMEComposition() const
{
    // Mode 0 follows the text field focus, 1 forces composition on, and other values turn it off.
    if (m_IMECompositionMode == 0)
        return m_TextFieldInput;
    return m_IMECompositionMode == 1;
}

bool InputManager::GetEatKeyPressOnTextFieldFocus() const
{
    // The setting alone is enough; when it is off, an open modal window still has the key presses
    // eaten.
    if (m_EatKeyPressOnTextFieldFocus)
        return true;
    const IGUIManager* gui = GetIGUIManager();
    return gui != nullptr && gui->HasModalWindow();
}

namespace
{
    size_t AxisIndexHash(const char* name, size_t length)
    {
        return std::hash<std::string_view>()(std::string_view(name, length));
    }

    bool SameName(const std::string& axisName, const char* name, size_t length)
    {
        return axisName.size() == length && std::memcmp(axisName.data(), name, length) == 0;
    }

    // A string's first eight bytes, zero past its end. A string's buffer always holds
    // at least sixteen bytes (its own short buffer or a longer allocation).
    uint64_t NamePrefix(const std::string& name)
    {
        uint64_t prefix;
        std::memcpy(&prefix, name.data(), sizeof(prefix));
        // For a three-byte name the mask is (1 << 24) - 1, which keeps the first three bytes in
        // little-endian order. Names of eight bytes or more skip this, as a shift by 64 would be
        // undefined.
        if (name.size() < sizeof(prefix))
            prefix &= (uint64_t(1) << (8 * name.size())) - 1;
        return prefix;
    }

    // A game's few axis names are found faster by their lengths and first bytes than by hashing.
    const size_t kScannedNameCount = 24;
}

// Const because lookups trigger it; it writes only the mutable index members.
void InputManager::RebuildAxisIndex() const
{
    // A power of two lets a mask replace the modulo, and at least twice the axis count guarantees
    // empty slots, which end every probe. The 18 default axes need 36 and get 64.
    size_t slotCount = 16;
    while (slotCount < 2 * m_Axes.size())
        slotCount *= 2;
    m_AxisSlots.assign(slotCount, AxisSlot{ 0, 0 });
    // -1 marks the end of a chain.
    m_NextSameName.assign(m_Axes.size(), -1);
    m_AxisNames.clear();
    // The last axis of each chain, by the chain's first axis.
    std::vector<int> last(m_Axes.size(), -1);
    const size_t mask = slotCount - 1;
    // Ascending order makes the lowest index the head of its chain and keeps the chain in the
    // axes' order, on which tie-breaking depends.
    for (size_t i = 0; i < m_Axes.size(); ++i)
    {
        const std::string& name = m_Axes[i].GetName();
        const size_t hash = AxisIndexHash(name.data(), name.size());
        // The slot comes from the hash's low bits and the tag from its high bits, so names that
        // collide in a slot seldom share a tag.
        const uint32_t tag = static_cast<uint32_t>(hash >> 32);
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask)
        {
            AxisSlot& held = m_AxisSlots[slot];
            // An empty slot means the name is new: this axis becomes the head and, for now, the
            // tail of its chain.
            if (held.firstAxisPlusOne == 0)
            {
                held = AxisSlot{ static_cast<uint32_t>(i + 1), tag };
                last[i] = static_cast<int>(i);
                m_AxisNames.push_back(AxisName{ NamePrefix(name), static_cast<uint32_t>(name.size()), static_cast<uint32_t>(i) });
                break;
            }
            const uint32_t first = held.firstAxisPlusOne - 1;
            if (held.hashTag == tag && SameName(m_Axes[first].GetName(), name.data(), name.size()))
            {
                // Links the axis behind the current tail. With the defaults, "Horizontal" sits at
                // 0 and 9, so entry 0 points to 9 and entry 9 stays -1.
                m_NextSameName[last[first]] = static_cast<int>(i);
                last[first] = static_cast<int>(i);
                break;
            }
        }
    }
    m_IndexedAxisCount = m_Axes.size();
    m_AxisIndexStale = false;
}

int InputManager::FindFirstAxis(const std::string& name) const
{
    // A count that moved means axes were added or removed through a kept reference.
    if (m_AxisIndexStale || m_IndexedAxisCount != m_Axes.size())
        RebuildAxisIndex();
    if (m_AxisNames.size() <= kScannedNameCount)
    {
        // Prefix and length settle names of up to eight bytes, such as "Vertical". "Horizontal"
        // has ten, so a match on its first eight still needs the full comparison.
        const uint64_t prefix = NamePrefix(name);
        for (const AxisName& held : m_AxisNames)
            if (held.prefix == prefix && held.length == name.size() &&
                (name.size() <= sizeof(prefix) || SameName(m_Axes[held.firstAxis].GetName(), name.data(), name.size())))
                return static_cast<int>(held.firstAxis);
        return -1;
    }
    // Hash, tag and probe order must match RebuildAxisIndex, or stored names would not be found.
    const size_t hash = AxisIndexHash(name.data(), name.size());
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    const size_t mask = m_AxisSlots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        const AxisSlot held = m_AxisSlots[slot];
        // Slots are never emptied one by one, so an empty slot proves that the name is absent.
        if (held.firstAxisPlusOne == 0)
            return -1;
        const uint32_t first = held.firstAxisPlusOne - 1;
        if (held.hashTag == tag && SameName(m_Axes[first].GetName(), name.data(), name.size()))
            return static_cast<int>(first);
    }
}

// FindFirstAxis refreshes a stale index before m_NextSameName is read, so the chain fits the
// current axes. An unknown name gives -1 and therefore false.
template<class Predicate>
bool InputManager::AnyAxisNamed(const std::string& name, Predicate predicate) const
{
    for (int i = FindFirstAxis(name); i >= 0; i = m_NextSameName[i])
        if (predicate(m_Axes[i]))
            return true;
    return false;
}

// Compares magnitudes but returns the signed value: -0.8 and 0.5 give -0.8. An unknown name gives
// 0.
template<class Value>
float InputManager::LargestAxisValue(const std::string& name, Value value) const
{
    float result = 0.0f;
    // In the axes' order: the first axis wins a tie.
    for (int i = FindFirstAxis(name); i >= 0; i = m_NextSameName[i])
    {
        const float candidate = value(m_Axes[i]);
        if (std::fabs(candidate) > std::fabs(result))
            result = candidate;
    }
    return result;
}

// Accepts axes of any type, while GetButtonDown and GetButtonUp consider only key axes.
bool InputManager::GetButton(const std::string& name) const
{
    return AnyAxisNamed(name, [this](const InputAxis& axis) {
        return GetKey(axis.positiveButton) || GetKey(axis.negativeButton) || GetKey(axis.altPositiveButton) || GetKey(axis.altNegativeButton);
    });
}

bool InputManager::GetButtonDown(const std::string& name) const
{
    return AnyAxisNamed(name, [this](const InputAxis& axis) {
        return axis.m_Type == InputAxis::kKeyOrButton &&
            (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) || GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton));
    });
}

bool InputManager::GetButtonUp(const std::string& name) const
{
    return AnyAxisNamed(name, [this](const InputAxis& axis) {
        return axis.m_Type == InputAxis::kKeyOrButton &&
            (GetKeyUp(axis.positiveButton) || GetKeyUp(axis.negativeButton) || GetKeyUp(axis.altPositiveButton) || GetKeyUp(axis.altNegativeButton));
    });
}

float InputManager::GetAxis(const std::string& name) const
{
    return LargestAxisValue(name, [](const InputAxis& axis) { return axis.GetValue(); });
}

float InputManager::GetAxisRaw(const std::string& name) const
{
    return LargestAxisValue(name, [](const InputAxis& axis) { return axis.GetValueRaw(); });
}

bool InputManager::HasAxisOrButton(const std::string& name) const
{
    // The predicate accepts the first axis found, so this only tests whether the name exists.
    return AnyAxisNamed(name, [](const InputAxis&) { return true; });
}

// Folds 3 and carriage return into line feed, and delete into backspace, so readers of the text
// need to handle one code for each.
int InputManager::NormalizeInputCharacter(int character)
{
    if (character == 3 || character == 13)
        return 10;
    if (character == 127)
        return 8;
    return character;
}

void InputManager::ProcessInput()
{
    const TimeManager* time = static_cast<const TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
    // Without a time manager the axes are updated with a zero time step.
    ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void InputManager::ProcessInput(float deltaTime)
{
    // Array 0 holds, per axis, the position farthest from centre over all
    // joysticks; the lowest joystick wins a tie.
    std::vector<float>& combined = m_JoystickPos[0];
    // Cleared first, or an earlier frame's extreme would outlast the stick's return to centre.
    std::fill(combined.begin(), combined.end(), 0.0f);
    for (int joystick = 1; joystick < kMaxJoysticks; ++joystick)
    {
        // Every slot holds kMaxJoystickAxes positions, four at a time; a NaN never wins,
        // as with a plain comparison.
        const float* positions = m_JoystickPos[joystick].data();
        float* farthest = combined.data();
        static_assert(kMaxJoystickAxes % 4 == 0, "the axes are combined four at a time");
        // -0.0f has only its sign bit set, so andnot with it yields absolute values.
        const __m128 sign = _mm_set1_ps(-0.0f);
        for (size_t axis = 0; axis < kMaxJoystickAxes; axis += 4)
        {
            // Unaligned loads and stores, because a vector of floats does not promise 16-byte
            // alignment.
            const __m128 candidate = _mm_loadu_ps(positions + axis);
            const __m128 kept = _mm_loadu_ps(farthest + axis);
            const __m128 wins = _mm_cmpgt_ps(_mm_andnot_ps(sign, candidate), _mm_andnot_ps(sign, kept));
            // Selects per lane through the all-ones or all-zeros mask: with 0.3 kept and -0.7 as
            // candidate, the mask is set and -0.7 is stored with its sign.
            _mm_storeu_ps(farthest + axis, _mm_or_ps(_mm_and_ps(wins, candidate), _mm_andnot_ps(wins, kept)));
        }
    }
    // Runs after the merge so that axes reading joystick 0 see this frame's positions.
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Must follow the frame's last reader of presses, releases, mouse movement and typed text. Held
// keys and joystick positions stay, since they describe lasting state.
void InputManager::InputEndFrame()
{
    ClearBits(m_ThisFrameKeyDown);
    ClearBits(m_ThisFrameKeyUp);
    memset(m_MouseDelta, 0, sizeof(m_MouseDelta));
    m_InputString.clear();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
        axis.ResetValue();
    // A key still physically held reads as up from here on, without a release being reported; the
    // next down report counts as a new press.
    ClearBits(m_CurrentKeyState);
    ClearBits(m_ThisFrameKeyDown);
    ClearBits(m_ThisFrameKeyUp);
    for (std::vector<float>& positions : m_JoystickPos)
        std::fill(positions.begin(), positions.end(), 0.0f);
    memset(m_MouseDelta, 0, sizeof(m_MouseDelta));
}
