#pragma once

// Strings on the wire: the bytes Huffman-coded with a tree built from the
// character frequencies of English text, preceded by the coded length in bits.
// Only language 0 exists.

namespace RakNet
{
    class BitStream;

    class StringCompressor
    {
    public:
        static StringCompressor* Instance();

        // Writes at most maxCharsToWrite - 1 bytes of the text (all of it when
        // maxCharsToWrite is 0 or less); the text ends at its first zero byte.
        void EncodeString(const char* input, int maxCharsToWrite, BitStream* output, int languageID = 0);
        // Decodes into a buffer of maxCharsToWrite bytes, always terminated; longer
        // strings are cut but consumed whole. False, with nothing consumed, when the
        // stream holds no complete string.
        bool DecodeString(char* output, int maxCharsToWrite, BitStream* input, int languageID = 0);

    private:
        StringCompressor();
    };
}
