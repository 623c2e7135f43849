// End to end: QELTC data in a native container or a KTX file is decoded by the comparison tool exactly as the
// codec decodes it.
#include "Library/Source/Codecs/QELTC/QELTC.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"
#include "tests/Library/Source/Codecs/QELTC/QELTCTestBlocks.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace qeltctest;

namespace {

#ifdef BRINDLE_COMPARE_EXE

/// @brief Writes a one-level version-3 native container holding compressed data of format id.
bool WriteQel(const std::string& path, uint32_t id, uint32_t w, uint32_t h, const std::vector<uint8_t>& data)
{
    const uint32_t header[13] = {0x034C4551u, 0, id, 0, 0, 0, h, w, 1, 1, 1, 1, 0};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(header, 4, 13, f) == 13 && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

/// @brief Writes a one-level KTX 1.1 file (no key/value data) holding data under an OpenGL code.
bool WriteKtx(const std::string& path, uint32_t glInternalFormat, uint32_t glBaseFormat, uint32_t w, uint32_t h,
              const std::vector<uint8_t>& data)
{
    const uint8_t identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    const uint32_t header[13] = {0x04030201u, 0, 1, 0, glInternalFormat, glBaseFormat, w, h, 0, 0, 1, 1, 0};
    const uint32_t imageSize = static_cast<uint32_t>(data.size());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(identifier, 1, 12, f) == 12 && std::fwrite(header, 4, 13, f) == 13 &&
              std::fwrite(&imageSize, 4, 1, f) == 1 && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

/// @brief Writes RGBA8 texels (all opaque) as a 24-bit BMP file.
bool WriteBmp(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba)
{
    bitmap_t* b = new_bitmap(int(w), int(h), 1, nullptr);
    if (!b) return false;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const RGBA c = At(rgba, w, x, y);
            bitmap_set_pixel_rgba(b, int(x), int(y), c[0], c[1], c[2], c[3]);
        }
    const int ok = bitmap_write(b, path.c_str(), 0);
    delete_bitmap(b);
    return ok == 1;
}

/// @brief Runs the tool and returns its standard output; status receives its exit status.
std::string RunTool(const std::string& arguments, int& status)
{
    std::string output;
    FILE* p = popen((std::string(BRINDLE_COMPARE_EXE) + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (!p) {
        status = -1;
        return output;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) output += buffer;
    status = pclose(p);
    return output;
}
#endif

} // namespace

TEST(QELTCToolTest, QelAndKtxFilesOfEveryQELTCFormatCompareEqualToTheirDecoding)
{
#ifndef BRINDLE_COMPARE_EXE
    GTEST_SKIP() << "the comparison tool is not part of this build";
#else
    struct Format {
        uint32_t id;
        bool b2bpp;
        uint32_t version;
        uint32_t glInternalFormat, glBaseFormat;
    };
    const uint32_t RGB = 0x1907, RGBA = 0x1908;
    const Format formats[] = {{0, true, 0, 0x8C01, RGB},   {1, true, 0, 0x8C03, RGBA}, {2, false, 0, 0x8C00, RGB},
                              {3, false, 0, 0x8C02, RGBA}, {4, true, 1, 0x9137, RGBA}, {5, false, 1, 0x9138, RGBA}};
    const uint32_t w = 32, h = 16;
    for (const Format& f : formats) {
        SCOPED_TRACE("format id " + std::to_string(f.id));
        // Random blocks made opaque: standard modes, opaque flags set (bit 15 is v2's hard flag).
        std::vector<uint8_t> data = RandomBytes(size_t(w) * h * (f.b2bpp ? 2 : 4) / 8, 40 + f.id);
        for (size_t i = 0; i < data.size(); i += 8) {
            data[i + 4] &= 0xFE;
            data[i + 7] |= 0x80;
            if (f.version == 0) data[i + 5] |= 0x80;
        }
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        ASSERT_EQ(qeltexture::QELTCDecompress(data.data(), rgba.data(), w, h, f.b2bpp, f.version), w * h * 4);
        const std::string qel = brindletest::scratchPath("qeltc_tool", std::to_string(f.id) + ".qel");
        const std::string ktx = brindletest::scratchPath("qeltc_tool", std::to_string(f.id) + ".ktx");
        const std::string bmp = brindletest::scratchPath("qeltc_tool", std::to_string(f.id) + ".bmp");
        ASSERT_TRUE(WriteQel(qel, f.id, w, h, data));
        ASSERT_TRUE(WriteKtx(ktx, f.glInternalFormat, f.glBaseFormat, w, h, data));
        ASSERT_TRUE(WriteBmp(bmp, w, h, rgba));
        for (const std::string& container : {qel, ktx}) {
            SCOPED_TRACE(container);
            int status = 0;
            const std::string same = RunTool("-1 " + container + " -2 " + bmp + " -maxdifference", status);
            EXPECT_EQ(status, 0);
            EXPECT_NE(same.find("All=0.000"), std::string::npos) << same;
        }
        // One changed texel shows as a difference, so the comparison really looked at the data.
        rgba[0] ^= 0x40;
        ASSERT_TRUE(WriteBmp(bmp, w, h, rgba));
        int status = 0;
        const std::string changed = RunTool("-1 " + qel + " -2 " + bmp + " -maxdifference", status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(changed.find("Red=64.000"), std::string::npos) << changed;
        std::remove(qel.c_str());
        std::remove(ktx.c_str());
        std::remove(bmp.c_str());
    }
#endif
}
