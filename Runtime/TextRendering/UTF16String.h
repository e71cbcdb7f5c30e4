#pragma once

// Text of the GUI, the text generator and fonts: 16-bit units with a count. It either
// owns its buffer or borrows a script string's characters, so that text passed in from
// scripts for the length of a call is never copied.

#include <cstdint>

typedef struct _MonoString MonoString;

struct UTF16String
{
    uint16_t* text;
    int32_t length;
    bool owns;

    UTF16String() : text(nullptr), length(0), owns(false) {}
    explicit UTF16String(MonoString* string);
    explicit UTF16String(const char* utf8);
    UTF16String(const UTF16String& other);
    ~UTF16String();

    void CopyString(const UTF16String& other);
    void BorrowString(MonoString* string);
    void TakeOverPreAllocatedUTF16Bytes(uint16_t* buffer, int count);
    void InitFromCharPointer(const char* utf8);
    MonoString* GetScriptingString() const;

    // Copies go through the operations above only: a bitwise copy would make two owners.
    UTF16String& operator=(const UTF16String&) = delete;

private:
    void FreeOwnBuffer();
    void InitBorrowed(MonoString* string);
    void InitCopy(const UTF16String& other);
};

void UTF8ToUTF16String(const char* utf8, UTF16String& target);

extern "C"
{
    uint16_t* AllocateUTF16Memory(int byteCount);
    void UTF16String_TakeOverPreAllocatedUTF16Bytes(UTF16String* string, uint16_t* buffer, int count);
}
