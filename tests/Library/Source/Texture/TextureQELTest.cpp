#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Library/Source/Texture/Texture.h"
#include "tests/Library/Source/Texture/QELFileBytes.h"

using namespace qeltexture;

namespace {

using qeltexture_test::Bytes;
using qeltexture_test::put32;

/// @brief A version-3 header record as file bytes.
Bytes headerV3(uint64_t format, uint32_t width, uint32_t height, uint32_t metaDataSize, uint32_t levels = 1,
               uint32_t members = 1, uint32_t faces = 1, uint32_t depth = 1, uint32_t flags = 0)
{
    qeltexture_test::HeaderV3Fields f{format, width, height};
    f.depth = depth;
    f.members = members;
    f.faces = faces;
    f.levels = levels;
    f.metaDataSize = metaDataSize;
    f.flags = flags;
    return qeltexture_test::headerV3Bytes(f);
}

/// @brief Appends one metadata block.
void putBlock(Bytes& bytes, uint32_t fourCC, uint32_t key, const Bytes& data)
{
    put32(bytes, fourCC);
    put32(bytes, key);
    put32(bytes, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
}

/// @brief Appends n bytes counting up from a seed.
void putCounting(Bytes& bytes, size_t n, uint8_t seed = 1)
{
    for (size_t i = 0; i < n; ++i)
        bytes.push_back(static_cast<uint8_t>(seed + i));
}

/// @brief The 83-byte file of a 2 x 2 RGBA8 texture with a y-up orientation block.
Bytes orientedFile()
{
    Bytes file = headerV3(0x0808080861626772ull, 2, 2, 15);
    putBlock(file, 0x034C4551, 3, {0, 2, 0});
    putCounting(file, 16);
    return file;
}

/// @brief Runs the native reader through a file on disk holding the bytes.
CQELTexture loadFile(const Bytes& file)
{
    char name[] = "/tmp/brindle_qel_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    if (!file.empty()) {
        EXPECT_EQ(static_cast<ssize_t>(file.size()), write(fd, file.data(), file.size()));
    }
    close(fd);
    CQELTexture fromFile(name);
    unlink(name);
    return fromFile;
}

/// @brief Runs the native reader over a file image in memory and through a file on disk, and checks
/// that both agree; returns the texture read from disk.
CQELTexture loadBoth(const Bytes& file)
{
    CQELTexture fromFile = loadFile(file);
    const CQELTexture fromMemory(file.empty() ? nullptr : file.data(), file.size());
    EXPECT_EQ(fromFile.getTextureDataSize(), fromMemory.getTextureDataSize());
    if (fromFile.getTextureDataSize() == fromMemory.getTextureDataSize() && fromFile.getTextureDataSize()) {
        EXPECT_EQ(0, memcmp(fromFile.getDataPtr(), fromMemory.getDataPtr(), fromFile.getTextureDataSize()));
    }
    return fromFile;
}

/// @brief The bytes a texture saves to as a native container.
Bytes savedBytes(const CQELTexture& texture)
{
    char name[] = "/tmp/brindle_qel_XXXXXX.qel";
    const int fd = mkstemps(name, 4);
    EXPECT_GE(fd, 0);
    close(fd);
    Bytes bytes;
    if (texture.saveFile(name))
        bytes = qeltexture_test::readFileBytes(name);
    unlink(name);
    return bytes;
}

/// @brief True when a loaded texture is consistent: data exactly as large as its header says.
bool consistent(const CQELTexture& texture)
{
    if (texture.getTextureDataSize() == 0)
        return texture.getDataPtr() == nullptr;
    return texture.getTextureDataSize() == texture.getHeader().getDataSize64(-1, true, true);
}

/// @brief Expects two headers to hold the same record and the same metadata in the same order.
void expectSameHeader(const CQELTextureHeader& a, const CQELTextureHeader& b)
{
    const QELTextureHeaderV3 ra = a.getFileHeader(), rb = b.getFileHeader();
    EXPECT_EQ(0, memcmp(&ra, &rb, sizeof(ra)));
    const MetaDataMap* ma = a.getMetaDataMap();
    const MetaDataMap* mb = b.getMetaDataMap();
    ASSERT_EQ(ma->GetSize(), mb->GetSize());
    for (unsigned int g = 0; g < ma->GetSize(); ++g) {
        EXPECT_EQ(ma->GetKey(g), mb->GetKey(g));
        const auto& ga = ma->GetValue(g);
        const auto& gb = mb->GetValue(g);
        ASSERT_EQ(ga.GetSize(), gb.GetSize());
        for (unsigned int k = 0; k < ga.GetSize(); ++k) {
            EXPECT_EQ(ga.GetKey(k), gb.GetKey(k));
            ASSERT_EQ(ga.GetValue(k).u32DataSize, gb.GetValue(k).u32DataSize);
            if (ga.GetValue(k).u32DataSize) {
                EXPECT_EQ(0, memcmp(ga.GetValue(k).Data, gb.GetValue(k).Data, ga.GetValue(k).u32DataSize));
            }
        }
    }
}

TEST(TextureQEL, WritesTheHandBuiltLayoutByteForByte)
{
    const Bytes expected = orientedFile();
    ASSERT_EQ(83u, expected.size());
    CQELTexture texture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2), expected.data() + 67);
    texture.setOrientation(eQELTOrientUp);
    EXPECT_EQ(expected, savedBytes(texture));

    const CQELTexture loaded = loadBoth(expected);
    ASSERT_EQ(16u, loaded.getTextureDataSize());
    expectSameHeader(texture, loaded);
    EXPECT_EQ(15u, loaded.getMetaDataSize());
    EXPECT_EQ(eQELTOrientUp, loaded.getOrientation(eQELTAxisY));
    EXPECT_EQ(0, memcmp(expected.data() + 67, loaded.getDataPtr(), 16));
}

TEST(TextureQEL, RoundTripKeepsHeaderMetaDataAndData)
{
    CQELTexture texture(CQELTextureHeader(PixelType('b', 'g', 'r', 0, 5, 6, 5, 0).PixelTypeID, 5, 7, 1, 3, 2, 6,
                                          eQELTCSpacesRGB, eQELTVarTypeUnsignedShortNorm, true));
    for (uint64_t i = 0; i < texture.getTextureDataSize(); ++i)
        texture.getDataPtr()[i] = static_cast<uint8_t>(i * 31 + 5);
    texture.setBorder(1, 2, 3);
    texture.setCubeMapOrder("XxYyZz");
    texture.setBumpMap(0.25f, "xyz");
    MetaDataBlock foreign;
    foreign.DevFOURCC = 0x41424344;
    foreign.u32Key = 9;
    foreign.Data = new uint8_t[5]{9, 8, 7, 6, 5};
    foreign.u32DataSize = 5;
    texture.addMetaData(foreign);
    texture.setOrientation(static_cast<EQELTOrientation>(eQELTOrientLeft | eQELTOrientOut));
    texture.addPaddingMetaData(16);

    const Bytes file = savedBytes(texture);
    ASSERT_EQ(52u + texture.getMetaDataSize() + texture.getTextureDataSize(), file.size());
    EXPECT_EQ(0u, (52 + texture.getMetaDataSize()) % 16);
    const CQELTexture loaded = loadBoth(file);
    ASSERT_EQ(texture.getTextureDataSize(), loaded.getTextureDataSize());
    expectSameHeader(texture, loaded);
    EXPECT_EQ(0, memcmp(texture.getDataPtr(), loaded.getDataPtr(), texture.getTextureDataSize()));
    EXPECT_EQ(file, savedBytes(loaded));
}

TEST(TextureQEL, MetaDataEdgeCases)
{
    // The declared metadata size is smaller than the first block. Read from a file, the block is
    // not taken and the data starts at offset 52. A file image in memory takes the block and its
    // data follows the block; an image that ends inside that data is refused.
    Bytes small = headerV3(QELStandard8PixelType.PixelTypeID, 2, 2, 10);
    putBlock(small, 0x034C4551, 3, {0, 2, 0});
    putCounting(small, 16);
    ASSERT_EQ(52u + 15u + 16u, small.size());
    const CQELTexture notTaken = loadFile(small);
    ASSERT_EQ(16u, notTaken.getTextureDataSize());
    EXPECT_EQ(0u, notTaken.getMetaDataSize());
    EXPECT_FALSE(notTaken.hasMetaData(0x034C4551, 3));
    EXPECT_EQ(0, memcmp(small.data() + 52, notTaken.getDataPtr(), 16));
    const CQELTexture taken(small.data(), small.size());
    ASSERT_EQ(16u, taken.getTextureDataSize());
    EXPECT_EQ(15u, taken.getMetaDataSize());
    EXPECT_EQ(2, taken.getOrientation(eQELTAxisY));
    EXPECT_EQ(0, memcmp(small.data() + 67, taken.getDataPtr(), 16));
    const CQELTexture cut(small.data(), 52 + 16);
    EXPECT_EQ(0u, cut.getTextureDataSize());
    EXPECT_EQ(16u, loadFile(Bytes(small.begin(), small.begin() + 52 + 16)).getTextureDataSize());
    // Blocks are taken until they cover the declared size; one that ends past the image is refused.
    Bytes twoBlocks = headerV3(QELStandard8PixelType.PixelTypeID, 2, 2, 16);
    putBlock(twoBlocks, 0x034C4551, 5, {});
    putBlock(twoBlocks, 0x034C4551, 3, {0, 2, 0});
    putCounting(twoBlocks, 16);
    const CQELTexture both(twoBlocks.data(), twoBlocks.size());
    ASSERT_EQ(16u, both.getTextureDataSize());
    EXPECT_EQ(27u, both.getMetaDataSize());
    EXPECT_EQ(0, memcmp(twoBlocks.data() + 79, both.getDataPtr(), 16));
    Bytes pastTheEnd = headerV3(QELStandard8PixelType.PixelTypeID, 2, 2, 10);
    put32(pastTheEnd, 0x034C4551);
    put32(pastTheEnd, 3);
    put32(pastTheEnd, 1000);
    putCounting(pastTheEnd, 16);
    EXPECT_EQ(0u, CQELTexture(pastTheEnd.data(), pastTheEnd.size()).getTextureDataSize());

    // A padding block of size 0 is present without data.
    Bytes padded = headerV3(QELStandard8PixelType.PixelTypeID, 2, 2, 12);
    putBlock(padded, 0x034C4551, 5, {});
    putCounting(padded, 16);
    const CQELTexture withPadding = loadBoth(padded);
    ASSERT_EQ(16u, withPadding.getTextureDataSize());
    EXPECT_TRUE(withPadding.hasMetaData(0x034C4551, 5));
    EXPECT_EQ(nullptr, withPadding.getMetaData(0x034C4551, 5).Data);
    EXPECT_EQ(12u, withPadding.getMetaDataSize());

    // An orientation block of size 0 is held but reads as no orientation.
    Bytes emptyOrientation = headerV3(QELStandard8PixelType.PixelTypeID, 2, 2, 12);
    putBlock(emptyOrientation, 0x034C4551, 3, {});
    putCounting(emptyOrientation, 16);
    const CQELTexture noBytes = loadBoth(emptyOrientation);
    ASSERT_EQ(16u, noBytes.getTextureDataSize());
    EXPECT_EQ(0, noBytes.getOrientation(eQELTAxisY));
}

TEST(TextureQEL, DamagedFilesAreRefusedCleanly)
{
    const uint64_t rgba8 = QELStandard8PixelType.PixelTypeID;
    Bytes endsInBlock = headerV3(rgba8, 2, 2, 15);
    put32(endsInBlock, 0x034C4551);
    put32(endsInBlock, 3);
    put32(endsInBlock, 3);
    endsInBlock.push_back(0);
    Bytes endsInData = orientedFile();
    endsInData.resize(75);
    Bytes badMagic = orientedFile();
    badMagic[3] = 4;
    Bytes shortHeader = orientedFile();
    shortHeader.resize(40);
    Bytes hugeDims = headerV3(rgba8, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, 1, 1, 0xFFFFFFFFu);
    putCounting(hugeDims, 16);
    Bytes wraps32 = headerV3(rgba8, 1, 1, 0, 1, 0x40000000u, 1);
    putCounting(wraps32, 16);
    Bytes hugeLevels = headerV3(rgba8, 1, 1, 0, 0xFFFFFFFFu);
    putCounting(hugeLevels, 16);
    Bytes hugeMetaData = headerV3(rgba8, 2, 2, 0xFFFFFFF0u);
    put32(hugeMetaData, 1);
    put32(hugeMetaData, 1);
    put32(hugeMetaData, 0xFFFFFF00u);
    putCounting(hugeMetaData, 16);
    Bytes noFormat = headerV3(51, 2, 2, 0);
    putCounting(noFormat, 16);
    Bytes zeroLevels = headerV3(rgba8, 2, 2, 0, 0);
    putCounting(zeroLevels, 16);
    Bytes noData = headerV3(rgba8, 2, 2, 0);

    struct Case {
        const char* name;
        const Bytes* file;
    };
    const Bytes empty;
    const Bytes three = {0x51, 0x45, 0x4C};
    const Case cases[] = {
        {"ends inside a block", &endsInBlock}, {"ends inside the data", &endsInData}, {"bad magic", &badMagic},
        {"short header", &shortHeader},        {"x*y*z overflow", &hugeDims},        {"32-bit wrap", &wraps32},
        {"4 billion levels", &hugeLevels},     {"huge metadata", &hugeMetaData},     {"no format", &noFormat},
        {"no levels", &zeroLevels},            {"no data", &noData},                 {"empty", &empty},
        {"three bytes", &three},
    };
    for (const Case& c : cases) {
        const CQELTexture texture = loadBoth(*c.file);
        EXPECT_EQ(0u, texture.getTextureDataSize()) << c.name;
        EXPECT_EQ(nullptr, texture.getDataPtr()) << c.name;
        // The texture is the default one: nothing of the damaged header stays.
        EXPECT_EQ(51u, texture.getPixelType().PixelTypeID) << c.name;
        EXPECT_EQ(0u, texture.getMetaDataSize()) << c.name;
    }
    const CQELTexture nullImage(nullptr, 100);
    EXPECT_EQ(0u, nullImage.getTextureDataSize());
}

TEST(TextureQEL, MetaDataBlockCountIsBounded)
{
    // Each block costs a search of those before it: a file of a million empty blocks (12 MB)
    // would take minutes and gigabytes to load, so more than 4096 blocks are refused.
    struct Case {
        uint32_t blocks;
        bool distinctFourCCs;
        bool loads;
    };
    const Case cases[] = {{4096, false, true}, {4097, false, false}, {4097, true, false}};
    for (const Case& c : cases) {
        Bytes file = headerV3(QELStandard8PixelType.PixelTypeID, 1, 1, 12 * c.blocks);
        for (uint32_t i = 0; i < c.blocks; ++i)
            putBlock(file, c.distinctFourCCs ? i : 7u, c.distinctFourCCs ? 7u : i, {});
        putCounting(file, 4);
        const CQELTexture texture = loadBoth(file);
        EXPECT_EQ(c.loads ? 4u : 0u, texture.getTextureDataSize()) << c.blocks;
        EXPECT_EQ(c.loads ? 12u * c.blocks : 0u, texture.getMetaDataSize()) << c.blocks;
    }
}

TEST(TextureQEL, TruncatedAndBitFlippedCopiesFailCleanly)
{
    CQELTexture texture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 4, 2, 1, 2, 1, 1));
    for (uint64_t i = 0; i < texture.getTextureDataSize(); ++i)
        texture.getDataPtr()[i] = static_cast<uint8_t>(i);
    texture.setOrientation(eQELTOrientUp);
    texture.setBorder(1, 1, 0);
    const Bytes file = savedBytes(texture);
    ASSERT_FALSE(file.empty());
    for (size_t length = 0; length < file.size(); ++length) {
        const Bytes cut(file.begin(), file.begin() + length);
        const CQELTexture loaded(cut.empty() ? nullptr : cut.data(), cut.size());
        EXPECT_EQ(0u, loaded.getTextureDataSize()) << length;
    }
    for (size_t byte = 0; byte < file.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes flipped = file;
            flipped[byte] ^= static_cast<uint8_t>(1u << bit);
            const CQELTexture loaded(flipped.data(), flipped.size());
            EXPECT_TRUE(consistent(loaded)) << byte << " " << bit;
            EXPECT_LE(loaded.getTextureDataSize(), flipped.size()) << byte << " " << bit;
            // Whatever was accepted reads without going out of bounds.
            EXPECT_LE(loaded.getOrientation(eQELTAxisY), 0xFF);
            uint32_t x, y, z;
            loaded.getBorder(x, y, z);
            if (loaded.getTextureDataSize()) {
                uint8_t sum = 0;
                for (uint64_t i = 0; i < loaded.getTextureDataSize(); ++i)
                    sum = static_cast<uint8_t>(sum + loaded.getDataPtr()[i]);
                (void)sum;
            }
        }
    }
}

} // namespace
