// Container readers under damaged input: valid QEL (versions 1 to 3), KTX, DDS and ASTC files
// written by the library, read back cut to every length, with seeded bit flips and garbled bytes,
// and hand-made hostile headers (sizes that overflow 32 and 64 bits, MIP counts of 0 and 255,
// metadata and key/value sizes past the file). Every read must end in a clean failure (data size
// 0) or in a texture whose buffer matches its own header; nothing may crash, read out of bounds
// or allocate a buffer sized from an unchecked field.
#include "Library/Source/Texture/Texture.h"

#include "Image/QELBitmap.h"

#include "tests/Library/Source/Texture/QELFileBytes.h"
#include "tests/RobustnessUtil.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace qeltexture;
using namespace robusttest;

namespace {

/// A valid container file and how strictly its truncated copies are judged.
struct Fixture {
    std::string name;
    std::string extension; ///< chooses the reader, dot included
    Bytes bytes;
    size_t tail = 0;        ///< trailing padding bytes whose loss need not fail the load
    bool fromMemory = false; ///< the native container is also read from memory
};

/// @brief A deterministic fill pattern for texture data.
Bytes pattern(uint64_t size, uint32_t salt)
{
    Bytes out(size);
    for (uint64_t i = 0; i < size; ++i) out[i] = uint8_t(i * 37u + salt * 101u + (i >> 5));
    return out;
}

/// @brief A texture of the given shape filled with the pattern.
CQELTexture patternTexture(uint64_t pixelFormat, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                        uint32_t members, uint32_t faces, uint32_t salt)
{
    CQELTextureHeader header(pixelFormat, height, width, depth, levels, members, faces);
    return brindletest::makeTexture(header, pattern(header.getDataSize64(-1, true, true), salt));
}

/// @brief Checks what a reader left: a clean failure (no data) or data matching the header's own
/// sizes, every byte of it readable, and metadata whose queries stay inside their blocks.
void expectCleanOrConsistent(const CQELTexture& texture, const std::string& what)
{
    SCOPED_TRACE(what);
    const uint64_t size = texture.getTextureDataSize();
    // The metadata queries read the standard blocks, which a damaged file may have shortened.
    uint32_t bw = 0, bh = 0, bd = 0;
    texture.getBorder(bw, bh, bd);
    (void)texture.getOrientation(eQELTAxisX);
    (void)texture.getOrientation(eQELTAxisY);
    (void)texture.getOrientation(eQELTAxisZ);
    (void)texture.getBumpMapScale();
    (void)texture.getBumpMapOrder();
    (void)texture.getCubeMapOrder();
    const uint32_t atlasCount = texture.getNumTextureAtlasMembers();
    const float* atlas = texture.getTextureAtlasData();
    if (atlasCount > 0) {
        ASSERT_NE(atlas, nullptr);
        touchBytes(reinterpret_cast<const uint8_t*>(atlas), uint64_t(atlasCount) * 4);
    }
    if (size == 0) return;
    ASSERT_EQ(size, texture.getDataSize64(-1, true, true)) << "data size differs from the header's total";
    ASSERT_LE(size, 0xFFFFFFFFull) << "data larger than the 32-bit sizes the containers store";
    const uint8_t* base = texture.getDataPtr(0, 0, 0);
    ASSERT_NE(base, nullptr);
    touchBytes(base, size);
    const uint64_t levels = texture.getNumMIPLevels(), members = texture.getNumArrayMembers(),
                   faces = texture.getNumFaces();
    if (levels * members * faces > 4096) return;
    for (uint32_t l = 0; l < levels; ++l)
        for (uint32_t m = 0; m < members; ++m)
            for (uint32_t f = 0; f < faces; ++f) {
                const uint8_t* p = texture.getDataPtr(l, m, f);
                ASSERT_NE(p, nullptr) << "level " << l << " member " << m << " face " << f;
                ASSERT_LE(uint64_t(p - base) + texture.getDataSize64(int32_t(l), false, false), size)
                    << "level " << l << " member " << m << " face " << f << " ends past the buffer";
            }
    // A damaged but loaded texture still copies deeply.
    CQELTexture copy(texture);
    EXPECT_EQ(copy.getTextureDataSize(), size);
}

/// Reads files through the path constructor (and native images from memory) from one scratch dir.
class ContainerReading {
public:
    /// @brief Reads the bytes as a file of the given extension and checks the result; true when
    /// the reader produced data.
    bool readFile(const Bytes& bytes, const std::string& extension, const std::string& what)
    {
        const std::string path = m_dir.file("input" + extension);
        EXPECT_TRUE(writeFile(path, bytes)) << what;
        CaseScope scope(what + " (file " + extension + ")");
        CQELTexture texture(path.c_str());
        expectCleanOrConsistent(texture, what + " (file)");
        return texture.getTextureDataSize() != 0;
    }
    /// @brief Reads the bytes as a native container image in memory, from a buffer of exactly
    /// their size; true when the reader produced data.
    bool readMemory(const Bytes& bytes, const std::string& what)
    {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
        if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
        CaseScope scope(what + " (memory)");
        CQELTexture texture(exact.get(), uint64_t(bytes.size()));
        expectCleanOrConsistent(texture, what + " (memory)");
        return texture.getTextureDataSize() != 0;
    }
    /// @brief The scratch directory.
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
};

/// @brief Writes a texture through saveFile and returns the file's bytes.
Bytes savedBytes(const TempDir& dir, const CQELTexture& texture, const std::string& fileName)
{
    const std::string path = dir.file(fileName);
    EXPECT_TRUE(texture.saveFile(CQELTString(path.c_str()))) << fileName;
    return robusttest::readFile(path);
}

/// @brief Writes a texture as a legacy version-2 container and returns the file's bytes.
Bytes savedLegacyBytes(const TempDir& dir, const CQELTexture& texture, const std::string& fileName)
{
    const std::string path = dir.file(fileName);
    EXPECT_TRUE(texture.saveFileLegacyQEL(CQELTString(path.c_str()), eOGL)) << fileName;
    return robusttest::readFile(path);
}

/// @brief Writes a texture as an ASTC file and returns the file's bytes.
Bytes savedASTCBytes(const TempDir& dir, const CQELTexture& texture, const std::string& fileName)
{
    const std::string path = dir.file(fileName);
    EXPECT_TRUE(texture.saveASTCFile(CQELTString(path.c_str()))) << fileName;
    return robusttest::readFile(path);
}

/// @brief The valid files of every container form, written by the library's own writers.
std::vector<Fixture> buildFixtures(const TempDir& dir)
{
    std::vector<Fixture> out;
    const uint64_t rgba8 = QELStandard8PixelType.PixelTypeID;
    const uint64_t rgb8 = PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID;
    const uint64_t l8 = PixelType('l', 0, 0, 0, 8, 0, 0, 0).PixelTypeID;

    {   // Version 3 with every standard metadata block, a block of its own FourCC, padding, three
        // MIP levels, two array members and six faces.
        CQELTexture t = patternTexture(rgba8, 5, 3, 1, 3, 2, 6, 1);
        t.setOrientation(EQELTOrientation(eQELTOrientLeft | eQELTOrientUp));
        t.setCubeMapOrder("XxYyZz");
        t.setBumpMap(1.5f, "xyz");
        t.setBorder(1, 2, 0);
        const float atlas[4] = {0.f, 0.25f, 0.5f, 1.f};
        t.setTextureAtlas(atlas, 4);
        MetaDataBlock own;
        own.DevFOURCC = 0x41424344;
        own.u32Key = 7;
        own.u32DataSize = 5;
        own.Data = new uint8_t[5]{1, 2, 3, 4, 5};
        t.addMetaData(own);
        t.addPaddingMetaData(16);
        out.push_back({"qel3_rgba8_meta_mips_members_faces", ".qel", savedBytes(dir, t, "a.qel"), 0, true});
    }
    out.push_back({"qel3_rgb8_volume_mips", ".qel", savedBytes(dir, patternTexture(rgb8, 3, 2, 4, 2, 1, 1, 2), "b.qel"),
                   0, true});
    out.push_back({"qel3_etc1_mips", ".qel", savedBytes(dir, patternTexture(eQELTPF_ETC1, 8, 8, 1, 3, 1, 1, 3), "c.qel"),
                   0, true});
    {   // Legacy version 2 with MIP levels, and a cube map; version 1 is the same single-surface
        // file with the 44-byte header (no magic, no surface count).
        const Bytes v2 = savedLegacyBytes(dir, patternTexture(rgba8, 4, 4, 1, 3, 1, 1, 4), "d.qel");
        out.push_back({"qel2_rgba8_mips", ".qel", v2, 0, true});
        out.push_back({"qel2_rgba8_cube", ".qel", savedLegacyBytes(dir, patternTexture(rgba8, 2, 2, 1, 2, 1, 6, 5), "e.qel"),
                       0, true});
        if (v2.size() > 52) {
            Bytes v1(v2.begin(), v2.begin() + 44);
            v1.insert(v1.end(), v2.begin() + 52, v2.end());
            set32(v1, 0, 44);
            out.push_back({"qel1_rgba8_mips", ".qel", v1, 0, true});
        }
    }
    {   // KTX: an array with MIP levels, padded RGB rows with orientation, an ETC1 cube map.
        out.push_back({"ktx_rgba8_array_mips", ".ktx", savedBytes(dir, patternTexture(rgba8, 5, 3, 1, 3, 2, 1, 6), "f.ktx")});
        CQELTexture rgb = patternTexture(rgb8, 3, 2, 1, 1, 1, 1, 7);
        rgb.setOrientation(EQELTOrientation(eQELTOrientUp | eQELTOrientOut));
        // The last row's 3 bytes of padding end the file.
        out.push_back({"ktx_rgb8_padded_rows", ".ktx", savedBytes(dir, rgb, "g.ktx"), 3});
        out.push_back({"ktx_rgba8_volume_mips", ".ktx", savedBytes(dir, patternTexture(rgba8, 4, 4, 3, 2, 1, 1, 15), "o.ktx")});
        out.push_back({"ktx_etc1_cube_mips", ".ktx", savedBytes(dir, patternTexture(eQELTPF_ETC1, 8, 8, 1, 2, 1, 6, 8), "h.ktx")});
    }
    {   // DDS: the mask form, the DX10 form with array members and with a volume, the FourCC form.
        out.push_back({"dds_mask_l8_mips", ".dds", savedBytes(dir, patternTexture(l8, 4, 4, 1, 3, 1, 1, 9), "i.dds")});
        out.push_back({"dds_dx10_rgba8_array", ".dds", savedBytes(dir, patternTexture(rgba8, 4, 2, 1, 2, 3, 1, 10), "j.dds")});
        out.push_back({"dds_dx10_rgba8_cube_array", ".dds", savedBytes(dir, patternTexture(rgba8, 2, 2, 1, 2, 2, 6, 16), "p.dds")});
        out.push_back({"dds_dx10_rgba8_volume", ".dds", savedBytes(dir, patternTexture(rgba8, 4, 4, 4, 2, 1, 1, 11), "k.dds")});
        out.push_back({"dds_fourcc_dxt1_cube_mips", ".dds",
                       savedBytes(dir, patternTexture(eQELTPF_DXT1, 8, 8, 1, 2, 1, 6, 12), "l.dds")});
    }
    {   // ASTC: a 2D footprint on a size that is no multiple of it, and a 3D footprint.
        out.push_back({"astc_6x6_13x7", ".astc", savedASTCBytes(dir, patternTexture(eQELTPF_ASTC_6x6, 13, 7, 1, 1, 1, 1, 13), "m.astc")});
        out.push_back({"astc_4x4x4_8x8x5", ".astc",
                       savedASTCBytes(dir, patternTexture(eQELTPF_ASTC_4x4x4, 8, 8, 5, 1, 1, 1, 14), "n.astc")});
    }
    {   // Files of independent tools: an uncompressed DDS from ImageMagick, an ASTC file from astcenc.
        std::vector<unsigned char> rgba(13 * 9 * 4);
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 29 + (i >> 3));
        CQELBitmap bitmap(13, 9, rgba.data(), true);
        const std::string png = dir.file("source.png");
        if (bitmap.saveFile(png.c_str(), CQELBitmap::ePNG)) {
            const std::string dds = dir.file("magick.dds");
            if (haveConvert()) {
                EXPECT_TRUE(runImageMagick("'" + png + "' -define dds:compression=none -define dds:mipmaps=0 DDS:'" +
                                           dds + "'"));
                out.push_back({"magick_dds_a8r8g8b8", ".dds", robusttest::readFile(dds)});
            }
            const std::string astc = dir.file("astcenc.astc");
            const std::string command = "/usr/bin/astcenc -cl '" + png + "' '" + astc + "' 5x4 -fast >/dev/null 2>&1";
            if (access("/usr/bin/astcenc", X_OK) == 0) {
                EXPECT_EQ(std::system(command.c_str()), 0) << command;
                out.push_back({"astcenc_5x4_13x9", ".astc", robusttest::readFile(astc)});
            }
        }
    }
    return out;
}

// Every fixture loads whole; this is what the damaged copies are measured against.
TEST(ReaderRobustness, ValidFilesLoad)
{
    ContainerReading reading;
    ASSERT_TRUE(reading.dir().ok());
    for (const Fixture& f : buildFixtures(reading.dir())) {
        ASSERT_FALSE(f.bytes.empty()) << f.name << ": the writer produced no file";
        EXPECT_TRUE(reading.readFile(f.bytes, f.extension, f.name + " whole")) << f.name;
        if (f.fromMemory) {
            EXPECT_TRUE(reading.readMemory(f.bytes, f.name + " whole")) << f.name;
        }
    }
}

// A file cut short anywhere before its last data byte is refused: no data, no over-read.
TEST(ReaderRobustness, TruncatedFilesAreRefused)
{
    ContainerReading reading;
    ASSERT_TRUE(reading.dir().ok());
    for (const Fixture& f : buildFixtures(reading.dir())) {
        for (size_t length : truncationLengths(f.bytes.size())) {
            const Bytes cut(f.bytes.begin(), f.bytes.begin() + long(length));
            const std::string what = f.name + " truncated to " + std::to_string(length) + " of " +
                                     std::to_string(f.bytes.size());
            const bool strict = length + f.tail < f.bytes.size();
            const bool loaded = reading.readFile(cut, f.extension, what);
            if (strict) {
                EXPECT_FALSE(loaded) << what << ": a truncated file loaded as a whole texture";
            }
            if (f.fromMemory) {
                const bool loadedMemory = reading.readMemory(cut, what);
                if (strict) {
                    EXPECT_FALSE(loadedMemory) << what << ": a truncated image loaded from memory";
                }
            }
        }
    }
}

// Seeded bit flips, garbled bytes, extreme fields and shifted bytes: clean failure or a texture
// consistent with its own header.
TEST(ReaderRobustness, DamagedFilesFailCleanlyOrLoadConsistently)
{
    ContainerReading reading;
    ASSERT_TRUE(reading.dir().ok());
    uint32_t seed = 1000;
    for (const Fixture& f : buildFixtures(reading.dir())) {
        for (const Mutation& m : makeMutations(f.bytes, ++seed, mutationCount(250))) {
            const std::string what = f.name + " " + m.name;
            reading.readFile(m.data, f.extension, what);
            if (f.fromMemory) reading.readMemory(m.data, what);
        }
    }
}

/// A hand-made hostile file: the reader must refuse it without a crash or a huge allocation.
struct HostileCase {
    std::string name;
    std::string extension;
    Bytes bytes;
    bool mustFail = true;  ///< false: loading is allowed when the result is consistent
};

/// @brief A native version-3 header.
Bytes qel3Header(uint64_t pixelFormat, uint32_t width, uint32_t height, uint32_t depth, uint32_t members,
                 uint32_t faces, uint32_t levels, uint32_t metaSize, uint32_t colourSpace = 0, uint32_t channelType = 0)
{
    qeltexture_test::HeaderV3Fields f{pixelFormat, width, height};
    f.depth = depth;
    f.members = members;
    f.faces = faces;
    f.levels = levels;
    f.metaDataSize = metaSize;
    f.colourSpace = colourSpace;
    f.channelType = channelType;
    return qeltexture_test::headerV3Bytes(f);
}

/// @brief Appends a metadata block header (FourCC, key, size) and the given data bytes.
void putBlock(Bytes& b, uint32_t fourCC, uint32_t key, uint32_t declaredSize, const Bytes& data)
{
    put32(b, fourCC);
    put32(b, key);
    put32(b, declaredSize);
    b.insert(b.end(), data.begin(), data.end());
}

/// @brief A legacy version-2 (or, with v1, version-1) header with an RGBA8888 legacy code.
Bytes legacyHeader(bool v1, uint32_t width, uint32_t height, uint32_t mipCount, uint32_t pixelWord,
                   uint32_t dataSize, uint32_t surfaces)
{
    Bytes b;
    put32(b, v1 ? 44 : 52);
    put32(b, height);
    put32(b, width);
    put32(b, mipCount);
    put32(b, pixelWord);
    put32(b, dataSize);
    put32(b, 32);
    put32(b, 0xFF);
    put32(b, 0xFF00);
    put32(b, 0xFF0000);
    put32(b, 0xFF000000);
    if (!v1) {
        put32(b, 0x214C4551);
        put32(b, surfaces);
    }
    return b;
}

/// @brief A KTX header of an RGBA8 texture (GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA8).
Bytes ktxHeader(uint32_t width, uint32_t height, uint32_t depth, uint32_t elements, uint32_t faces, uint32_t levels,
                uint32_t keyValueBytes, uint32_t internalFormat = 0x8058)
{
    Bytes b = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    put32(b, 0x04030201);
    put32(b, 0x1401);
    put32(b, 1);
    put32(b, 0x1908);
    put32(b, internalFormat);
    put32(b, 0x1908);
    put32(b, width);
    put32(b, height);
    put32(b, depth);
    put32(b, elements);
    put32(b, faces);
    put32(b, levels);
    put32(b, keyValueBytes);
    return b;
}

/// @brief A DDS header of an A8R8G8B8 mask-form texture, or of the DX10 form when dx10 is set.
Bytes ddsHeader(uint32_t flags, uint32_t width, uint32_t height, uint32_t depth, uint32_t mipCount, uint32_t caps2,
                bool dx10, uint32_t dxgiFormat = 28, uint32_t dimension = 3, uint32_t arraySize = 1, uint32_t misc = 0)
{
    Bytes b = {'D', 'D', 'S', ' '};
    put32(b, 124);
    put32(b, flags);
    put32(b, height);
    put32(b, width);
    put32(b, width * 4);
    put32(b, depth);
    put32(b, mipCount);
    fill(b, 44, 0);
    put32(b, 32);                       // ddspf.dwSize
    put32(b, dx10 ? 0x4 : 0x41);        // FourCC, or RGB with alpha
    put32(b, dx10 ? 0x30315844 : 0);    // "DX10"
    put32(b, dx10 ? 0 : 32);
    put32(b, dx10 ? 0 : 0xFF0000);
    put32(b, dx10 ? 0 : 0xFF00);
    put32(b, dx10 ? 0 : 0xFF);
    put32(b, dx10 ? 0 : 0xFF000000);
    put32(b, 0x1000);
    put32(b, caps2);
    fill(b, 12, 0);
    if (dx10) {
        put32(b, dxgiFormat);
        put32(b, dimension);
        put32(b, misc);
        put32(b, arraySize);
        put32(b, 0);
    }
    return b;
}

/// @brief An ASTC header with the given footprint and 24-bit sizes.
Bytes astcHeader(uint8_t x, uint8_t y, uint8_t z, uint32_t width, uint32_t height, uint32_t depth)
{
    Bytes b;
    put32(b, 0x5CA1AB13);
    put8(b, x);
    put8(b, y);
    put8(b, z);
    for (uint32_t v : {width, height, depth}) {
        put8(b, v);
        put8(b, v >> 8);
        put8(b, v >> 16);
    }
    return b;
}

/// @brief Appends n pattern bytes.
Bytes withData(Bytes b, size_t n)
{
    const Bytes d = pattern(n, 99);
    b.insert(b.end(), d.begin(), d.end());
    return b;
}

/// @brief The first n bytes.
Bytes prefix(Bytes b, size_t n)
{
    b.resize(n);
    return b;
}

/// @brief The hostile container files.
std::vector<HostileCase> hostileCases()
{
    const uint64_t rgba8 = QELStandard8PixelType.PixelTypeID;
    const uint64_t r8 = PixelType('r', 0, 0, 0, 8, 0, 0, 0).PixelTypeID;
    const uint32_t QEL = 0x034C4551;
    std::vector<HostileCase> c;
    // Native version 3.
    c.push_back({"qel3 16384x16384 rgba8 (1 GiB) with 16 data bytes", ".qel", withData(qel3Header(rgba8, 16384, 16384, 1, 1, 1, 1, 0), 16)});
    c.push_back({"qel3 65536x65536 rgba8 (16 GiB, past 32 bits)", ".qel", withData(qel3Header(rgba8, 65536, 65536, 1, 1, 1, 1, 0), 16)});
    c.push_back({"qel3 0xFFFFFFFF^3 rgba8 (x*y*z past 64 bits)", ".qel", withData(qel3Header(rgba8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1, 1, 0), 16)});
    c.push_back({"qel3 0x80000000x2 r8 x 2 members (2^32 bytes wraps to 0)", ".qel", withData(qel3Header(r8, 0x80000000, 2, 1, 2, 1, 1, 0), 16)});
    c.push_back({"qel3 1x1 r8 65536 members x 65536 faces (2^32 bytes)", ".qel", withData(qel3Header(r8, 1, 1, 1, 65536, 65536, 1, 0), 16)});
    c.push_back({"qel3 members and faces 0xFFFFFFFF", ".qel", withData(qel3Header(rgba8, 2, 2, 1, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0), 16)});
    c.push_back({"qel3 2x2 MIP count 0", ".qel", withData(qel3Header(rgba8, 2, 2, 1, 1, 1, 0, 0), 16), false});
    c.push_back({"qel3 2x2 MIP count 255, data of one level", ".qel", withData(qel3Header(rgba8, 2, 2, 1, 1, 1, 255, 0), 16)});
    c.push_back({"qel3 4096x4096 MIP count 0xFFFFFFFF", ".qel", withData(qel3Header(rgba8, 4096, 4096, 1, 1, 1, 0xFFFFFFFF, 0), 16)});
    c.push_back({"qel3 width 0, height 0, depth 0", ".qel", withData(qel3Header(rgba8, 0, 0, 0, 1, 1, 1, 0), 16), false});
    c.push_back({"qel3 unknown compressed id 200", ".qel", withData(qel3Header(200, 4, 4, 1, 1, 1, 1, 0), 64), false});
    c.push_back({"qel3 layout of 255-bit channels", ".qel",
                 withData(qel3Header(PixelType('r', 'g', 'b', 'a', 255, 255, 255, 255).PixelTypeID, 2, 2, 1, 1, 1, 1, 0), 600), false});
    c.push_back({"qel3 colour space and channel type 0xFFFFFFFF", ".qel",
                 withData(qel3Header(rgba8, 2, 2, 1, 1, 1, 1, 0, 0xFFFFFFFF, 0xFFFFFFFF), 16), false});
    c.push_back({"qel3 etc1 0xFFFFFFFD x 4 (block rounding past 32 bits)", ".qel", withData(qel3Header(eQELTPF_ETC1, 0xFFFFFFFD, 4, 1, 1, 1, 1, 0), 64)});
    c.push_back({"qel3 qeltc 2bpp 0xFFFFFFFF x 0xFFFFFFFF", ".qel", withData(qel3Header(eQELTPF_QELTCI_2bpp_RGB, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1, 1, 1, 0), 64)});
    c.push_back({"qel3 astc 12x12 0xFFFFFFFF x 0xFFFFFFFF", ".qel", withData(qel3Header(eQELTPF_ASTC_12x12, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1, 1, 1, 0), 64)});
    c.push_back({"qel3 1-bit layout 0xFFFFFFFF x 9 (bit count past 32 bits)", ".qel",
                 withData(qel3Header(PixelType('r', 0, 0, 0, 1, 0, 0, 0).PixelTypeID, 0xFFFFFFFF, 9, 1, 1, 1, 1, 0), 64)});
    c.push_back({"qel3 metadata size 0x7FFFFFFF past the file", ".qel", withData(qel3Header(rgba8, 2, 2, 1, 1, 1, 1, 0x7FFFFFFF), 16)});
    c.push_back({"qel3 metadata size 0xFFFFFFFF past the file", ".qel", withData(qel3Header(rgba8, 2, 2, 1, 1, 1, 1, 0xFFFFFFFF), 16)});
    {
        Bytes b = qel3Header(rgba8, 2, 2, 1, 1, 1, 1, 12 + 0x7FFFFFF0u);
        putBlock(b, QEL, 9, 0x7FFFFFF0u, {});
        c.push_back({"qel3 metadata block of 0x7FFFFFF0 bytes past the file", ".qel", withData(b, 16)});
    }
    {
        Bytes b = qel3Header(rgba8, 2, 2, 1, 1, 1, 1, 20);
        putBlock(b, QEL, 9, 0xFFFFFFF8u, {1, 2, 3, 4, 5, 6, 7, 8});
        c.push_back({"qel3 metadata block size 0xFFFFFFF8 (12 + size wraps 32 bits)", ".qel", withData(b, 16)});
    }
    {
        Bytes b = qel3Header(rgba8, 2, 2, 1, 1, 1, 1, 0xFFFFFFFF);
        for (int i = 0; i < 40; ++i) putBlock(b, QEL, 100 + i, 0, {});
        c.push_back({"qel3 many empty blocks, metadata size 0xFFFFFFFF", ".qel", withData(b, 16)});
    }
    {   // Standard blocks shorter than their keys need: the texture loads, the queries stay inside.
        Bytes b = qel3Header(rgba8, 2, 2, 1, 1, 6, 1, 12 * 6 + 1 + 2 + 3 + 5);
        putBlock(b, QEL, 3, 0, {});              // orientation without bytes
        putBlock(b, QEL, 1, 2, {1, 2});          // bump map without its scale
        putBlock(b, QEL, 0, 3, {1, 2, 3});       // atlas of less than one float
        putBlock(b, QEL, 4, 5, {1, 2, 3, 4, 5}); // border of less than two widths
        putBlock(b, QEL, 2, 0, {});              // cube-map order without letters
        putBlock(b, QEL, 3, 1, {1});             // orientation of one axis only (replaces the first)
        c.push_back({"qel3 short standard metadata blocks", ".qel", withData(b, 16 * 6), false});
    }
    // Legacy versions 1 and 2 (legacy code 0x12 is OGL RGBA8888).
    c.push_back({"qel2 16384x16384 with 16 data bytes", ".qel", withData(legacyHeader(false, 16384, 16384, 0, 0x12, 16, 1), 16)});
    c.push_back({"qel2 0xFFFFFFFF x 0xFFFFFFFF", ".qel", withData(legacyHeader(false, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0x12, 16, 1), 16)});
    c.push_back({"qel2 MIP count 0xFFFFFFFF", ".qel", withData(legacyHeader(false, 2, 2, 0xFFFFFFFF, 0x12 | 0x100, 16, 1), 16)});
    c.push_back({"qel2 MIP count 254 (255 levels)", ".qel", withData(legacyHeader(false, 2, 2, 254, 0x12 | 0x100, 16, 1), 16)});
    c.push_back({"qel2 surfaces 0xFFFFFFFF", ".qel", withData(legacyHeader(false, 2, 2, 0, 0x12, 16, 0xFFFFFFFF), 16)});
    c.push_back({"qel2 cube map with surfaces 0xFFFFFFFF", ".qel", withData(legacyHeader(false, 2, 2, 0, 0x12 | 0x1000, 16, 0xFFFFFFFF), 16)});
    c.push_back({"qel2 surfaces 0", ".qel", withData(legacyHeader(false, 2, 2, 0, 0x12, 16, 0), 16), false});
    c.push_back({"qel2 unknown legacy code 0xFF", ".qel", withData(legacyHeader(false, 2, 2, 0, 0xFF, 16, 1), 16), false});
    c.push_back({"qel2 header only", ".qel", legacyHeader(false, 2, 2, 0, 0x12, 16, 1)});
    c.push_back({"qel1 16384x16384 with 16 data bytes", ".qel", withData(legacyHeader(true, 16384, 16384, 0, 0x12, 16, 1), 16)});
    c.push_back({"qel1 0xFFFFFFFF x 0xFFFFFFFF MIP count 0xFFFFFFFF", ".qel",
                 withData(legacyHeader(true, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x12 | 0x100, 16, 1), 16)});
    c.push_back({"qel1 header cut to 20 bytes", ".qel", prefix(legacyHeader(true, 2, 2, 0, 0x12, 16, 1), 20)});
    // KTX.
    c.push_back({"ktx 16384x16384 rgba8 header only (1 GiB)", ".ktx", ktxHeader(16384, 16384, 0, 0, 1, 1, 0)});
    c.push_back({"ktx 16384x16384 rgba8 imageSize 0x40000000, 16 data bytes", ".ktx",
                 [] { Bytes b = ktxHeader(16384, 16384, 0, 0, 1, 1, 0); put32(b, 0x40000000); return withData(b, 16); }()});
    c.push_back({"ktx 0xFFFFFFFF^3 rgba8", ".ktx", withData(ktxHeader(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1, 1, 0), 20)});
    c.push_back({"ktx 2x2 elements and faces 0xFFFFFFFF", ".ktx", withData(ktxHeader(2, 2, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0), 20)});
    c.push_back({"ktx 1x1 65536 elements x 65536 faces (2^32 bytes wraps)", ".ktx", withData(ktxHeader(1, 1, 0, 65536, 65536, 1, 0), 20)});
    c.push_back({"ktx 2x2 faces 0", ".ktx", withData(ktxHeader(2, 2, 0, 0, 0, 1, 0), 20), false});
    c.push_back({"ktx 2x2 MIP count 0", ".ktx", withData(ktxHeader(2, 2, 0, 0, 1, 0, 0), 20), false});
    c.push_back({"ktx 2x2 MIP count 255, one level stored", ".ktx", [] { Bytes b = ktxHeader(2, 2, 0, 0, 1, 255, 0); put32(b, 16); return withData(b, 16); }()});
    c.push_back({"ktx 4096x4096 MIP count 0xFFFFFFFF", ".ktx", withData(ktxHeader(4096, 4096, 0, 0, 1, 0xFFFFFFFF, 0), 20)});
    c.push_back({"ktx width 0", ".ktx", [] { Bytes b = ktxHeader(0, 2, 0, 0, 1, 1, 0); put32(b, 0); return b; }(), false});
    c.push_back({"ktx etc1 0xFFFFFFFD x 4 (block rounding past 32 bits)", ".ktx",
                 [] {
                     Bytes b = ktxHeader(0xFFFFFFFD, 4, 0, 0, 1, 1, 0, 0x8D64);
                     set32(b, 16, 0);
                     set32(b, 24, 0);
                     put32(b, 8);
                     return withData(b, 8);
                 }()});
    c.push_back({"ktx bytesOfKeyValueData 0xFFFFFFFF", ".ktx", withData(ktxHeader(2, 2, 0, 0, 1, 1, 0xFFFFFFFF), 20)});
    c.push_back({"ktx bytesOfKeyValueData 0xFFFFFFFC with one pair", ".ktx",
                 [] { Bytes b = ktxHeader(2, 2, 0, 0, 1, 1, 0xFFFFFFFC); put32(b, 4); put32(b, 0x41414141); return withData(b, 20); }()});
    c.push_back({"ktx keyAndValueByteSize 0xFFFFFFFF", ".ktx",
                 [] { Bytes b = ktxHeader(2, 2, 0, 0, 1, 1, 8); put32(b, 0xFFFFFFFF); put32(b, 0); put32(b, 16); return withData(b, 16); }()});
    c.push_back({"ktx keyAndValueByteSize 0x7FFFFFF0", ".ktx",
                 [] { Bytes b = ktxHeader(2, 2, 0, 0, 1, 1, 8); put32(b, 0x7FFFFFF0); put32(b, 0); put32(b, 16); return withData(b, 16); }()});
    c.push_back({"ktx key/value pair larger than its block", ".ktx",
                 [] {
                     Bytes b = ktxHeader(2, 2, 0, 0, 1, 1, 20);
                     put32(b, 40);
                     const char key[] = "KTXOrientation";
                     b.insert(b.end(), key, key + 15);
                     fill(b, 1, 'S');
                     put32(b, 16);
                     return withData(b, 16);
                 }()});
    c.push_back({"ktx orientation key without terminator at end of file", ".ktx",
                 [] {
                     Bytes b = ktxHeader(2, 2, 0, 0, 1, 1, 20);
                     put32(b, 16);
                     const char key[] = "KTXOrientationXX";
                     b.insert(b.end(), key, key + 16);
                     return b;
                 }()});
    c.push_back({"ktx imageSize 0xFFFFFFFF", ".ktx", [] { Bytes b = ktxHeader(2, 2, 0, 0, 1, 1, 0); put32(b, 0xFFFFFFFF); return withData(b, 16); }()});
    c.push_back({"ktx imageSize 0xFFFFFFFD exceeds the file (2 levels)", ".ktx", [] { Bytes b = ktxHeader(2, 2, 0, 0, 1, 2, 0); put32(b, 0xFFFFFFFD); return withData(b, 40); }()});
    c.push_back({"ktx unknown internal format", ".ktx", [] { Bytes b = ktxHeader(2, 2, 0, 0, 1, 1, 0, 0xDEAD); put32(b, 16); return withData(b, 16); }()});
    c.push_back({"ktx 63 bytes", ".ktx", prefix(ktxHeader(2, 2, 0, 0, 1, 1, 0), 63)});
    // DDS (flags: caps, height, width, pixel format; 0x20000 MIP count; 0x800000 depth).
    c.push_back({"dds 16384x16384 argb8 header only (1 GiB)", ".dds", ddsHeader(0x1007, 16384, 16384, 1, 1, 0, false)});
    c.push_back({"dds 0xFFFFFFFF x 0xFFFFFFFF x 0xFFFFFFFF", ".dds", withData(ddsHeader(0x801007, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0, false), 64)});
    c.push_back({"dds 65536x65536 (past 32 bits)", ".dds", withData(ddsHeader(0x1007, 65536, 65536, 1, 1, 0, false), 64)});
    c.push_back({"dds MIP count 0xFFFFFFFF", ".dds", withData(ddsHeader(0x21007, 4096, 4096, 1, 0xFFFFFFFF, 0, false), 64)});
    c.push_back({"dds MIP count 0", ".dds", withData(ddsHeader(0x21007, 2, 2, 1, 0, 0, false), 16), false});
    c.push_back({"dds MIP count 255, one level stored", ".dds", withData(ddsHeader(0x21007, 2, 2, 1, 255, 0, false), 16)});
    c.push_back({"dds cube 8192x8192 header only", ".dds", ddsHeader(0x1007, 8192, 8192, 1, 1, 0xFE00, false)});
    c.push_back({"dds width 0", ".dds", ddsHeader(0x1007, 0, 2, 1, 1, 0, false), false});
    c.push_back({"dds dxt1 0xFFFFFFFD x 0xFFFFFFFD (block rounding past 32 bits)", ".dds",
                 [] {
                     Bytes b = ddsHeader(0x1007, 0xFFFFFFFD, 0xFFFFFFFD, 1, 1, 0, false);
                     set32(b, 80, 0x4);
                     set32(b, 84, 0x31545844);
                     for (size_t at = 88; at < 108; at += 4) set32(b, at, 0);
                     return withData(b, 64);
                 }()});
    c.push_back({"dds dx10 arraySize 0xFFFFFFFF", ".dds", withData(ddsHeader(0x1007, 2, 2, 1, 1, 0, true, 28, 3, 0xFFFFFFFF), 64)});
    c.push_back({"dds dx10 cube arraySize 0x2AAAAAAB (6 x members wraps 32 bits)", ".dds",
                 withData(ddsHeader(0x1007, 1, 1, 1, 1, 0, true, 28, 3, 0x2AAAAAAB, 0x4), 64)});
    c.push_back({"dds dx10 extension header cut to 12 of 20 bytes", ".dds",
                 [] { Bytes b = ddsHeader(0x1007, 2, 2, 1, 1, 0, true); b.resize(140); return b; }()});
    c.push_back({"dds dx10 resourceDimension 5", ".dds", withData(ddsHeader(0x1007, 2, 2, 1, 1, 0, true, 28, 5), 16)});
    c.push_back({"dds dx10 unknown dxgiFormat 9999", ".dds", withData(ddsHeader(0x1007, 2, 2, 1, 1, 0, true, 9999), 16), false});
    c.push_back({"dds dx10 volume 4096^3 (x*y*z past 32 bits)", ".dds", withData(ddsHeader(0x801007, 4096, 4096, 4096, 1, 0, true, 28, 4), 64)});
    c.push_back({"dds 127 bytes", ".dds", prefix(ddsHeader(0x1007, 2, 2, 1, 1, 0, false), 127)});
    c.push_back({"dds dwSize 0xFFFFFFFF", ".dds", [] { Bytes b = withData(ddsHeader(0x1007, 2, 2, 1, 1, 0, false), 16); set32(b, 4, 0xFFFFFFFF); return b; }()});
    // ASTC.
    c.push_back({"astc 4x4 32768x32768 (1 GiB) header only", ".astc", astcHeader(4, 4, 1, 32768, 32768, 1)});
    c.push_back({"astc 4x4x4 0xFFFFFF^3 (past 64 bits in texels x bits)", ".astc", withData(astcHeader(4, 4, 4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF), 64)});
    c.push_back({"astc 12x12 0xFFFFFF x 0xFFFFFF (past 32 bits)", ".astc", withData(astcHeader(12, 12, 1, 0xFFFFFF, 0xFFFFFF, 1), 64)});
    c.push_back({"astc size 0x0x0", ".astc", astcHeader(4, 4, 1, 0, 0, 0), false});
    c.push_back({"astc footprint 0x0x0", ".astc", withData(astcHeader(0, 0, 0, 4, 4, 1), 16)});
    c.push_back({"astc footprint 2x2x1", ".astc", withData(astcHeader(2, 2, 1, 4, 4, 1), 64)});
    c.push_back({"astc footprint 3x3x1", ".astc", withData(astcHeader(3, 3, 1, 4, 4, 1), 64)});
    c.push_back({"astc footprint 7x7x7", ".astc", withData(astcHeader(7, 7, 7, 4, 4, 1), 64)});
    c.push_back({"astc footprint 4x4x2", ".astc", withData(astcHeader(4, 4, 2, 4, 4, 1), 64)});
    c.push_back({"astc footprint 255x255x255", ".astc", withData(astcHeader(255, 255, 255, 4, 4, 1), 64)});
    c.push_back({"astc 15 bytes", ".astc", prefix(astcHeader(4, 4, 1, 4, 4, 1), 15)});
    return c;
}

// Hand-made hostile headers: refused (or, where marked, loaded consistently), with no crash, no
// over-read and no buffer allocated from the unchecked sizes.
TEST(ReaderRobustness, HostileHeadersAreRefusedWithoutHugeAllocations)
{
    ContainerReading reading;
    ASSERT_TRUE(reading.dir().ok());
    for (const HostileCase& h : hostileCases()) {
        ASSERT_FALSE(h.bytes.empty()) << h.name;
        const long before = peakResidentKiB();
        const bool loaded = reading.readFile(h.bytes, h.extension, h.name);
        if (h.mustFail) {
            EXPECT_FALSE(loaded) << h.name << ": a hostile file loaded";
        }
        if (h.extension == ".qel") {
            const bool loadedMemory = reading.readMemory(h.bytes, h.name);
            if (h.mustFail) {
                EXPECT_FALSE(loadedMemory) << h.name << ": a hostile image loaded from memory";
            }
        }
        const long grown = peakResidentKiB() - before;
        EXPECT_LT(grown, kHugeAllocationKiB) << h.name << ": reading a " << h.bytes.size()
                                             << "-byte file raised peak memory by " << grown / 1024 << " MiB";
    }
}

// The memory reader is given the image's size: a null image or a size of 0 or 1 is nothing.
TEST(ReaderRobustness, MemoryReaderEdgeSizes)
{
    CQELTexture none(nullptr, 0);
    EXPECT_EQ(none.getTextureDataSize(), 0u);
    CQELTexture nullWithSize(nullptr, 1000);
    EXPECT_EQ(nullWithSize.getTextureDataSize(), 0u);
    const uint8_t one[1] = {0x51};
    CQELTexture tiny(one, 1);
    EXPECT_EQ(tiny.getTextureDataSize(), 0u);
}

} // namespace
