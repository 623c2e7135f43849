// Filling, copying and converting named channels of standard-layout textures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Source/Processing/Channels.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/Library/Source/Processing/StandardTextureTestUtil.h"

using namespace qeltexture;
using namespace qeltexture::standardtest;

namespace {

/// @brief Texel 0 of a level, member and face.
template <typename T>
Pixel<T> firstTexel(const CQELTexture& texture, uint32_t level = 0, uint32_t member = 0, uint32_t face = 0)
{
    // The cast reads raw storage, so T has to match the channel type the texture was made with.
    return *reinterpret_cast<const Pixel<T>*>(texture.getDataPtr(level, member, face));
}

/// @brief Full scale of channel type T.
template <typename T>
T fullScale()
{
    return ChannelScale<T>::maximum;
}

TEST(ChannelsTest, MapEnumToChar)
{
    // Names are cast from plain integers so that values without a letter can be tried; these map
    // to the zero character.
    const struct Case {
        uint32_t name;
        char letter;
    } cases[] = {{0, 0}, {1, 'r'}, {2, 'g'}, {3, 'b'}, {4, 'a'}, {5, 'l'}, {6, 'i'}, {7, 'x'}, {8, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.letter, MapEnumToChar(static_cast<EChannelName>(c.name))) << c.name;
}

TEST(ChannelsTest, SetChannelsStoresRawValuesPerChannelType)
{
    // Luminance as a destination stands for red, green and blue together; alpha keeps its 4.
    EChannelName lum[] = {eLuminance};
    unsigned v128[] = {128};
    CQELTexture rgba8 = makeFilledTexture<unsigned char>(3, 2, 1, Pixel<unsigned char>(1, 2, 3, 4));
    ASSERT_TRUE(SetChannels(rgba8, 1, lum, v128));
    EXPECT_EQ(Pixel<unsigned char>(128, 128, 128, 4), firstTexel<unsigned char>(rgba8));

    // Unspecified writes alpha; 256 keeps its low 8 bits; names 0 and 8 are skipped; a later entry
    // naming the same channel wins.
    EChannelName mixed[] = {eUnspecified, eRed, static_cast<EChannelName>(0), static_cast<EChannelName>(8),
                            eGreen, eGreen};
    // Values pair with names by index: 77 goes to alpha, 256 becomes 0 in red, both 9s are
    // dropped, and green takes 5 and then 6.
    unsigned values[] = {77, 256, 9, 9, 5, 6};
    ASSERT_TRUE(SetChannels(rgba8, 6, mixed, values));
    // Blue is still 128 from the luminance write above, so this check depends on the two calls
    // running in this order on the same texture.
    EXPECT_EQ(Pixel<unsigned char>(0, 6, 128, 77), firstTexel<unsigned char>(rgba8));

    CQELTexture rgba16 = makeFilledTexture<unsigned short>(2, 2, 1, Pixel<unsigned short>());
    EChannelName blue[] = {eBlue};
    // 65541 keeps its low 16 bits, which are 5.
    unsigned big[] = {65536 + 5};
    ASSERT_TRUE(SetChannels(rgba16, 1, blue, big));
    EXPECT_EQ(5, firstTexel<unsigned short>(rgba16).blue);

    CQELTexture rgba32 = makeFilledTexture<unsigned int>(2, 2, 1, Pixel<unsigned int>());
    // This value must be stored as an integer: a detour through float would round it to
    // 4294967296, which no longer fits.
    unsigned top[] = {4294967295u};
    ASSERT_TRUE(SetChannels(rgba32, 1, blue, top));
    EXPECT_EQ(4294967295u, firstTexel<unsigned int>(rgba32).blue);

    CQELTexture rgbaF = makeFilledTexture<float>(2, 2, 1, Pixel<float>());
    EChannelName alpha[] = {eAlpha};
    // In a float channel the integer 1 becomes the number 1.0; its bits are not copied and it is
    // not scaled.
    unsigned one[] = {1};
    ASSERT_TRUE(SetChannels(rgbaF, 1, alpha, one));
    EXPECT_EQ(1.0f, firstTexel<float>(rgbaF).alpha);
}

TEST(ChannelsTest, SetChannelsFloatTruncatesAndSaturates)
{
    struct Case {
        float value;
        unsigned char byte;
        unsigned short shortValue;
        unsigned int word;
    };
    // Values outside a channel's range saturate to 0 or its maximum instead of wrapping.
    const Case cases[] = {{0.5f, 0, 0, 0},           {200.7f, 200, 200, 200},
                          {-3.0f, 0, 0, 0},          {1e12f, 255, 65535, 4294967295u},
                          {255.9f, 255, 255, 255},   {70000.0f, 255, 65535, 70000}};
    EChannelName red[] = {eRed};
    for (const Case& c : cases) {
        float values[] = {c.value};
        // The filler 9 in the other three channels shows that setting red leaves them alone.
        CQELTexture t8 = makeFilledTexture<unsigned char>(1, 1, 1, Pixel<unsigned char>(9, 9, 9, 9));
        CQELTexture t16 = makeFilledTexture<unsigned short>(1, 1, 1, Pixel<unsigned short>(9, 9, 9, 9));
        CQELTexture t32 = makeFilledTexture<unsigned int>(1, 1, 1, Pixel<unsigned int>(9, 9, 9, 9));
        CQELTexture tf = makeFilledTexture<float>(1, 1, 1, Pixel<float>(9, 9, 9, 9));
        ASSERT_TRUE(SetChannelsFloat(t8, 1, red, values));
        ASSERT_TRUE(SetChannelsFloat(t16, 1, red, values));
        ASSERT_TRUE(SetChannelsFloat(t32, 1, red, values));
        ASSERT_TRUE(SetChannelsFloat(tf, 1, red, values));
        EXPECT_EQ(Pixel<unsigned char>(c.byte, 9, 9, 9), firstTexel<unsigned char>(t8)) << c.value;
        EXPECT_EQ(Pixel<unsigned short>(c.shortValue, 9, 9, 9), firstTexel<unsigned short>(t16)) << c.value;
        EXPECT_EQ(Pixel<unsigned int>(c.word, 9, 9, 9), firstTexel<unsigned int>(t32)) << c.value;
        // Float channels take the value unchanged, negative and huge numbers included.
        EXPECT_EQ(Pixel<float>(c.value, 9, 9, 9), firstTexel<float>(tf)) << c.value;
    }
}

TEST(ChannelsTest, SetChannelsReachesEveryLevelMemberAndFace)
{
    // The trailing arguments are 3 levels, 2 array members and 2 faces.
    CQELTexture texture = makeFilledTexture<unsigned short>(4, 4, 1, Pixel<unsigned short>(1, 1, 1, 1), 3, 2, 2);
    EChannelName green[] = {eGreen};
    unsigned values[] = {300};
    ASSERT_TRUE(SetChannels(texture, 1, green, values));
    // The whole data block is walked as one array of texels. Each surface has 16 + 4 + 1 = 21 of
    // them and there are 2 x 2 surfaces, so 84 are checked.
    const Pixel<unsigned short>* texels = reinterpret_cast<const Pixel<unsigned short>*>(texture.getDataPtr());
    const uint64_t count = texture.getTextureDataSize() / sizeof(Pixel<unsigned short>);
    for (uint64_t i = 0; i < count; ++i)
        ASSERT_EQ(Pixel<unsigned short>(1, 300, 1, 1), texels[i]) << i;
}

/// @brief Full scale, zero and white's grey values map to full scale, zero and white from S to D.
template <typename S, typename D>
void checkFullScalePair()
{
    // The trace names the template pair in a failure message. Byte size alone would not do, since
    // unsigned int and float both take 4 bytes, hence the extra word for float.
    SCOPED_TRACE(testing::Message() << "source bytes " << sizeof(S) << (ChannelScale<S>::isInteger ? "" : " float")
                                    << ", destination bytes " << sizeof(D)
                                    << (ChannelScale<D>::isInteger ? "" : " float"));
    const S full = fullScale<S>();
    // Green is the one zero channel, so a mapping that shifts zero or mixes up channels shows at
    // once.
    CQELTexture source = makeFilledTexture<S>(2, 1, 1, Pixel<S>(full, 0, full, full));
    CQELTexture destination = makeFilledTexture<D>(2, 1, 1, Pixel<D>(7, 7, 7, 7));
    EChannelName to[] = {eRed, eGreen, eBlue, eAlpha};
    // Alpha is taken from red, so the copy has to follow the name pairs and cannot just move whole
    // pixels.
    EChannelName from[] = {eRed, eGreen, eBlue, eRed};
    ASSERT_TRUE(CopyChannels(destination, source, 4, to, from));
    const D fullD = fullScale<D>();
    EXPECT_EQ(Pixel<D>(fullD, 0, fullD, fullD), firstTexel<D>(destination));

    // Alpha is 0 here while both grey values are still expected at full scale, so alpha must not
    // count towards them.
    CQELTexture white = makeFilledTexture<S>(1, 1, 1, Pixel<S>(full, full, full, 0));
    CQELTexture grey = makeFilledTexture<D>(1, 1, 1, Pixel<D>(7, 7, 7, 7));
    EChannelName greyTo[] = {eRed, eAlpha};
    // The grey names are computed from the source's colour channels. The weights have to give
    // exactly full scale for white, with no rounding loss in any of the type pairs.
    EChannelName greyFrom[] = {eLuminance, eIntensity};
    ASSERT_TRUE(CopyChannels(grey, white, 2, greyTo, greyFrom));
    // Green and blue keep the filler 7 because no entry names them.
    EXPECT_EQ(Pixel<D>(fullD, 7, 7, fullD), firstTexel<D>(grey));
}

/// @brief The four destination types for one source type.
template <typename S>
void checkFullScaleFrom()
{
    checkFullScalePair<S, unsigned char>();
    checkFullScalePair<S, unsigned short>();
    checkFullScalePair<S, unsigned int>();
    checkFullScalePair<S, float>();
}

TEST(ChannelsTest, CopyChannelsMapsFullScaleBetweenAllSixteenPairs)
{
    // Four source types, each checked against four destination types, make the sixteen pairs.
    checkFullScaleFrom<unsigned char>();
    checkFullScaleFrom<unsigned short>();
    checkFullScaleFrom<unsigned int>();
    checkFullScaleFrom<float>();
}

/// @brief Every code of an 8- or 16-bit channel; for 32 bits the codes on both sides of each
/// boundary where a 16-bit (and so an 8-bit) destination value changes, and the extremes.
template <typename S>
std::vector<S> channelCodes()
{
    std::vector<S> codes;
    if constexpr (sizeof(S) < 4) {
        for (uint64_t x = 0; x <= ChannelScale<S>::maximum; ++x)
            codes.push_back(static_cast<S>(x));
    } else {
        for (uint64_t k = 0; k <= 65535; ++k) {
            const uint64_t first = (k << 32) / 65535 + ((k << 32) % 65535 != 0); // first code scaled to k
            if (first > 0)
                codes.push_back(static_cast<S>(first - 1));
            if (first <= 0xFFFFFFFFull)
                codes.push_back(static_cast<S>(first));
        }
        for (uint64_t x : {1ull, 16777217ull, 0x7FFFFFFFull, 0x80000001ull, 0xFFFFFFFEull})
            codes.push_back(static_cast<S>(x));
    }
    return codes;
}

/// @brief A channel code X converted exactly: the largest integer not above X x D's full scale /
/// S's full scale (255, 65535, 4294967295).
template <typename S, typename D>
uint64_t exactlyScaled(uint64_t x)
{
    const unsigned __int128 value = static_cast<unsigned __int128>(x) * ChannelScale<D>::maximum;
    return static_cast<uint64_t>(value / ChannelScale<S>::maximum);
}

/// @brief The same with the scale 2^32 for 32-bit channels, saturated to D's maximum: the literal
/// formula, which agrees for 8- and 16-bit sources.
template <typename S, typename D>
uint64_t scaledBy2To32(uint64_t x)
{
    const unsigned __int128 sourceScale = sizeof(S) == 1 ? 255 : sizeof(S) == 2 ? 65535 : 1ull << 32;
    const unsigned __int128 destinationScale = sizeof(D) == 1 ? 255 : sizeof(D) == 2 ? 65535 : 1ull << 32;
    const unsigned __int128 value = x * destinationScale / sourceScale;
    return value > ChannelScale<D>::maximum ? ChannelScale<D>::maximum : static_cast<uint64_t>(value);
}

/// @brief Copies every code of S (red, green and blue reading it, alpha its mirror code) into each
/// channel of D, red from green and the others in turn, and checks each against the exact value.
template <typename S, typename D>
void checkExactCopies()
{
    SCOPED_TRACE(testing::Message() << sizeof(S) * 8 << " to " << sizeof(D) * 8 << " bits");
    const std::vector<S> codes = channelCodes<S>();
    const uint32_t width = static_cast<uint32_t>(codes.size());
    CQELTexture source = makeStandardTexture<S>(width, 1);
    Pixel<S>* in = texelsOf<S>(source);
    for (uint32_t i = 0; i < width; ++i)
        in[i] = Pixel<S>(codes[i], codes[i], codes[i], static_cast<S>(ChannelScale<S>::maximum - codes[i]));
    CQELTexture destination = makeFilledTexture<D>(width, 1, 1, Pixel<D>(7, 7, 7, 7));
    EChannelName to[] = {eRed, eGreen, eBlue, eAlpha};
    EChannelName from[] = {eGreen, eBlue, eAlpha, eRed};
    ASSERT_TRUE(CopyChannels(destination, source, 4, to, from));
    const Pixel<D>* out = texelsOf<D>(destination);
    for (uint32_t i = 0; i < width; ++i) {
        const uint64_t x = codes[i], mirror = ChannelScale<S>::maximum - codes[i];
        ASSERT_EQ((exactlyScaled<S, D>(x)), out[i].red) << x;
        ASSERT_EQ((exactlyScaled<S, D>(mirror)), out[i].blue) << mirror;
        ASSERT_EQ((exactlyScaled<S, D>(x)), out[i].alpha) << x;
        if (sizeof(S) < 4) {
            ASSERT_EQ((scaledBy2To32<S, D>(x)), out[i].red) << x;
        }
    }
}

/// @brief checkExactCopies from S into each integer type.
template <typename S>
void checkExactCopiesFrom()
{
    checkExactCopies<S, unsigned char>();
    checkExactCopies<S, unsigned short>();
    checkExactCopies<S, unsigned int>();
}

TEST(ChannelsTest, CopyChannelsBetweenIntegerChannelsIsExact)
{
    // X x D's full scale / S's full scale truncated, computed without rounding: a channel copied
    // within its width keeps every code (single precision turned 16-bit 259 into 258), full scale
    // stays full scale, and no code across widths lands on the wrong side of a truncation boundary.
    // From 32 bits the full scale is 4294967295, not its float 2^32, which would map 4294967295 to
    // 254 and 65534.
    checkExactCopiesFrom<unsigned char>();
    checkExactCopiesFrom<unsigned short>();
    checkExactCopiesFrom<unsigned int>();

    // In place, red onto red in a 16-bit texture changes none of the 65,536 codes.
    CQELTexture texture = makeStandardTexture<unsigned short>(65536, 1);
    Pixel<unsigned short>* texels = texelsOf<unsigned short>(texture);
    for (uint32_t x = 0; x < 65536; ++x)
        texels[x] = Pixel<unsigned short>(x, 1, 2, 3);
    const std::vector<uint8_t> before = bytesOf(texture);
    EChannelName red[] = {eRed};
    ASSERT_TRUE(CopyChannels(texture, texture, 1, red, red));
    EXPECT_TRUE(before == bytesOf(texture));
}

TEST(ChannelsTest, CopyChannelsConvertsMidValues)
{
    // 8-bit 128 scaled: 128 x 65535 / 255 = 32896; 128 x 4294967296 / 255 = 2155905152.25, which
    // truncates to 2155905152; 128 / 255 as a float.
    CQELTexture source = makeFilledTexture<unsigned char>(1, 1, 1, Pixel<unsigned char>(128, 1, 0, 255));
    EChannelName to[] = {eRed, eGreen};
    EChannelName from[] = {eRed, eGreen};
    CQELTexture d16 = makeFilledTexture<unsigned short>(1, 1, 1, Pixel<unsigned short>());
    ASSERT_TRUE(CopyChannels(d16, source, 2, to, from));
    EXPECT_EQ(32896, firstTexel<unsigned short>(d16).red);
    EXPECT_EQ(257, firstTexel<unsigned short>(d16).green);
    CQELTexture d32 = makeFilledTexture<unsigned int>(1, 1, 1, Pixel<unsigned int>());
    ASSERT_TRUE(CopyChannels(d32, source, 2, to, from));
    EXPECT_EQ(2155905152u, firstTexel<unsigned int>(d32).red);
    CQELTexture dF = makeFilledTexture<float>(1, 1, 1, Pixel<float>());
    ASSERT_TRUE(CopyChannels(dF, source, 2, to, from));
    EXPECT_FLOAT_EQ(128.0f / 255.0f, firstTexel<float>(dF).red);

    // Float sources outside 0 to 1 saturate in integer destinations.
    CQELTexture outside = makeFilledTexture<float>(1, 1, 1, Pixel<float>(-0.5f, 2.0f, 0.5f, 1.0f));
    CQELTexture d8 = makeFilledTexture<unsigned char>(1, 1, 1, Pixel<unsigned char>(7, 7, 7, 7));
    EChannelName rgb[] = {eRed, eGreen, eBlue};
    ASSERT_TRUE(CopyChannels(d8, outside, 3, rgb, rgb));
    EXPECT_EQ(Pixel<unsigned char>(0, 255, 127, 7), firstTexel<unsigned char>(d8));
}

TEST(ChannelsTest, CopyChannelsInPlaceGreyReadsTheTexelAsItWas)
{
    struct Case {
        EChannelName grey;
        Pixel<unsigned char> expected;
    };
    // Intensity is the plain mean, (100 + 150 + 200) / 3 = 150. Luminance comes out lower because
    // it weighs red more heavily than blue.
    const Case cases[] = {{eLuminance, Pixel<unsigned char>(142, 142, 142, 9)},
                          {eIntensity, Pixel<unsigned char>(150, 150, 150, 9)}};
    for (const Case& c : cases) {
        CQELTexture texture = makeFilledTexture<unsigned char>(2, 2, 1, Pixel<unsigned char>(100, 150, 200, 9), 2);
        EChannelName to[] = {eRed, eGreen, eBlue};
        EChannelName from[] = {c.grey, c.grey, c.grey};
        // Source and destination are the same texture, so the grey must come from the texel before
        // any of its channels is written. With red already replaced by 150, the next intensity
        // would be (150 + 150 + 200) / 3 = 166.
        ASSERT_TRUE(CopyChannels(texture, texture, 3, to, from));
        EXPECT_EQ(c.expected, firstTexel<unsigned char>(texture, 0));
        // Level 1 was filled with the same colour and must be converted too.
        EXPECT_EQ(c.expected, firstTexel<unsigned char>(texture, 1));
    }

    // Swapping red and blue in place uses the old values of both.
    CQELTexture texture = makeFilledTexture<unsigned char>(1, 1, 1, Pixel<unsigned char>(10, 20, 30, 40));
    EChannelName to[] = {eRed, eBlue, eAlpha};
    // Written one by one without a saved copy, red would become 30 first, and blue and alpha would
    // then read 30 instead of the old 10.
    EChannelName from[] = {eBlue, eRed, eRed};
    ASSERT_TRUE(CopyChannels(texture, texture, 3, to, from));
    EXPECT_EQ(Pixel<unsigned char>(30, 20, 10, 10), firstTexel<unsigned char>(texture));
}

TEST(ChannelsTest, CopyChannelsSkipsEntriesWithoutAChannel)
{
    CQELTexture source = makeFilledTexture<unsigned char>(1, 1, 1, Pixel<unsigned char>(10, 20, 30, 40));
    CQELTexture destination = makeFilledTexture<unsigned char>(1, 1, 1, Pixel<unsigned char>(1, 2, 3, 4));
    // The first entry has a destination but no source and the second a source but no destination,
    // so both are passed over. The third reads the unspecified name as alpha and puts 40 in green.
    EChannelName to[] = {eRed, static_cast<EChannelName>(9), eGreen};
    EChannelName from[] = {static_cast<EChannelName>(0), eRed, eUnspecified};
    // Skipped entries do not count as failure.
    ASSERT_TRUE(CopyChannels(destination, source, 3, to, from));
    EXPECT_EQ(Pixel<unsigned char>(1, 40, 3, 4), firstTexel<unsigned char>(destination));
}

TEST(ChannelsTest, RefusedOperationsWriteNothing)
{
    EChannelName red[] = {eRed};
    unsigned values[] = {5};
    float floats[] = {5.0f};

    // A non-standard layout (RGB8) is refused by every operation.
    CQELTexture rgb(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 2, 2));
    // A known byte pattern makes any stray write visible in the loop below.
    std::memset(rgb.getDataPtr(), 0x33, rgb.getTextureDataSize());
    CQELTexture rgba = makeFilledTexture<unsigned char>(2, 2, 1, Pixel<unsigned char>(1, 1, 1, 1));
    EXPECT_FALSE(SetChannels(rgb, 1, red, values));
    EXPECT_FALSE(SetChannelsFloat(rgb, 1, red, floats));
    // The odd layout is tried as destination and then as source, since both sides have to be
    // standard.
    EXPECT_FALSE(CopyChannels(rgb, rgba, 1, red, red));
    EXPECT_FALSE(CopyChannels(rgba, rgb, 1, red, red));
    for (uint32_t i = 0; i < rgb.getTextureDataSize(); ++i)
        ASSERT_EQ(0x33, rgb.getDataPtr()[i]);
    EXPECT_EQ(Pixel<unsigned char>(1, 1, 1, 1), firstTexel<unsigned char>(rgba));

    // Sizes and counts must match; channel types may differ.
    struct Case {
        uint32_t width, height, levels, members, faces;
    };
    // Each case differs from the 2 x 2 single-surface texture in one property: levels, width,
    // height, members or faces.
    const Case cases[] = {{2, 2, 2, 1, 1}, {3, 2, 1, 1, 1}, {2, 3, 1, 1, 1}, {2, 2, 1, 2, 1}, {2, 2, 1, 1, 6}};
    for (const Case& c : cases) {
        // The other texture is float on purpose: differing channel types are allowed, so the
        // refusal can only come from the mismatched size or count.
        CQELTexture other =
            makeFilledTexture<float>(c.width, c.height, 1, Pixel<float>(), c.levels, c.members, c.faces);
        // Both directions are tried, so neither a larger source nor a larger destination gets
        // through.
        EXPECT_FALSE(CopyChannels(rgba, other, 1, red, red));
        EXPECT_FALSE(CopyChannels(other, rgba, 1, red, red));
        EXPECT_EQ(Pixel<unsigned char>(1, 1, 1, 1), firstTexel<unsigned char>(rgba));
        EXPECT_EQ(Pixel<float>(), firstTexel<float>(other));
    }

    // A texture without array members has no image to report on.
    CQELTexture empty = makeFilledTexture<unsigned char>(2, 2, 1, Pixel<unsigned char>(), 1, 0, 1);
    // With zero members there is no image to visit, and the result is false even though the layout
    // is standard.
    EXPECT_FALSE(SetChannels(empty, 1, red, values));

    // Null images are refused by the per-image template.
    Pixel<unsigned char> texel(1, 2, 3, 4);
    // The inner parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    EXPECT_FALSE((CopyChannels<unsigned char, unsigned char>(nullptr, &texel, 1, 1, 1, 1, red, red)));
    EXPECT_FALSE((CopyChannels<unsigned char, unsigned char>(&texel, nullptr, 1, 1, 1, 1, red, red)));
    // An image of zero size with valid pointers succeeds without touching a texel, unlike a null
    // one.
    EXPECT_TRUE((CopyChannels<unsigned char, unsigned char>(&texel, &texel, 0, 0, 0, 1, red, red)));
}

} // namespace
