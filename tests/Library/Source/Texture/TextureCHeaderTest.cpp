#include "Library/Source/Texture/Texture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace qeltexture;

namespace {

/// @brief A scratch directory of this test process; the name holds a dot on purpose.
std::string tempDir()
{
    const std::string base = std::string(BRINDLE_BINARY_DIR) + "/cont-cheader-tmp";
    mkdir(base.c_str(), 0755);
    const std::string dir = base + "/" + std::to_string(getpid()) + ".old";
    mkdir(dir.c_str(), 0755);
    return dir;
}

/// @brief Reads a whole file as text.
std::string readText(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
}

const char kPreamble[] =
    "/********************************************************** \n"
    " * Brindlecore\n"
    " **********************************************************/\n"
    "\n"
    "#ifndef A8BIT \n"
    " #define A8BIT static const unsigned char\n"
    "#endif\n"
    "\n";

/// @brief The 13 header lines of a 1 x 1 RGBA8 texture with the given metadata size byte.
std::string headerLines(const char* width, const char* height, const char* metaSize)
{
    return std::string("0x51,0x45,0x4c,0x03,\n"
                       "0x00,0x00,0x00,0x00,\n"
                       "0x72,0x67,0x62,0x61,\n"
                       "0x08,0x08,0x08,0x08,\n"
                       "0x00,0x00,0x00,0x00,\n"
                       "0x00,0x00,0x00,0x00,\n") +
           height + "\n" + width + "\n" +
           "0x01,0x00,0x00,0x00,\n"
           "0x01,0x00,0x00,0x00,\n"
           "0x01,0x00,0x00,0x00,\n"
           "0x01,0x00,0x00,0x00,\n" +
           metaSize + "\n";
}

TEST(TextureCHeader, WritesTheFileImageAsAByteArray)
{
    CQELTexture t(CQELTextureHeader(0x0808080861626772ull, 1, 1));
    uint8_t* p = t.getDataPtr(0, 0, 0);
    p[0] = 0x11, p[1] = 0x22, p[2] = 0xAB, p[3] = 0xFF;
    // The array is named after the file, cut at its first dot; the dot in the directory is ignored.
    const std::string dir = tempDir(), path = dir + "/tex.v1.h";
    ASSERT_TRUE(t.saveFile(path.c_str()));
    const std::string expected = std::string(kPreamble) + "A8BIT tex[] = {\n/* Header */\n" +
                                 headerLines("0x01,0x00,0x00,0x00,", "0x01,0x00,0x00,0x00,", "0x00,0x00,0x00,0x00,") +
                                 "\n/* Data */\n0x11,0x22,0xab,0xff,};\n";
    EXPECT_EQ(readText(path), expected);
    remove(path.c_str());
    rmdir(dir.c_str());
}

TEST(TextureCHeader, WritesMetadataBlocksAndBreaksDataLinesEvery32Bytes)
{
    // 10 x 1 RGBA8: 40 data bytes, a line break after the 32nd; one orientation block (y up).
    CQELTexture t(CQELTextureHeader(0x0808080861626772ull, 1, 10));
    uint8_t* p = t.getDataPtr(0, 0, 0);
    for (int i = 0; i < 40; ++i) p[i] = uint8_t(i);
    t.setOrientation(eQELTOrientUp);
    const std::string dir = tempDir(), path = dir + "/flipped.H";
    ASSERT_TRUE(t.saveFile(path.c_str()));
    std::string data;
    char byte[8];
    for (int i = 0; i < 40; ++i) {
        snprintf(byte, sizeof byte, "0x%02x,", i);
        data += byte;
        if (i == 31) data += "\n";
    }
    const std::string expected = std::string(kPreamble) + "A8BIT flipped[] = {\n/* Header */\n" +
                                 headerLines("0x0a,0x00,0x00,0x00,", "0x01,0x00,0x00,0x00,", "0x0f,0x00,0x00,0x00,") +
                                 "\n/* Meta Data */\n"
                                 "0x51,0x45,0x4c,0x03,\n"
                                 "0x03,0x00,0x00,0x00,\n"
                                 "0x03,0x00,0x00,0x00,\n"
                                 "0x00,0x02,0x00,\n"
                                 "\n/* Data */\n" +
                                 data + "};\n";
    EXPECT_EQ(readText(path), expected);
    remove(path.c_str());
    rmdir(dir.c_str());
}

// The array name is the file name made a valid C identifier: every character but an ASCII letter,
// digit or underscore becomes '_', a leading digit gets a '_' before it, and an empty name is "_".
TEST(TextureCHeader, MakesTheArrayNameAValidIdentifier)
{
    const struct { const char* file; const char* name; } cases[] = {
        {"my-tex.h", "my_tex"},  {"tex.h", "tex"},     {"3d tex.h", "_3d_tex"},
        {".h", "_"},             {"_ok9.h", "_ok9"},   {"caf\xc3\xa9.h", "caf__"},
        {"a+b=c.h", "a_b_c"},
    };
    CQELTexture t(CQELTextureHeader(0x0808080861626772ull, 1, 1));
    const std::string dir = tempDir();
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.file;
        ASSERT_TRUE(t.saveFile(path.c_str())) << c.file;
        const std::string text = readText(path);
        remove(path.c_str());
        EXPECT_NE(text.find(std::string("\nA8BIT ") + c.name + "[] = {\n"), std::string::npos) << c.file;
    }
    rmdir(dir.c_str());
}

// A metadata block that holds a size but no bytes is written as that many zero bytes, as the
// native container writes it, so the array stays a consistent file image.
TEST(TextureCHeader, WritesZerosForAMetadataBlockWithoutBytes)
{
    CQELTexture t(CQELTextureHeader(0x0808080861626772ull, 1, 1));
    MetaDataBlock block;
    block.DevFOURCC = 0x41424344;
    block.u32Key = 9;
    block.u32DataSize = 3;
    t.addMetaData(block);
    ASSERT_EQ(t.getMetaDataSize(), 15u);
    const std::string dir = tempDir(), path = dir + "/empty_block.h";
    ASSERT_TRUE(t.saveFile(path.c_str()));
    const std::string text = readText(path);
    remove(path.c_str());
    rmdir(dir.c_str());
    EXPECT_NE(text.find("\n/* Meta Data */\n0x44,0x43,0x42,0x41,\n0x09,0x00,0x00,0x00,\n0x03,0x00,0x00,0x00,\n"
                        "0x00,0x00,0x00,\n\n/* Data */\n"),
              std::string::npos);
}

TEST(TextureCHeader, FailsWhenTheFileCannotBeWritten)
{
    CQELTexture t(CQELTextureHeader(0x0808080861626772ull, 1, 1));
    const std::string dir = tempDir();
    EXPECT_FALSE(t.saveFile((dir + "/no/such/dir/x.h").c_str()));
    rmdir(dir.c_str());
    // A full device: the writes fail and nothing is left claiming success.
    if (access("/dev/full", W_OK) == 0) {
        FILE* full = fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        setvbuf(full, nullptr, _IONBF, 0);
        struct Probe : CQELTexture {
            using CQELTexture::CQELTexture;
            /// @brief Runs the C header writer on an open stream.
            bool write(FILE* f) const { return privateSaveCHeaderFile(f, "x"); }
        };
        Probe probe(CQELTextureHeader(0x0808080861626772ull, 1, 1));
        EXPECT_FALSE(probe.write(full));
        fclose(full);
    }
}

} // namespace
