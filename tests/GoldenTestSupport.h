#pragma once
// The golden tables of the encoders: rows that pin the output of one encoding of a fixed image as
// a 64-bit FNV-1a hash, grouped in families (a codec's format or version with a flag, over a range
// of qualities), and the check of one family that prints a failing row as it should be written.
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace brindletest {

/// The fixed images as the table rows name them.
constexpr TestImage kPhoto = TestImage::Photo;
constexpr TestImage kCutout = TestImage::Cutout;
constexpr TestImage kFlat = TestImage::Flat;
constexpr TestImage kFlatNoise = TestImage::FlatNoise;

/// One pinned encoding: the codec's two selectors (a format id or version, and a flag such as
/// signedness or the 2 bpp rate), quality, image and size, and the hash of the output.
struct GoldenRow {
    uint32_t id;
    bool flag;
    uint32_t quality;
    TestImage image;
    uint32_t width, height;
    uint64_t expected;
};

/// One section of a table: the rows of an id and flag whose quality lies in [firstQuality,
/// lastQuality]; every quality of the range has at least one row.
struct GoldenFamily {
    const char* name;
    uint32_t id;
    bool flag;
    uint32_t firstQuality, lastQuality;
};

/// @brief Test names show the family.
inline void PrintTo(const GoldenFamily& f, std::ostream* os) { *os << f.name; }

/// @brief The row as it is written in the table, with the given hash.
inline std::string goldenRowText(const GoldenRow& r, uint64_t hash)
{
    return "{" + std::to_string(r.id) + ", " + (r.flag ? "true" : "false") + ", " + std::to_string(r.quality) +
           ", k" + testImageName(r.image) + ", " + std::to_string(r.width) + ", " + std::to_string(r.height) + ", " +
           hex64(hash) + "ull},";
}

/// @brief Encodes every row of the family, source(row) giving the encoder input and
/// encode(row, source, destination) the encoder's size query (destination null) or its output, and
/// checks each hash; a failure prints the row with the hash the encoder gives now.
template <size_t N, typename Source, typename Encode>
void expectGoldenFamily(const GoldenRow (&rows)[N], const GoldenFamily& f, Source&& source, Encode&& encode)
{
    std::vector<bool> qualitySeen(f.lastQuality + 1, false);
    for (const GoldenRow& r : rows) {
        if (r.id != f.id || r.flag != f.flag || r.quality < f.firstQuality || r.quality > f.lastQuality) continue;
        qualitySeen[r.quality] = true;
        const Bytes input = source(r);
        const Bytes out = encodeWith([&](void* dst) { return encode(r, input, dst); });
        ASSERT_FALSE(out.empty()) << "encoding failed: " << goldenRowText(r, 0);
        const uint64_t got = fnv1a64(out);
        EXPECT_EQ(got, r.expected) << "now " << goldenRowText(r, got);
    }
    for (uint32_t q = f.firstQuality; q <= f.lastQuality; ++q)
        EXPECT_TRUE(qualitySeen[q]) << f.name << ": no row at quality " << q;
}

} // namespace brindletest
