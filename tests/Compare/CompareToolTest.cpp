// The preparation's bound on the canvases, decided from the inputs' headers alone: textures that
// declare their sizes without holding data show which pairs are refused before anything is
// converted, with the exact text, and which pass on to the conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Compare/CompareTool.h"

using namespace qeltexture;

namespace {

typedef CQELTArray<CQELTString> StringArray;

/// The declared top-level size and surfaces of a texture.
struct Shape {
    uint32_t width, height, depth, members, faces;
};

/// @brief A 1-bit-per-pixel texture of that shape that holds no data: nothing it declares is
/// allocated, and its conversion fails at once.
CQELTexture declared(const Shape& s)
{
    return CQELTexture(CQELTextureHeader(eQELTPF_BW1bpp, s.height, s.width, s.depth, 1, s.members, s.faces), nullptr,
                       0);
}

/// @brief The log's entries, each followed by a line break.
std::string lines(const StringArray& log)
{
    std::string out;
    for (unsigned i = 0; i < log.GetSize(); ++i)
        out += std::string(log[i].c_str()) + "\n";
    return out;
}

const char* const kPaths[2] = {"first.qel", "second.qel"};

/// What the preparation logs when both inputs passed the bound and reached their conversion.
const std::string kBothConverted = "Error: Unable to decode file 'first.qel' - its pixel format cannot be decoded.\n"
                                   "Error: Unable to decode file 'second.qel' - its pixel format cannot be decoded.\n";

/// @brief The refusal of a canvas of many surfaces, as the tool words it.
std::string tooMany(const char* surfaces, const char* size, const char* total, const char* bound)
{
    return std::string("Error: The inputs need ") + surfaces + " canvas surfaces of " + size + " texels, " + total +
           " in all, more than the " + bound + " this tool compares for them.\n";
}

TEST(CompareToolTest, CanvasesAreBoundedOverAllTheirSurfaces)
{
    struct Case {
        Shape first, second;
        std::string log;  // empty: refused, but the text is not checked
    };
    const std::string single =
        "Error: The inputs need a canvas of 16385 x 16385 x 1 texels, more than the 268435456 this tool compares.\n";
    const Case cases[] = {
        // Tiny inputs of several surfaces against one large image, in either order.
        {{1, 1, 1, 4, 1}, {16384, 16383, 1, 1, 1}, tooMany("4", "16384 x 16383 x 1", "1073676288", "268435456")},
        {{16384, 16383, 1, 1, 1}, {1, 1, 1, 4, 1}, tooMany("4", "16384 x 16383 x 1", "1073676288", "268435456")},
        {{1, 1, 1, 1, 6}, {8192, 16384, 1, 1, 1}, tooMany("6", "8192 x 16384 x 1", "805306368", "268435456")},
        {{16383, 1, 1, 4, 1}, {1, 16385, 1, 4, 1}, tooMany("4", "16383 x 16385 x 1", "1073741820", "268435456")},
        {{1, 1, 1, 700, 6}, {256, 256, 1, 1, 1}, tooMany("4200", "256 x 256 x 1", "275251200", "268435456")},
        {{64, 64, 64, 1, 1}, {1, 1, 1, 2048, 1}, tooMany("2048", "64 x 64 x 64", "536870912", "268435456")},
        // 2^28 texels in all is within the bound; one surface more is not.
        {{1, 1, 1, 4, 1}, {8192, 8192, 1, 1, 1}, kBothConverted},
        {{1, 1, 1, 5, 1}, {8192, 8192, 1, 1, 1}, tooMany("5", "8192 x 8192 x 1", "335544320", "268435456")},
        // Large inputs of many surfaces: the bound is the larger input's own texels.
        {{8192, 8192, 1, 1, 6}, {8192, 8192, 1, 1, 6}, kBothConverted},
        {{8192, 8192, 1, 1, 6}, {8192, 8191, 1, 1, 6}, kBothConverted},
        {{8192, 8192, 1, 1, 6}, {8192, 8191, 1, 7, 1}, tooMany("7", "8192 x 8192 x 1", "469762048", "469704704")},
        // One surface above 2^28 keeps its own text, whatever the surfaces.
        {{16385, 1, 1, 4, 1}, {1, 16385, 1, 1, 1}, single},
        // Products that would wrap 64 bits to 0 are refused: a surface of 2^64 texels, and 2^36
        // surfaces of 2^28 (more than a texture holding data can have, so only the refusal counts).
        {{4194304, 1, 1, 1, 1},
         {1, 2097152, 2097152, 1, 1},
         "Error: The inputs need a canvas of 4194304 x 2097152 x 2097152 texels, more than the 268435456 this tool "
         "compares.\n"},
        {{1, 1, 1, 0x40000, 0x40000}, {16384, 16384, 1, 1, 1}, ""},
    };
    for (const Case& c : cases) {
        CQELTexture first = declared(c.first);
        CQELTexture second = declared(c.second);
        StringArray log;
        const EPreparation prepared = prepareTextures(first, second, kPaths, log);
        const std::string where = std::to_string(c.first.members) + " x " + std::to_string(c.first.width) + " against " +
                                  std::to_string(c.second.members) + " x " + std::to_string(c.second.width);
        if (c.log == kBothConverted) {
            EXPECT_EQ(eNotPrepared, prepared) << where;
            EXPECT_EQ(kBothConverted, lines(log)) << where;
            continue;
        }
        EXPECT_EQ(eCanvasTooLarge, prepared) << where;
        if (!c.log.empty()) {
            EXPECT_EQ(c.log, lines(log)) << where;
        }
        // Refused before the conversion, which would have reset the orientation metadata.
        EXPECT_EQ(0u, first.getMetaDataSize()) << where;
        EXPECT_EQ(0u, second.getMetaDataSize()) << where;
        EXPECT_EQ(uint64_t(eQELTPF_BW1bpp), first.getPixelType().PixelTypeID) << where;
    }
}

// A canvas within the bound that still cannot be made says so: the bound of 2^34 texels comes
// from an input that cannot be decoded, and 64 canvas surfaces of 2^28 texels do not fit a texture.
TEST(CompareToolTest, CanvasWithinTheBoundThatCannotBeMade)
{
    CQELTexture first = declared({16384, 16384, 1, 64, 1});
    CQELTexture second(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 1, 1, 1, 1, 64, 1));
    ASSERT_NE(nullptr, second.getDataPtr());
    StringArray log;
    EXPECT_EQ(eNotPrepared, prepareTextures(first, second, kPaths, log));
    EXPECT_EQ("Error: Unable to decode file 'first.qel' - its pixel format cannot be decoded.\n"
              "Error: Unable to make a canvas of 16384 x 16384 x 1 texels for the 64 surfaces of file 'second.qel' - "
              "not enough memory.\n",
              lines(log));
}

} // namespace
