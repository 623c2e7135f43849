// The T and H encoders, which run through the same per-pixel stages, side by side: on blocks of
// known character every encoder of a mode reports exactly the error of the block it writes, keeps
// a quality floor, and writes the same words on every call.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

using namespace qeltexture;
using etcenctest::Block;

namespace {

/// A block encoder of a mode on a 4x4 block (row width 4): the compact words and the error.
using Encoder = double (*)(const uint8_t* px, unsigned int& c1, unsigned int& c2);

/// One of the two modes: its encoders, its decoding, and the blocks it is measured on.
struct Mode {
    const char* name;
    Encoder fastest;
    Encoder fastestPerceptual; ///< returns the weighted error
    Encoder fast;
    Block (*decode)(unsigned int c1, unsigned int c2);
    Block (*exact)();   ///< a block the mode represents exactly
    uint64_t noiseSeed; ///< seed of the noisy block
    bool fastTriesFastest; ///< one of the fast encoder's candidates is the fastest encoder's
    /// The mode's own further checks of a block, given the fastest encoder's plain and weighted
    /// errors (null: none).
    void (*moreChecks)(const Block& blk, double err, double perceptualErr);
};

/// @brief The T mode's colour-only searches find the fastest encoder's pair and error.
void tColourOnlyForms(const Block& blk, double err, double perceptualErr)
{
    int colours[2] = {-1, -1};
    EXPECT_EQ(compressBlockTHUMB59TFastestOnlyColor(blk.px, 4, 0, 0, colours), err);
    unsigned int c1 = 0, c2 = 0;
    compressBlockTHUMB59TFastest(blk.px, 4, 0, 0, c1, c2);
    EXPECT_EQ(static_cast<unsigned int>(colours[0]), (c1 >> 15) & 0xFFFu);
    EXPECT_EQ(static_cast<unsigned int>(colours[1]), (c1 >> 3) & 0xFFFu);
    EXPECT_EQ(compressBlockTHUMB59TFastestOnlyColorPerceptual1000(blk.px, 4, 0, 0, colours),
              static_cast<unsigned int>(perceptualErr));
}

const Mode kModes[] = {
    {"T",
     [](const uint8_t* px, unsigned int& c1, unsigned int& c2) {
         return compressBlockTHUMB59TFastest(px, 4, 0, 0, c1, c2);
     },
     [](const uint8_t* px, unsigned int& c1, unsigned int& c2) {
         return compressBlockTHUMB59TFastestPerceptual1000(px, 4, 0, 0, c1, c2);
     },
     [](const uint8_t* px, unsigned int& c1, unsigned int& c2) {
         return compressBlockTHUMB59TFast(px, 4, 0, 0, c1, c2);
     },
     etcenctest::decodeT, etcenctest::tBlock, 9, true, tColourOnlyForms},
    {"H",
     [](const uint8_t* px, unsigned int& c1, unsigned int& c2) {
         return compressBlockTHUMB58HFastest(px, 4, 0, 0, c1, c2);
     },
     [](const uint8_t* px, unsigned int& c1, unsigned int& c2) {
         return static_cast<double>(compressBlockTHUMB58HFastestPerceptual1000(px, 4, 0, 0, c1, c2));
     },
     [](const uint8_t* px, unsigned int& c1, unsigned int& c2) {
         return compressBlockTHUMB58HFast(px, 4, 0, 0, c1, c2);
     },
     etcenctest::decodeH, etcenctest::oddDistanceBlock, 13, false, nullptr},
};

/// @brief Prints a mode by its name in test listings.
void PrintTo(const Mode& mode, std::ostream* os)
{
    *os << mode.name;
}

class ETCEncodeTH : public ::testing::TestWithParam<Mode> {};

} // namespace

TEST_P(ETCEncodeTH, EncodersMatchTheirDecodedBlocks)
{
    const Mode& mode = GetParam();
    struct Case {
        const char* name;
        Block blk;
        double floor;
    };
    const uint8_t a[3] = {230, 40, 40};
    const uint8_t b[3] = {30, 60, 220};
    const Case cases[] = {{"exact", mode.exact(), 1e8},
                          {"two colours", etcenctest::twoColourBlock(a, b), 30.0},
                          {"smooth", etcenctest::smoothBlock(), 25.0},
                          {"noisy", etcenctest::noisyBlock(mode.noiseSeed), 18.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int c1 = 0, c2 = 0;
        const double err = mode.fastest(c.blk.px, c1, c2);
        const unsigned int decoded = etcenctest::blockError(c.blk.px, mode.decode(c1, c2).px);
        EXPECT_EQ(err, static_cast<double>(decoded));
        EXPECT_GT(etcenctest::psnr(decoded), c.floor);
        // Deterministic.
        unsigned int d1 = 0, d2 = 0;
        mode.fastest(c.blk.px, d1, d2);
        EXPECT_EQ(d1, c1);
        EXPECT_EQ(d2, c2);

        const double perr = mode.fastestPerceptual(c.blk.px, c1, c2);
        EXPECT_EQ(perr, static_cast<double>(etcenctest::blockErrorPercep1000(c.blk.px, mode.decode(c1, c2).px)));

        const double ferr = mode.fast(c.blk.px, c1, c2);
        EXPECT_EQ(ferr, static_cast<double>(etcenctest::blockError(c.blk.px, mode.decode(c1, c2).px)));
        EXPECT_GT(etcenctest::psnr(static_cast<unsigned int>(ferr)), c.floor);
        if (mode.fastTriesFastest) {
            EXPECT_LE(ferr, err);
        }
        // Deterministic, also after other blocks were encoded.
        mode.fast(etcenctest::noisyBlock(1).px, d1, d2);
        mode.fast(c.blk.px, d1, d2);
        EXPECT_EQ(d1, c1);
        EXPECT_EQ(d2, c2);

        if (mode.moreChecks != nullptr) mode.moreChecks(c.blk, err, perr);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ETCEncodeTH, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });
