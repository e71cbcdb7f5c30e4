/*
 * Folds hashes and rounded numbers into one 128-bit hash, each step seeded by the result so far,
 * so the order of the inputs matters.
 */
#include "Runtime/GI/GIHashing.h"

#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    // 0.2504 becomes 250.9 and then 250, while 0.2506 becomes 251.1 and then 251. The scaled value
    // must fit int32_t, which limits inputs to about 2.1 million either way.
    int32_t Quantise(float value)
    {
        return int32_t(value * 1000.0f + 0.5f);
    }
}

Hash128 CombineHashes(const Hash128& h1, const Hash128& h2, const Hash128& h3)
{
    Hash128 result = h1;
    HashChainValue(result, h2);
    HashChainValue(result, h3);
    return result;
}

Hash128 CombineHashes(const Hash128& h1, const Hash128& h2, const Hash128& h3, const Hash128& h4)
{
    Hash128 result = CombineHashes(h1, h2, h3);
    HashChainValue(result, h4);
    return result;
}

Hash128 CombineHashes(const Hash128& h1, const Hash128& h2, const Hash128& h3, const Hash128& h4, const Hash128& h5)
{
    Hash128 result = CombineHashes(h1, h2, h3, h4);
    HashChainValue(result, h5);
    return result;
}

Hash128 CombineHashes(const Hash128& h1, const Hash128& h2, const Hash128& h3, const Hash128& h4, const Hash128& h5, const Hash128& h6)
{
    Hash128 result = CombineHashes(h1, h2, h3, h4, h5);
    HashChainValue(result, h6);
    return result;
}

// Starts from a default Hash128, which is also the answer for an empty list. CombineHashes uses h1
// itself as the seed, so the two are not interchangeable.
Hash128 CombineHashesOrderDependent(const dynamic_array<Hash128>& hashes)
{
    Hash128 result;
    for (const Hash128& hash : hashes)
        HashChainValue(result, hash);
    return result;
}

Hash128 QuantisedMatrixHash(const Matrix4x4f& matrix)
{
    int32_t quantised[16];
    for (int i = 0; i < 16; ++i)
        quantised[i] = Quantise(matrix.m_Data[i]);
    Hash128 result;
    // The array is passed by reference, so sizeof(T) covers all 64 bytes.
    HashChainValue(result, quantised);
    return result;
}

Hash128 QuantisedVectorHash(const Vector3f& vector)
{
    const int32_t quantised[3] = {Quantise(vector.x), Quantise(vector.y), Quantise(vector.z)};
    Hash128 result;
    HashChainValue(result, quantised);
    return result;
}
