/*
 * Packs strings into a bit stream with a Huffman code built from fixed letter weights, so common
 * English letters take fewer bits. The tree is built once, on first use, and then only read by
 * EncodeString and DecodeString. A string travels as its compressed length in bits followed by its
 * codes, and decoding walks the tree from the root one bit at a time. Both ends must build the
 * same tree, so a changed weight or merge rule makes them unable to read each other.
 */
#include "External/RakNet/StringCompressor.h"
#include <cstdint>
#include <cstring>
#include "External/RakNet/BitStream.h"

namespace RakNet
{
    namespace
    {
        // Letter frequencies of English text in tenths of a percent, a to z.
        const int kLetterFrequencies[26] = { 82, 15, 28, 43, 127, 22, 20, 61, 70, 2, 8, 40, 24, 67, 75, 19, 1, 60, 63, 91, 28, 10, 24, 2, 20, 1 };

        struct HuffmanTree
        {
            // A symbol of -1 marks an inner node; a leaf holds its byte value and has no children.
            struct Node { int16_t child[2]; int16_t symbol; };
            struct Code { uint32_t bits; uint8_t length; };

            // 256 leaves plus the 255 inner nodes that merging them makes. Leaves sit at the index
            // of their byte, and the root ends up last, at 510.
            Node nodes[511];
            int root;
            Code codes[256];

            HuffmanTree()
            {
                int weights[511];
                for (int c = 0; c < 256; ++c)
                {
                    // Each byte gets at least 1, so any binary content can be encoded, just with
                    // long codes.
                    int weight = 1;
                    if (c >= 'a' && c <= 'z')
                        weight = kLetterFrequencies[c - 'a'] * 10 + 5;
                    else if (c >= 'A' && c <= 'Z')
                        weight = kLetterFrequencies[c - 'A'] + 5;
                    else if (c >= '0' && c <= '9')
                        weight = 40;
                    else if (c == ' ')
                        weight = 1800;
                    else if (c > 32 && c < 127)
                        weight = 20;
                    weights[c] = weight;
                    nodes[c] = { { -1, -1 }, int16_t(c) };
                }
                // Plain O(n^2) merging of the two lightest: done once, and the lowest
                // index wins ties so that every build makes the same tree.
                bool merged[511] = {};
                int count = 256;
                for (int step = 0; step < 255; ++step)
                {
                    int lightest[2] = { -1, -1 };
                    for (int i = 0; i < count; ++i)
                    {
                        if (merged[i])
                            continue;
                        // The former lightest moves to second place before it is overwritten.
                        // Weights 5, 3, 4 give the pairs (0, -1), (1, 0), (1, 2).
                        if (lightest[0] < 0 || weights[i] < weights[lightest[0]])
                            lightest[1] = lightest[0], lightest[0] = i;
                        else if (lightest[1] < 0 || weights[i] < weights[lightest[1]])
                            lightest[1] = i;
                    }
                    // Merged nodes stay in the array as children and are just skipped from here
                    // on.
                    merged[lightest[0]] = merged[lightest[1]] = true;
                    nodes[count] = { { int16_t(lightest[0]), int16_t(lightest[1]) }, -1 };
                    weights[count] = weights[lightest[0]] + weights[lightest[1]];
                    ++count;
                }
                root = count - 1;
                AssignCodes(root, 0, 0);
            }

            // Going to child 0 appends a 0 bit, to child 1 a 1 bit, so the first step from the
            // root is the highest bit of the code. DecodeString relies on that order.
            void AssignCodes(int node, uint32_t bits, uint8_t length)
            {
                if (nodes[node].symbol >= 0)
                {
                    codes[nodes[node].symbol] = { bits, length };
                    return;
                }
                AssignCodes(nodes[node].child[0], bits << 1, uint8_t(length + 1));
                AssignCodes(nodes[node].child[1], (bits << 1) | 1, uint8_t(length + 1));
            }
        };

        const HuffmanTree& EnglishTree()
        {
            // Initialisation of a local static is thread-safe, and the tree is const afterwards,
            // so threads can share it.
            static const HuffmanTree tree;
            return tree;
        }
    }

    StringCompressor::StringCompressor() {}

    StringCompressor* StringCompressor::Instance()
    {
        static StringCompressor instance;
        return &instance;
    }

    // Writes nothing at all for another language. A null input is written as an empty string, so
    // the reader still finds a length.
    void StringCompressor::EncodeString(const char* input, int maxCharsToWrite, BitStream* output, int languageID)
    {
        if (languageID != 0 || output == nullptr)
            return;
        const int length = input != nullptr ? int(strlen(input)) : 0;
        // The limit counts the terminator, as the reader's buffer does: with a limit of 4, "hello"
        // is cut to 3 characters. Zero or less means no limit.
        const int charsToWrite = maxCharsToWrite <= 0 || length < maxCharsToWrite ? length : maxCharsToWrite - 1;
        const HuffmanTree& tree = EnglishTree();
        uint32_t bitLength = 0;
        for (int i = 0; i < charsToWrite; ++i)
            bitLength += tree.codes[static_cast<unsigned char>(input[i])].length;
        output->WriteCompressed(bitLength);
        for (int i = 0; i < charsToWrite; ++i)
        {
            const HuffmanTree::Code& code = tree.codes[static_cast<unsigned char>(input[i])];
            // Codes are at most 31 bits (weights of 1 up to a few thousand), so the
            // big-endian image of the shifted code carries them MSB first.
            const uint32_t aligned = code.bits << (32 - code.length);
            const unsigned char bytes[4] = { uint8_t(aligned >> 24), uint8_t(aligned >> 16), uint8_t(aligned >> 8), uint8_t(aligned) };
            output->WriteBits(bytes, code.length, false);
        }
    }

    // False for unusable arguments, with the output untouched, or for a stream that ends too
    // early, with an empty string. A string too long for the buffer is cut and still counts as
    // success.
    bool StringCompressor::DecodeString(char* output, int maxCharsToWrite, BitStream* input, int languageID)
    {
        if (maxCharsToWrite <= 0 || languageID != 0 || input == nullptr)
            return false;
        output[0] = 0;
        const BitSize_t start = input->GetReadOffset();
        uint32_t bitLength;
        if (!input->ReadCompressed(bitLength))
            return false;
        // The length comes from the stream, and the loop below reads the data directly, so this
        // check is what keeps it inside the buffer. On failure the stream is put back to before
        // the length.
        if (input->GetNumberOfUnreadBits() < bitLength)
        {
            input->SetReadOffset(start);
            return false;
        }
        const HuffmanTree& tree = EnglishTree();
        const unsigned char* data = input->GetData();
        BitSize_t offset = input->GetReadOffset();
        const BitSize_t end = offset + bitLength;
        int written = 0;
        int node = tree.root;
        for (; offset < end; ++offset)
        {
            // The highest bit of a byte comes first: offset 13 is byte 1, shifted right by 7 - 5 =
            // 2.
            const int bit = (data[offset >> 3] >> (7 - (offset & 7))) & 1;
            node = tree.nodes[node].child[bit];
            if (tree.nodes[node].symbol < 0)
                continue;
            // The last place is kept for the terminator. Characters beyond it are still decoded
            // but dropped.
            if (written < maxCharsToWrite - 1)
                output[written++] = char(tree.nodes[node].symbol);
            // A leaf ends a code, so the next bit starts again at the root. Bits left over from an
            // incomplete last code yield no character.
            node = tree.root;
        }
        output[written] = 0;
        // Set to the end of the coded bits even when the text was cut, so the next read starts at
        // the following field.
        input->SetReadOffset(end);
        return true;
    }
}
