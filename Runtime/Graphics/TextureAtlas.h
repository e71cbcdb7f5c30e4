#pragma once

// Rectangles and the images of textures packed into atlases: a binary partition of the
// area that takes rectangles one after another, several equal atlases for bare sizes,
// and one atlas texture sized, formatted and filled from a list of textures.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class Texture2D;

namespace TexturePacking
{
    struct Node
    {
        Node();
        ~Node();
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        Node(Node&& other) noexcept;

        // The leaf now holding the rectangle at its corner, or null when it does not fit.
        Node* Insert(float width, float height, float padding, bool alignTo4);
        // Back to one empty leaf.
        void Clear();

        Node* left;
        Node* right;
        Rectf rect;
        bool taken;
    };
}

// Places the sizes into as many atlases of the given size as needed; sizes too large for
// an empty atlas are scaled down to it and written back. False for a negative padding or
// size, and when cancelled.
bool PackAtlases(dynamic_array<Vector2f>& sizes, int atlasWidth, int atlasHeight, float padding, dynamic_array<Vector2f>& outPositions,
                 dynamic_array<int>& outAtlasIndices, int& outAtlasCount, const bool* cancel);

// Every texture must exist. False when nothing fits after shrinking, the atlas cannot be
// made, or there is no area to pack.
bool PackTextureAtlas(Texture2D* atlas, int maxSize, int count, Texture2D** textures, Rectf* outRects, int padding, int extraTextureFlags);

// Null textures get empty rectangles; a texture given twice is packed once.
bool PackTextureAtlasSimple(Texture2D* atlas, int maxSize, int count, Texture2D** textures, Rectf* outRects, int padding, bool upload,
                            bool makeNoLongerReadable);
void UploadTextureAtlas(Texture2D* atlas, bool makeNoLongerReadable);
