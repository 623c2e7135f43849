#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Library/Source/Texture/Texture.h"
#include "tests/Library/Source/Texture/ContainerTestFiles.h"
#include "tests/Library/Source/Texture/QELFileBytes.h"
#include "tests/TestSupport.h"

using namespace qeltexture;

namespace {

/// A scratch directory removed with its files at the end of each test.
class TextureFiles : public ::testing::Test {
protected:
    /// @brief Checks that the scratch directory exists.
    void SetUp() override { ASSERT_TRUE(m_scratch.ok()); }
    /// @brief A path inside the scratch directory.
    std::string path(const std::string& name) const { return m_scratch.file(name); }
    /// @brief True when the file exists.
    static bool exists(const std::string& file) { return brindletest::fileExists(file); }
    /// @brief The bytes of a file (empty when it cannot be read).
    static std::vector<uint8_t> readAll(const std::string& file) { return brindletest::readFile(file); }
    /// @brief Writes bytes to a file.
    static void writeAll(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(brindletest::writeFile(file, bytes));
    }

    brindletest::TempDir m_scratch{"brindle-texture"};
};

/// @brief A texture of the given header whose bytes count up from a seed.
CQELTexture countingTexture(const CQELTextureHeader& header, uint8_t seed = 0)
{
    CQELTexture texture(header);
    for (uint64_t i = 0; i < texture.getTextureDataSize(); ++i)
        texture.getDataPtr()[i] = static_cast<uint8_t>(seed + i * 7);
    return texture;
}

TEST(Texture, DefaultTextureHasNoData)
{
    const CQELTexture texture;
    EXPECT_EQ(0u, texture.getTextureDataSize());
    EXPECT_EQ(0u, texture.getDataSize());
    EXPECT_EQ(nullptr, texture.getDataPtr(0, 0, 0));
    EXPECT_EQ(51u, texture.getPixelType().PixelTypeID);
}

TEST(Texture, DataLayoutAndAddresses)
{
    const CQELTextureHeader header(QELStandard8PixelType.PixelTypeID, 4, 4, 1, 3, 2, 6);
    const CQELTexture texture(header);
    EXPECT_EQ(1008u, texture.getTextureDataSize());
    EXPECT_EQ(1008u, texture.getDataSize());
    uint8_t* base = texture.getDataPtr(0, 0, 0);
    ASSERT_NE(nullptr, base);
    struct Case {
        uint32_t level, member, face;
        long offset; ///< -1: null
    };
    const Case cases[] = {
        {0, 0, 0, 0},     {0, 0, 1, 64},     {0, 1, 0, 384},    {1, 0, 0, 768},        {1, 1, 2, 896},
        {2, 1, 5, 1004},  {3, 0, 0, -1},     {0, 2, 0, -1},     {0, 0, 6, -1},         {0xFFFFFFFFu, 0, 0, -1},
    };
    for (const Case& c : cases) {
        uint8_t* p = texture.getDataPtr(c.level, c.member, c.face);
        if (c.offset < 0)
            EXPECT_EQ(nullptr, p) << c.level << " " << c.member << " " << c.face;
        else
            EXPECT_EQ(c.offset, p - base) << c.level << " " << c.member << " " << c.face;
    }
    // New data is zero-filled.
    for (uint32_t i = 0; i < 1008; ++i)
        ASSERT_EQ(0, base[i]);
}

TEST(Texture, ConstructionCopyAndAssignmentAreDeep)
{
    const CQELTextureHeader header(QELStandard8PixelType.PixelTypeID, 2, 2);
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CQELTexture texture(header, pixels);
    ASSERT_EQ(16u, texture.getTextureDataSize());
    EXPECT_EQ(0, memcmp(pixels, texture.getDataPtr(), 16));
    texture.setOrientation(eQELTOrientUp);

    CQELTexture copy(texture);
    CQELTexture assigned;
    assigned = texture;
    CQELTexture& itself = assigned;
    assigned = itself;
    texture.getDataPtr()[0] = 99;
    texture.setOrientation(eQELTOrientLeft);
    for (const CQELTexture* t : {&copy, &assigned}) {
        ASSERT_EQ(16u, t->getTextureDataSize());
        EXPECT_EQ(1, t->getDataPtr()[0]);
        EXPECT_EQ(16, t->getDataPtr()[15]);
        EXPECT_EQ(eQELTOrientUp, t->getHeader().getOrientation(eQELTAxisY));
        EXPECT_EQ(0, t->getHeader().getOrientation(eQELTAxisX));
    }
    CQELTexture empty;
    copy = empty;
    EXPECT_EQ(0u, copy.getTextureDataSize());
    EXPECT_EQ(nullptr, copy.getDataPtr());
    const CQELTexture copyOfEmpty(empty);
    EXPECT_EQ(0u, copyOfEmpty.getTextureDataSize());

    // A header whose data does not fit 32 bits gives no data.
    const CQELTexture huge(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 65536, 65536), pixels);
    EXPECT_EQ(0u, huge.getTextureDataSize());
    EXPECT_EQ(nullptr, huge.getDataPtr());
    // A header whose total data size is 0 gets a buffer of no bytes: data size 0, and the start of
    // its one image (of no bytes) is that buffer; copies keep one too. Without array members there
    // is no image to address.
    const CQELTexture noFormat(CQELTextureHeader(), pixels);
    EXPECT_EQ(0u, noFormat.getTextureDataSize());
    EXPECT_NE(nullptr, noFormat.getDataPtr(0, 0, 0));
    const CQELTexture copyOfNoFormat(noFormat);
    EXPECT_EQ(0u, copyOfNoFormat.getTextureDataSize());
    EXPECT_NE(nullptr, copyOfNoFormat.getDataPtr(0, 0, 0));
    const CQELTexture noMembers(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2, 1, 1, 0));
    EXPECT_EQ(0u, noMembers.getTextureDataSize());
    EXPECT_EQ(nullptr, noMembers.getDataPtr(0, 0, 0));
    EXPECT_FALSE(noMembers.saveFile("/nonexistent-dir/never.qel"));
}

TEST(Texture, MovesAndAdoptionHandOverTheBuffer)
{
    CQELTextureHeader header(QELStandard8PixelType.PixelTypeID, 2, 2);
    header.setOrientation(eQELTOrientUp);
    uint8_t* owned = new uint8_t[16];
    for (int i = 0; i < 16; ++i)
        owned[i] = static_cast<uint8_t>(i + 1);
    CQELTexture adopted(header, owned, 16);
    EXPECT_EQ(owned, adopted.getDataPtr()); // taken over, not copied
    EXPECT_EQ(eQELTOrientUp, adopted.getHeader().getOrientation(eQELTAxisY));

    CQELTexture moved(std::move(adopted));
    EXPECT_EQ(owned, moved.getDataPtr());
    EXPECT_EQ(0u, adopted.getTextureDataSize()); // the source is left without data
    EXPECT_EQ(nullptr, adopted.getDataPtr());

    CQELTexture target(header, static_cast<const void*>(nullptr));
    target = std::move(moved);
    EXPECT_EQ(owned, target.getDataPtr());
    EXPECT_EQ(16, target.getDataPtr()[15]);
    EXPECT_EQ(eQELTOrientUp, target.getHeader().getOrientation(eQELTAxisY));
    EXPECT_EQ(nullptr, moved.getDataPtr());

    // A buffer whose size is not the header's is freed (the sanitizer build sees a leak otherwise).
    const CQELTexture wrongSize(header, new uint8_t[8], 8);
    EXPECT_EQ(0u, wrongSize.getTextureDataSize());
    EXPECT_EQ(nullptr, wrongSize.getDataPtr());
}

TEST(Texture, AddressesStayInsideTheBufferWhenTheHeaderGrows)
{
    CQELTexture texture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2));
    texture.setNumFaces(6);
    texture.setWidth(64);
    EXPECT_EQ(nullptr, texture.getDataPtr(0, 0, 5));
    EXPECT_EQ(nullptr, texture.getDataPtr(0, 0, 0));
}

TEST(Texture, AddressesOfLongLevelChains)
{
    // Every level from 32 on is 1 x 1: 100 levels of a 2 x 1 texture take 8 + 99 * 4 bytes, and
    // level L starts at 8 + (L - 1) * 4.
    CQELTexture texture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 1, 2, 1, 100, 1, 2));
    ASSERT_EQ(2u * (8 + 99 * 4), texture.getTextureDataSize());
    uint8_t* base = texture.getDataPtr();
    struct Case {
        uint32_t level, face;
        long offset;
    };
    const Case cases[] = {{1, 0, 16}, {32, 1, 16 + 31 * 8 + 4}, {33, 0, 16 + 32 * 8}, {99, 1, 16 + 98 * 8 + 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.offset, texture.getDataPtr(c.level, 0, c.face) - base) << c.level;
    // A hostile level count costs no more than a short one: the address lies beyond the buffer.
    texture.setNumMIPLevels(0xFFFFFFFFu);
    EXPECT_EQ(nullptr, texture.getDataPtr(0xFFFFFFFEu, 0, 0));
    EXPECT_EQ(base + 16, texture.getDataPtr(1, 0, 0));
}

TEST(Texture, PaddingAlignsTheData)
{
    struct Case {
        uint32_t metaDataBefore, alignment;
        bool added;
        uint32_t paddingSize;
    };
    const Case cases[] = {{0, 16, true, 0}, {15, 16, true, 1}, {15, 1, false, 0}, {15, 0, false, 0}, {3, 4, true, 1}};
    for (const Case& c : cases) {
        CQELTexture texture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2));
        if (c.metaDataBefore == 15)
            texture.setOrientation(eQELTOrientUp);
        else if (c.metaDataBefore == 3) {
            MetaDataBlock odd;
            odd.DevFOURCC = 0x99;
            odd.u32Key = 1;
            odd.Data = new uint8_t[3]();
            odd.u32DataSize = 3;
            texture.addMetaData(odd);
            texture.addMetaData(odd);
            EXPECT_EQ(15u, texture.getMetaDataSize());
        }
        texture.addPaddingMetaData(c.alignment);
        EXPECT_EQ(c.added, texture.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataPadding)) << c.alignment;
        if (c.added) {
            EXPECT_EQ(c.paddingSize, texture.getMetaData(QELTEX_CURR_IDENT, eQELTMetaDataPadding).u32DataSize);
            EXPECT_EQ(0u, (52 + texture.getMetaDataSize()) % c.alignment);
        }
    }
}

TEST_F(TextureFiles, SaveChoosesTheWriterByExtension)
{
    const CQELTexture texture = countingTexture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2));
    struct Case {
        const char* name;
        const char* written; ///< the file that must exist afterwards
    };
    const Case cases[] = {
        {"a.Qel", "a.Qel"},
        {"b.QEL", "b.QEL"},
        {"c.bin", "c.bin.qel"},
        {"noext", "noext.qel"},
        {"d.ktx2", "d.ktx2.qel"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(texture.saveFile(path(c.name).c_str())) << c.name;
        EXPECT_TRUE(exists(path(c.written))) << c.name;
        const CQELTexture loaded(path(c.written).c_str());
        EXPECT_EQ(16u, loaded.getTextureDataSize()) << c.name;
    }
    EXPECT_FALSE(exists(path("a.Qel.qel")));
    // A dotted directory name does not make an extension for saving: "dir.old/file" becomes
    // "dir.old/file.qel".
    ASSERT_EQ(0, system(("mkdir '" + path("dir.old") + "'").c_str()));
    EXPECT_TRUE(texture.saveFile(path("dir.old/file").c_str()));
    EXPECT_TRUE(exists(path("dir.old/file.qel")));
    // KTX and DDS, in any case, never go to the native writer.
    for (const char* name : {"e.KTX", "f.dds"}) {
        texture.saveFile(path(name).c_str());
        EXPECT_FALSE(exists(path(std::string(name) + ".qel"))) << name;
    }
    // A path without a dot is its own extension: the bare word "ktx" is a KTX file.
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    ASSERT_EQ(0, chdir(m_scratch.path().c_str()));
    texture.saveFile("ktx");
    const bool nativeWritten = exists("ktx.qel");
    ASSERT_EQ(0, chdir(previous));
    EXPECT_FALSE(nativeWritten);
    // The C header's array is named after the file, cut before its first dot.
    EXPECT_TRUE(texture.saveFile(path("dir.old/tex.v1.h").c_str()));
    const std::vector<uint8_t> header = readAll(path("dir.old/tex.v1.h"));
    const std::string text(header.begin(), header.end());
    EXPECT_NE(std::string::npos, text.find(" tex[]")) << text.substr(0, 200);
    // A file that cannot be created fails.
    EXPECT_FALSE(texture.saveFile(path("missing/dir/x.qel").c_str()));
}

TEST_F(TextureFiles, FailedWritesLeaveNoFile)
{
    // No data: refused before anything is written, an existing file stays as it was.
    const CQELTexture empty;
    writeAll(path("keep.qel"), {1, 2, 3});
    EXPECT_FALSE(empty.saveFile(path("keep.qel").c_str()));
    EXPECT_EQ(3u, readAll(path("keep.qel")).size());
    EXPECT_FALSE(empty.saveFile(path("none.qel").c_str()));
    EXPECT_FALSE(exists(path("none.qel")));

    // A header changed after the data was made describes more than the buffer: the writer refuses
    // and the file it began is removed.
    CQELTexture grown = countingTexture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2));
    grown.setWidth(8);
    EXPECT_FALSE(grown.saveFile(path("grown.qel").c_str()));
    EXPECT_FALSE(exists(path("grown.qel")));
    EXPECT_FALSE(grown.saveFileLegacyQEL(path("grown.legacy").c_str(), eOGL));
    EXPECT_FALSE(exists(path("grown.legacy")));
}

/// @brief The bytes of the array a C header export holds: every 0x.. item after its opening brace.
std::vector<uint8_t> arrayOfCHeader(const std::vector<uint8_t>& file)
{
    const std::string text(file.begin(), file.end());
    std::vector<uint8_t> bytes;
    for (size_t at = text.find("0x", text.find('{')); at != std::string::npos; at = text.find("0x", at + 4))
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
    return bytes;
}

TEST_F(TextureFiles, EveryWriterKeepsEverySurfaceOrRefusesTheTexture)
{
    // Each container either reads back every MIP level, array member, face and depth slice that was
    // written, or its save refuses the texture before opening the file: a DDS or legacy header
    // tells one face from a six-face cube map and nothing more, a legacy header has no depth.
    enum Writer { eNative, eKTX, eDDS, eCHeader, eLegacy };
    const struct {
        Writer writer;
        const char* name;
    } writers[] = {{eNative, "t.qel"}, {eKTX, "t.ktx"}, {eDDS, "t.dds"}, {eCHeader, "t.h"}, {eLegacy, "t.legacy"}};
    auto save = [](Writer writer, const CQELTexture& texture, const std::string& file) {
        return writer == eLegacy ? texture.saveFileLegacyQEL(file.c_str(), eOGL) : texture.saveFile(file.c_str());
    };
    auto load = [](Writer writer, const std::string& file) {
        if (writer != eCHeader)
            return CQELTexture(file.c_str());
        const std::vector<uint8_t> image = arrayOfCHeader(readAll(file));
        return CQELTexture(image.data(), image.size());
    };
    for (const auto& w : writers) {
        const std::string file = path(w.name);
        for (uint32_t members : {1u, 2u, 3u})
            for (uint32_t faces : {1u, 2u, 3u, 5u, 6u, 7u})
                for (uint32_t depth : {1u, 3u})
                    for (uint32_t levels : {1u, 3u}) {
                        SCOPED_TRACE(std::string(w.name) + " members " + std::to_string(members) + " faces " +
                                     std::to_string(faces) + " depth " + std::to_string(depth) + " levels " +
                                     std::to_string(levels));
                        const CQELTexture texture = countingTexture(
                            CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 4, 8, depth, levels, members, faces),
                            static_cast<uint8_t>(members * 16 + faces));
                        const bool oneOrSixFaces = faces == 1 || faces == 6;
                        const bool holds = w.writer == eDDS      ? oneOrSixFaces
                                           : w.writer == eLegacy ? oneOrSixFaces && depth == 1
                                                                 : true;
                        ASSERT_EQ(holds, save(w.writer, texture, file));
                        if (!holds) {
                            EXPECT_FALSE(exists(file));
                            continue;
                        }
                        const CQELTexture back = load(w.writer, file);
                        ASSERT_EQ(0, remove(file.c_str()));
                        containertest::expectSameTexture(back, texture);
                    }
        // A refused texture leaves a file already at the path as it was.
        if (w.writer == eDDS || w.writer == eLegacy) {
            const CQELTexture twoFaces =
                countingTexture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2, 1, 1, 2, 2));
            writeAll(file, {1, 2, 3});
            EXPECT_FALSE(save(w.writer, twoFaces, file));
            EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), readAll(file)) << w.name;
        }
    }
}

TEST_F(TextureFiles, LoadChoosesTheReaderByExtension)
{
    const CQELTexture texture = countingTexture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2));
    ASSERT_TRUE(texture.saveFile(path("source.qel").c_str()));
    const std::vector<uint8_t> bytes = readAll(path("source.qel"));
    struct Case {
        const char* name;
        bool native;
    };
    const Case cases[] = {
        {"t.png", true},     {"plain", true},     {"t.qel", true}, {"t.KTX", false},
        {"t.tar.dds", false}, {"t.Astc", false}, {"t.ktx2", true},
    };
    for (const Case& c : cases) {
        writeAll(path(c.name), bytes);
        const CQELTexture loaded(path(c.name).c_str());
        // A native container read by another reader is not recognised: no data.
        EXPECT_EQ(c.native ? 16u : 0u, loaded.getTextureDataSize()) << c.name;
        if (c.native) {
            EXPECT_EQ(0, memcmp(texture.getDataPtr(), loaded.getDataPtr(), 16)) << c.name;
        }
    }
    const CQELTexture byString(CQELTString(path("t.png").c_str()));
    EXPECT_EQ(16u, byString.getTextureDataSize());
    const CQELTexture missing(path("absent.qel").c_str());
    EXPECT_EQ(0u, missing.getTextureDataSize());
    const CQELTexture nullPath(static_cast<const char*>(nullptr));
    EXPECT_EQ(0u, nullPath.getTextureDataSize());
}

} // namespace
