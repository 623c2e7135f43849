// Damaged files: valid files of every format with bytes changed, fields set to extremes and tails
// cut off must load as a clean failure or as a complete image, never crash or read out of
// bounds (run under the sanitizer build).
#include "Image/QELBitmap.h"

#include "tests/Image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using qeltexture::CQELBitmap;
using namespace imagetest;

namespace {

// A small deterministic generator for the mutations.
class Mutator {
public:
    /// @brief Next pseudo-random 32-bit value.
    uint32_t next()
    {
        m_uState = m_uState * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(m_uState >> 33);
    }
    /// @brief A damaged copy of the file: bytes changed, a field pushed to an extreme, or cut.
    Bytes mutate(const Bytes& file)
    {
        Bytes out = file;
        switch (next() % 4) {
        case 0: // a few random bytes anywhere
            for (uint32_t n = 1 + next() % 4; n > 0; --n) out[next() % out.size()] = uint8_t(next());
            break;
        case 1: // a header byte (sizes, types, counts, offsets) set to an extreme
            out[next() % std::min<size_t>(out.size(), 64)] = (next() & 1) ? 0xFF : 0x00;
            break;
        case 2: // cut short
            out.resize(next() % out.size());
            break;
        default: // a header byte changed and the tail cut
            out[next() % std::min<size_t>(out.size(), 64)] ^= uint8_t(1u << (next() % 8));
            out.resize(out.size() - next() % (out.size() / 2 + 1));
            break;
        }
        return out;
    }

private:
    uint64_t m_uState = 0x2545F4914F6CDD1Dull;
};

// Sends standard error to /dev/null while alive (the JPEG and PNG libraries report every
// damaged file there).
class QuietStandardError {
public:
    /// @brief Redirects standard error.
    QuietStandardError()
    {
        fflush(stderr);
        m_iSaved = dup(2);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    /// @brief Restores standard error.
    ~QuietStandardError()
    {
        fflush(stderr);
        if (m_iSaved >= 0) {
            dup2(m_iSaved, 2);
            close(m_iSaved);
        }
    }

private:
    int m_iSaved = -1;
};

} // namespace

TEST(ImageMutation, DamagedFilesFailCleanlyOrLoadWhole)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Bytes picture = testPicture(9, 6, false);
    CQELBitmap source(9, 6, const_cast<unsigned char*>(picture.data()), false);
    std::vector<std::pair<std::string, Bytes>> seeds;
    const struct {
        CQELBitmap::EQELImageTypes type;
        const char* name;
    } written[] = {{CQELBitmap::eBMP, "seed.bmp"}, {CQELBitmap::eJPEG, "seed.jpg"},
                   {CQELBitmap::ePNG, "seed.png"}, {CQELBitmap::eTGA, "seed.tga"}};
    for (const auto& w : written) {
        ASSERT_TRUE(source.saveFile(dir.file(w.name).c_str(), w.type));
        seeds.emplace_back(w.name, readFile(dir.file(w.name)));
    }
    // A run-length encoded 8-bit BMP and a run-length encoded colour-mapped TGA.
    Bytes rleBmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0};
    u32(rleBmp, 40);
    u32(rleBmp, 5);
    u32(rleBmp, 3);
    u16(rleBmp, 1);
    u16(rleBmp, 8);
    u32(rleBmp, 1);
    fill(rleBmp, 12, 0);
    u32(rleBmp, 2);
    u32(rleBmp, 0);
    rleBmp.insert(rleBmp.end(), {10, 20, 30, 0, 40, 50, 60, 0});
    rleBmp.insert(rleBmp.end(), {5, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 2, 2, 0, 3, 1, 0, 1});
    seeds.emplace_back("rle.bmp", rleBmp);
    Bytes rleTga = {0, 1, 9, 0, 0, 3, 0, 24, 0, 0, 0, 0, 4, 0, 3, 0, 8, 0};
    rleTga.insert(rleTga.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    rleTga.insert(rleTga.end(), {0x83, 1, 0x02, 0, 2, 1, 0x84, 2});
    seeds.emplace_back("rle.tga", rleTga);

    QuietStandardError quiet;
    Mutator mutator;
    for (const auto& seed : seeds) {
        const std::string path = dir.file("mutant-" + seed.first);
        {
            ASSERT_TRUE(writeFile(path, seed.second));
            CQELBitmap intact(path.c_str());
            ASSERT_NE(intact.getDataPtr(), nullptr) << seed.first;
        }
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(writeFile(path, mutator.mutate(seed.second)));
            CQELBitmap mutant(path.c_str());
            if (mutant.getDataPtr() == nullptr) {
                EXPECT_EQ(mutant.getWidth(), 0u);
                EXPECT_EQ(mutant.getHeight(), 0u);
                continue;
            }
            // A loaded image is whole: reading its last byte is in bounds.
            ASSERT_GT(uint64_t(mutant.getWidth()) * mutant.getHeight(), 0u) << seed.first;
            volatile unsigned char last =
                mutant.getDataPtr()[uint64_t(mutant.getWidth()) * mutant.getHeight() * 4 - 1];
            (void)last;
        }
    }
}
