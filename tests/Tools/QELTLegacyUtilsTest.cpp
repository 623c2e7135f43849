#include "Tools/QELTLegacyUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Library/Source/Texture/TextureHeader.h"

namespace {

TEST(QELTLegacyUtils, TwiddlePutsXInTheOddAndYInTheEvenBits)
{
    const struct { uint32_t u, v, index; } cases[] = {
        {0, 0, 0},          {1, 0, 2},       {0, 1, 1},          {3, 3, 15},
        {0x10000, 0, 0},    {0, 0x10000, 0}, {2, 1, 9},          {0xFFFF, 0, 0xAAAAAAAA},
        {0, 0xFFFF, 0x55555555}, {0xFFFF, 0xFFFF, 0xFFFFFFFF}, {5, 6, 0x36},
    };
    for (const auto& c : cases) {
        uint32_t index = 123;
        QELTTextureTwiddle(index, c.u, c.v);
        EXPECT_EQ(index, c.index) << c.u << "," << c.v;
        uint32_t u = 77, v = 77;
        QELTTextureDeTwiddle(u, v, c.index);
        EXPECT_EQ(u, c.u & 0xFFFF);
        EXPECT_EQ(v, c.v & 0xFFFF);
    }
}

TEST(QELTLegacyUtils, LoadTiledRepeatsTheSourceInLinearOrder)
{
    // 2 x 2 source of 2-byte elements into 4 x 3: a checkerboard of copies, cut at the bottom.
    const uint8_t source[] = {1, 10, 2, 20, 3, 30, 4, 40};
    std::vector<uint8_t> dst(4 * 3 * 2, 0xEE);
    QELTTextureLoadTiled(dst.data(), 4, 3, source, 2, 2, 2, false);
    const uint8_t expected[] = {1, 2, 1, 2, 3, 4, 3, 4, 1, 2, 1, 2};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(dst[2 * i], expected[i]) << i;
        EXPECT_EQ(dst[2 * i + 1], expected[i] * 10) << i;
    }
}

TEST(QELTLegacyUtils, LoadTiledRepeatsTheSourceInTwiddledOrder)
{
    // Source element k holds k; destination element i takes the source element at the twiddled
    // index of its own (x mod 2, y mod 2).
    const uint8_t source[] = {0, 1, 2, 3};
    std::vector<uint8_t> dst(16, 0xEE);
    QELTTextureLoadTiled(dst.data(), 4, 4, source, 2, 2, 1, true);
    EXPECT_EQ(dst[6], 2); // x 1, y 2 reads source x 1, y 0
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(dst[i], i & 3) << i;
}

TEST(QELTLegacyUtils, LoadTiledTwiddlesFromSourcesWhoseIndicesStayInside)
{
    // A 2 x 4 source: x mod 2 drops bit 3 of the destination index, y mod 4 keeps the rest, so
    // destination element i takes source element i & 7, and no index reaches past the 8 elements.
    const uint8_t source[] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<uint8_t> dst(16, 0xEE);
    QELTTextureLoadTiled(dst.data(), 4, 4, source, 2, 4, 1, true);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(dst[i], i & 7) << i;
}

TEST(QELTLegacyUtils, LoadTiledRefusesSourcesItCannotAddress)
{
    std::vector<uint8_t> dst(16, 0xEE);
    const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QELTTextureLoadTiled(dst.data(), 4, 4, source, 0, 2, 1, false); // width 0
    QELTTextureLoadTiled(dst.data(), 4, 4, source, 2, 0, 1, true);  // height 0
    QELTTextureLoadTiled(dst.data(), 4, 4, source, 4, 2, 1, true);  // twiddled 4 x 2 reaches index 11
    QELTTextureLoadTiled(dst.data(), 4, 4, source, 3, 3, 1, true);  // twiddled 3 x 3 reaches index 12
    QELTTextureLoadTiled(dst.data(), 4, 4, source, 1, 4, 1, true);  // twiddled 1 x 4 reaches index 5
    QELTTextureLoadTiled(dst.data(), 0, 4, source, 2, 2, 1, false); // nothing to fill
    for (uint8_t b : dst) EXPECT_EQ(b, 0xEE);
}

TEST(QELTLegacyUtils, CreateAllocatesHeaderAndLevels)
{
    const struct { uint32_t w, h, minW, minH, bpp; bool mip; size_t bytes; } cases[] = {
        {8, 8, 1, 1, 4, true, 52 + 42},  // 64 + 16 + 4 + 1 texels at 4 bits, rounded down
        {8, 8, 1, 1, 4, false, 52 + 32},
        {4, 1, 1, 1, 8, true, 52 + 7},   // 4 + 2 + 1: the height becomes 0 and is raised
        {1, 1, 8, 8, 2, false, 52 + 16}, // the minimum footprint
        {0, 0, 1, 1, 32, true, 52 + 4},
    };
    for (const auto& c : cases) {
        QELTextureHeaderV3* h = QELTTextureCreate(c.w, c.h, c.minW, c.minH, c.bpp, c.mip);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->u32Version, 0x034C4551u);
        EXPECT_EQ(h->u32Flags, 0u);
        EXPECT_EQ(h->u64PixelFormat, 51u);
        EXPECT_EQ(h->u32Width, c.w);
        EXPECT_EQ(h->u32Height, c.h);
        EXPECT_EQ(h->u32Depth, 1u);
        EXPECT_EQ(h->u32NumSurfaces, 1u);
        EXPECT_EQ(h->u32NumFaces, 1u);
        EXPECT_EQ(h->u32MIPMapCount, 1u);
        EXPECT_EQ(h->u32MetaDataSize, 0u);
        // The last data byte is writable (the sanitizer build checks the size).
        reinterpret_cast<uint8_t*>(h)[c.bytes - 1] = 0xAB;
        std::free(h);
    }
}

TEST(QELTLegacyUtils, CreateRefusesSizesThatOverflow)
{
    // 2^32-1 squared texels times 2^32-1 bits cannot be counted in 64 bits.
    EXPECT_EQ(QELTTextureCreate(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1, 0xFFFFFFFFu, true), nullptr);
    EXPECT_EQ(QELTTextureCreate(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1, 32, false), nullptr);
}

} // namespace
