/*
 * Holds one pixel of up to 128 bits in a byte store and turns its channels into floats and back,
 * for a layout chosen at run time. Initialise derives, for each of the four positions, an offset
 * or mask, a conversion kind and divisors, and later reads and writes rely on these instead of the
 * channel type. A written float becomes a code that WriteCode places; a read takes the code from
 * ReadCode and converts it in ReadPosition. EncodeFrom carries a pixel between two layouts by
 * channel name, and ConvertToColourSpace rewrites colour channels in place. Layout errors collect
 * in m_ui32Error, which EncodeFrom tests first.
 */
#include "Library/Source/Texture/PixelEncoder.h"

#include <cmath>
#include <cstring>

namespace qeltexture {

namespace {

#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
// ReadCode and WriteCode copy store bytes straight into 16, 32 and 64-bit integers, so a
// big-endian machine would swap the channels. Compilers that do not define these macros skip the
// check.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the pixel store is read as little-endian words");
#endif

/// @brief The bit pattern of a float.
inline uint32_t FloatBits(float v)
{
    uint32_t bits;
    // Copying the bytes avoids reading a float through an integer pointer, which the aliasing
    // rules of C++ leave undefined.
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

/// @brief The float of a bit pattern.
inline float BitsFloat(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

/// @brief Element width in bits of a channel type given as a number (0 beyond the known types).
inline unsigned char ElementSizeOf(uint32_t variableType)
{
    if (variableType <= 3)
        return 8;
    if (variableType <= 7)
        return 16;
    // The float types 12 and 13 fall in this group too, but Initialise accepts 16 or 32-bit
    // elements for them without consulting this width.
    if (variableType <= 13)
        return 32;
    return 0;
}

/// @brief True for the unsigned normalised and unsigned integer types (0, 2, 4, 6, 8, 10).
inline bool IsUnsignedIntegerType(uint32_t variableType)
{
    // The upper bound matters because 12 is even as well, yet it is a float type.
    return variableType <= 11 && (variableType & 1) == 0;
}

/// @brief True for the signed normalised and signed integer types (1, 3, 5, 7, 9, 11).
inline bool IsSignedIntegerType(uint32_t variableType)
{
    return variableType <= 11 && (variableType & 1) == 1;
}

/// @brief The unsigned normalised code of v at a width of 1 to 32 bits: trunc((2^b - 1) v + 0.5)
/// in double precision; values outside 0 .. 1 saturate (NaN counts as 0) instead of spilling into
/// the low bits or the neighbouring channels.
inline uint32_t UNormCode(float v, unsigned int bits)
{
    if (bits == 0 || bits > 32)
        return 0;
    // The shift is done in 64 bits so that a width of 32 gives 0xFFFFFFFF; shifting a 32-bit 1 by
    // 32 would be undefined.
    const uint64_t maxCode = (uint64_t(1) << bits) - 1;
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // up here.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return static_cast<uint32_t>(maxCode);
    // A float has 24 significant bits and could not hold the largest 32-bit code, hence the
    // double. At 8 bits, 0.5 gives 255 * 0.5 + 0.5 = 128.
    const int64_t code = static_cast<int64_t>(static_cast<double>(maxCode) * static_cast<double>(v) + 0.5);
    return static_cast<uint32_t>(static_cast<uint64_t>(code) > maxCode ? maxCode : static_cast<uint64_t>(code));
}

/// @brief The sign-and-magnitude code of v at a width of 2 to 32 bits: magnitude trunc(M |v| + 0.5)
/// in double precision (M = 2^(b-1) - 1 for v >= 0, 2^(b-1) for v < 0), sign in the top bit.
/// Magnitudes saturate at the largest one the code holds; without that -1.0 would land on the sign
/// bit and read back as 0.
inline uint32_t SNormCode(float v, unsigned int bits)
{
    if (bits < 2 || bits > 32)
        return 0;
    const uint64_t signBit = uint64_t(1) << (bits - 1);
    const uint64_t maxMagnitude = signBit - 1;
    if (!(v > 0.0f) && !(v < 0.0f))
        return 0; // zero and NaN
    const bool negative = v < 0.0f;
    const double magnitudeIn = negative ? -static_cast<double>(v) : static_cast<double>(v);
    // Each sign has its own scale, matching the two divisors used for reading. At 8 bits, 0.5
    // gives trunc(127 * 0.5 + 0.5) = 64, code 0x40, and -0.5 gives trunc(128 * 0.5 + 0.5) = 64,
    // code 0xC0.
    const double scale = negative ? static_cast<double>(signBit) : static_cast<double>(maxMagnitude);
    uint64_t magnitude =
        magnitudeIn >= 1.0 ? maxMagnitude : static_cast<uint64_t>(static_cast<int64_t>(scale * magnitudeIn + 0.5));
    // Values just above -1.0 can still round up to the sign bit's own value, for example 128 at 8
    // bits, so the limit is applied again after rounding.
    if (magnitude > maxMagnitude)
        magnitude = maxMagnitude;
    return static_cast<uint32_t>(magnitude | (negative ? signBit : 0));
}

/// @brief The sRGB value of a linear one: 12.92 x up to 0.00304, else 1.0556 x^(1/2.4) - 0.0556.
inline float LinearToSRGB(float x)
{
    // Negative inputs, which signed and float channels can hold, take this straight segment too,
    // so pow never gets a negative base with a fractional exponent.
    if (x <= 0.00304f)
        return 12.92f * x;
    return static_cast<float>(1.0556f * std::pow(static_cast<double>(x), static_cast<double>(0.41666666f)) - 0.0556f);
}

/// @brief The linear value of an sRGB one: x / 12.92 up to 0.03928, else ((x + 0.0556) / 1.0556)^2.4.
inline float SRGBToLinear(float x)
{
    // This limit is the other curve's joint seen from the sRGB side: 12.92 * 0.00304 is about
    // 0.03928, so the two functions change segment at the same point.
    if (x <= 0.03928f)
        return x / 12.92f;
    return static_cast<float>(std::pow(static_cast<double>((x + 0.0556f) / 1.0556f), static_cast<double>(2.4f)));
}

/// Both colour-space curves for every 8-bit unsigned normalised code; an 8-bit channel read as
/// code / 255 can only take these 256 values, so the tables give exactly what the curves give.
struct SRGBCodeTables {
    unsigned char toLinear[256];
    unsigned char toSRGB[256];

    /// @brief Runs both curves over every 8-bit code.
    SRGBCodeTables()
    {
        for (unsigned int code = 0; code < 256; ++code) {
            // Code 128 is read as about 0.502, which is about 0.216 in linear light and is stored
            // as code 55; in the other table, code 55 leads back to 128.
            const float x = static_cast<float>(code) / 255.0f;
            toLinear[code] = static_cast<unsigned char>(UNormCode(SRGBToLinear(x), 8));
            toSRGB[code] = static_cast<unsigned char>(UNormCode(LinearToSRGB(x), 8));
        }
    }
};

/// @brief The 8-bit colour-space tables, built on first use.
const SRGBCodeTables& GetSRGBCodeTables()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together, and the tables are read-only afterwards.
    static const SRGBCodeTables tables;
    return tables;
}

} // namespace

EChannelName MapCharToEnum(unsigned char letter)
{
    return QELTChannelNameFromLetter(letter);
}

// ---------------------------------------------------------------------------------------------
// Construction and validity

CPixelEncoder::CPixelEncoder(PixelType pixelType, EQELTVariableType variableType)
{
    unsigned char bits[4];
    EChannelName names[4];
    for (unsigned int i = 0; i < 4; ++i) {
        names[i] = MapCharToEnum(pixelType.getChannelName(i));
        bits[i] = pixelType.getChannelBits(i);
    }
    // Both constructors gather the layout into arrays and end in Initialise, so the derived tables
    // and the error bits are computed in one place.
    Initialise(static_cast<uint32_t>(variableType), bits, names);
}

CPixelEncoder::CPixelEncoder(EQELTVariableType variableType, unsigned char bits1, unsigned char bits2,
                             unsigned char bits3, unsigned char bits4, EChannelName name1, EChannelName name2,
                             EChannelName name3, EChannelName name4)
{
    const unsigned char bits[4] = {bits1, bits2, bits3, bits4};
    const EChannelName names[4] = {name1, name2, name3, name4};
    Initialise(static_cast<uint32_t>(variableType), bits, names);
}

// Copying goes through the assignment operator, which sets the members one by one; a member added
// to the class has to be added there as well or copies will miss it.
CPixelEncoder::CPixelEncoder(const CPixelEncoder& other)
{
    *this = other;
}

CPixelEncoder& CPixelEncoder::operator=(const CPixelEncoder& other)
{
    // Besides saving work, this keeps memcpy from being called with the same source and
    // destination, which the C standard leaves undefined.
    if (this == &other)
        return *this;
    m_ui32Error = other.m_ui32Error;
    m_ui32VariableType = other.m_ui32VariableType;
    for (unsigned int i = 0; i < 4; ++i) {
        m_eChannelNames[i] = other.m_eChannelNames[i];
        m_aui64Access[i] = other.m_aui64Access[i];
        m_aui8BitOffset[i] = other.m_aui8BitOffset[i];
        m_aui8BitCount[i] = other.m_aui8BitCount[i];
        m_aui8Shift[i] = other.m_aui8Shift[i];
        m_eConversion[i] = other.m_eConversion[i];
        m_afDivisor[i] = other.m_afDivisor[i];
        m_afNegDivisor[i] = other.m_afNegDivisor[i];
    }
    std::memcpy(m_aui8PositionByName, other.m_aui8PositionByName, sizeof m_aui8PositionByName);
    m_ui8TotalBits = other.m_ui8TotalBits;
    m_ui8ElementSize = ElementSizeOf(m_ui32VariableType);
    m_ui8ChannelCount = other.m_ui8ChannelCount;
    m_ui8DataSize = other.m_ui8DataSize;
    m_bElementAccess = other.m_bElementAccess;
    std::memcpy(m_aui8Pixel, other.m_aui8Pixel, sizeof m_aui8Pixel);
    return *this;
}

// The order of the steps matters: the element width and the cleaned names decide the access mode,
// the access mode decides masks and conversion kinds, and the checks come last because they read
// these results. The error bits and the pixel bytes start from 0.
void CPixelEncoder::Initialise(uint32_t variableType, const unsigned char bits[4], const EChannelName names[4])
{
    m_ui32Error = 0;
    m_ui32VariableType = variableType;
    std::memset(m_aui8Pixel, 0, sizeof m_aui8Pixel);

    unsigned int totalBits = 0;
    m_ui8ChannelCount = 0;
    for (unsigned int i = 0; i < 4; ++i) {
        // A name outside the known channels is no name at all (its bits are then flagged).
        const uint32_t name = static_cast<uint32_t>(names[i]);
        // The names serve as indices into eight-entry tables here and in EncodeFrom, so a value
        // beyond the last known one must not get through.
        m_eChannelNames[i] = name <= static_cast<uint32_t>(eUnspecified) ? names[i] : eNoChannel;
        m_aui8BitCount[i] = bits[i];
        totalBits += bits[i];
        if (m_eChannelNames[i] != eNoChannel)
            ++m_ui8ChannelCount;
    }
    m_ui8TotalBits = static_cast<unsigned char>(totalBits);
    m_ui8ElementSize = ElementSizeOf(variableType);

    // 0xFF marks a name that the layout lacks. If two positions share a name the later one wins in
    // this table, and CheckDuplicatedChannels flags the layout.
    std::memset(m_aui8PositionByName, 0xFF, sizeof m_aui8PositionByName);
    for (unsigned int i = 0; i < 4; ++i)
        m_aui8PositionByName[m_eChannelNames[i]] = static_cast<unsigned char>(i);
    // Empty positions have just stored their index under eNoChannel; undoing that makes a lookup
    // of eNoChannel fail like any absent channel.
    m_aui8PositionByName[eNoChannel] = 0xFF;

    // The whole layout is read and written by element when every channel is one element of the
    // store: the type's element width for the integer types, 16 or 32 bits for the float types.
    // Any other layout, mixed widths included, is one packed little-endian word for reading and
    // writing alike, so a pixel always reads back as it was written.
    const bool floatType = variableType == 12 || variableType == 13;
    unsigned int commonBits = 0;
    bool sameWidth = true;
    for (unsigned int i = 0; i < 4; ++i) {
        // Only positions with neither bits nor a name are skipped, so unnamed padding bits still
        // take part in the width comparison.
        if (m_aui8BitCount[i] == 0 && m_eChannelNames[i] == eNoChannel)
            continue;
        if (commonBits == 0)
            commonBits = m_aui8BitCount[i];
        else if (m_aui8BitCount[i] != commonBits)
            sameWidth = false;
    }
    // Four 8-bit channels of an 8-bit type use element access, with the first channel in byte 0.
    // The same four channels with a 16-bit type form a packed word, which puts the first channel
    // in its top bits, that is in byte 3. A 5-6-5 layout is packed because its widths differ.
    m_bElementAccess = sameWidth && commonBits != 0 &&
                       (floatType ? (commonBits == 16 || commonBits == 32)
                                  : (m_ui8ElementSize != 0 && commonBits == m_ui8ElementSize));

    unsigned int offset = 0;
    for (unsigned int i = 0; i < 4; ++i) {
        const unsigned int b = m_aui8BitCount[i];
        m_aui8BitOffset[i] = static_cast<unsigned char>(offset);
        // In a packed word the first channel takes the highest bits. For widths 5, 6 and 5 the
        // shifts are 11, 5 and 0 and the masks 0xF800, 0x07E0 and 0x001F.
        const int shift = static_cast<int>(totalBits) - static_cast<int>(b) - static_cast<int>(offset);
        m_aui8Shift[i] = static_cast<unsigned char>(shift);
        m_aui64Access[i] = 0;
        if (m_bElementAccess) {
            // With element access this field holds the position itself instead of a mask, and the
            // reads and writes go by m_aui8BitOffset.
            m_aui64Access[i] = i;
        } else if (b != 0 && b <= 32 && shift >= 0 && shift + b <= 64) {
            m_aui64Access[i] = ((uint64_t(1) << b) - 1) << shift;
        }

        // Conversion kind; a channel that cannot be held (too wide, outside the first word of a
        // packed layout) reads 0.0 and is never written.
        EConversion kind = eConvNone;
        // The access mode has to be tested as well, because position 0 has an access value of 0
        // under element access although it can be reached.
        const bool reachable = m_bElementAccess || m_aui64Access[i] != 0;
        if (m_eChannelNames[i] != eNoChannel && b != 0 && b <= 32 && reachable) {
            if (IsUnsignedIntegerType(variableType))
                kind = eConvUNorm;
            else if (IsSignedIntegerType(variableType))
                kind = eConvSNorm;
            else if (floatType) {
                // For the float types the width picks the format: 16 bits is a half, signed for
                // type 12 and unsigned for type 13, 32 bits needs type 12, and 11 and 10 bits are
                // the small unsigned floats. Any other width stays eConvNone.
                if (b == 16)
                    kind = variableType == 12 ? eConvHalfSigned : eConvHalfUnsigned;
                else if (b == 32 && variableType == 12)
                    kind = eConvFloat32;
                else if (b == 11)
                    kind = eConvFloat11;
                else if (b == 10)
                    kind = eConvFloat10;
            }
        }
        m_eConversion[i] = kind;
        m_afDivisor[i] = 1.0f;
        m_afNegDivisor[i] = 1.0f;
        // The divisors are the largest codes as floats: 255 for an unsigned 8-bit channel, 127 and
        // 128 for the positive and negative sides of a signed one. They have to agree with the
        // scales in UNormCode and SNormCode, or values would drift on a round trip.
        if (kind == eConvUNorm) {
            m_afDivisor[i] = static_cast<float>(static_cast<double>((uint64_t(1) << b) - 1));
        } else if (kind == eConvSNorm && b > 1) {
            m_afDivisor[i] = static_cast<float>(static_cast<double>((uint64_t(1) << (b - 1)) - 1));
            m_afNegDivisor[i] = static_cast<float>(static_cast<double>(uint64_t(1) << (b - 1)));
        }
        offset += b;
    }

    const unsigned int dataSize = m_ui8TotalBits / 8u;
    // The size is capped at the store because OverwriteColourData copies this many bytes into it.
    // The division rounds down, and layouts that do not fill whole bytes are flagged by
    // CheckValidTotalBits.
    m_ui8DataSize = static_cast<unsigned char>(dataSize < sizeof m_aui8Pixel ? dataSize : sizeof m_aui8Pixel);

    CheckPixelValidity();
}

// Each check ORs its own bit into m_ui32Error, so one layout can report several problems at once.
// Initialise has cleared the word beforehand.
void CPixelEncoder::CheckPixelValidity()
{
    CheckDuplicatedChannels();
    CheckInvalidChannelBits();
    CheckChannelContinuity();
    CheckValidTotalBits();
    CheckStorableBits();
}

// Empty positions are exempt, since several of them may share eNoChannel.
void CPixelEncoder::CheckDuplicatedChannels()
{
    for (unsigned int i = 0; i < 4; ++i)
        for (unsigned int j = i + 1; j < 4; ++j)
            if (m_eChannelNames[i] != eNoChannel && m_eChannelNames[i] == m_eChannelNames[j])
                m_ui32Error |= eErrorDuplicatedChannels;
}

// Name and width must be present together or absent together. A name without bits has nothing to
// read, and bits without a name cannot be addressed by any caller.
void CPixelEncoder::CheckInvalidChannelBits()
{
    for (unsigned int i = 0; i < 4; ++i) {
        if (m_eChannelNames[i] != eNoChannel && m_aui8BitCount[i] == 0)
            m_ui32Error |= eErrorNamedChannelNoBits;
        if (m_eChannelNames[i] == eNoChannel && m_aui8BitCount[i] != 0)
            m_ui32Error |= eErrorBitsWithoutName;
    }
}

// Named channels must fill the positions from 0 upwards. Red, none, green is flagged at green,
// whereas red, green, none, none passes because no name follows the gap.
void CPixelEncoder::CheckChannelContinuity()
{
    bool gap = false;
    for (unsigned int i = 0; i < 4; ++i) {
        if (m_eChannelNames[i] == eNoChannel)
            gap = true;
        else if (gap)
            m_ui32Error |= eErrorChannelContinuity;
    }
}

// Widths 5, 6 and 5 make 16 bits and pass; 5, 5 and 5 make 15 and are flagged. A layout with no
// bits at all passes this check.
void CPixelEncoder::CheckValidTotalBits()
{
    const unsigned int total = 0u + m_aui8BitCount[0] + m_aui8BitCount[1] + m_aui8BitCount[2] + m_aui8BitCount[3];
    if (total % 8 != 0)
        m_ui32Error |= eErrorTotalBits;
}

void CPixelEncoder::CheckStorableBits()
{
    // Codes are 32-bit, the store holds 128 bits and packed layouts live in its first 64-bit word.
    const unsigned int total = 0u + m_aui8BitCount[0] + m_aui8BitCount[1] + m_aui8BitCount[2] + m_aui8BitCount[3];
    // The sum is taken from the four counts because m_ui8TotalBits keeps only its low eight bits:
    // four 64-bit channels make 256, which is stored there as 0.
    bool tooWide = total > 8 * sizeof m_aui8Pixel || (!m_bElementAccess && total > 64);
    for (unsigned int i = 0; i < 4; ++i)
        if (m_aui8BitCount[i] > 32)
            tooWide = true;
    if (tooWide)
        m_ui32Error |= eErrorTooWide;
}

// The result is a bit mask within the first 64-bit word for packed layouts, but the plain channel
// index under element access. Positions above 3 give 0, as do packed channels that cannot be
// reached.
uint64_t CPixelEncoder::GenerateChannelByteMask(unsigned char position) const
{
    return position < 4 ? m_aui64Access[position] : 0;
}

// ---------------------------------------------------------------------------------------------
// The pixel store

bool CPixelEncoder::OverwriteColourData(const unsigned char* data)
{
    if (data == nullptr)
        return false;
    // The caller must supply at least m_ui8DataSize bytes. Store bytes beyond that size keep their
    // old values, and a null pointer leaves the whole store as it was.
    std::memcpy(m_aui8Pixel, data, m_ui8DataSize);
    return true;
}

// Returns 0xFF both for a channel the layout lacks and for a value outside the table, so callers
// need a single test before they index the per-position arrays.
inline unsigned int CPixelEncoder::PositionOf(EChannelName channel) const
{
    const uint32_t name = static_cast<uint32_t>(channel);
    return name < 8 ? m_aui8PositionByName[name] : 0xFFu;
}

// Returns the raw code in the low bits, without sign extension or scaling. Under element access
// the bit offsets are whole bytes because the channels share one width of 8, 16 or 32.
inline uint32_t CPixelEncoder::ReadCode(unsigned int position) const
{
    if (m_bElementAccess) {
        const unsigned int byteOffset = m_aui8BitOffset[position] / 8u;
        switch (m_aui8BitCount[position]) {
        case 8:
            return m_aui8Pixel[byteOffset];
        case 16: {
            uint16_t v;
            std::memcpy(&v, m_aui8Pixel + byteOffset, sizeof v);
            return v;
        }
        case 32: {
            uint32_t v;
            std::memcpy(&v, m_aui8Pixel + byteOffset, sizeof v);
            return v;
        }
        default:
            return 0;
        }
    }
    uint64_t word;
    std::memcpy(&word, m_aui8Pixel, sizeof word);
    // In a 5-6-5 layout the word 0x07E0 masked for green and shifted down by 5 gives 63, the full
    // 6-bit code.
    return static_cast<uint32_t>((word & m_aui64Access[position]) >> m_aui8Shift[position]);
}

// Changes one channel and leaves the others as they are; any code bits above the channel's width
// are dropped.
inline void CPixelEncoder::WriteCode(unsigned int position, uint32_t code)
{
    if (m_bElementAccess) {
        const unsigned int byteOffset = m_aui8BitOffset[position] / 8u;
        switch (m_aui8BitCount[position]) {
        case 8:
            m_aui8Pixel[byteOffset] = static_cast<unsigned char>(code);
            break;
        case 16: {
            const uint16_t v = static_cast<uint16_t>(code);
            std::memcpy(m_aui8Pixel + byteOffset, &v, sizeof v);
            break;
        }
        case 32:
            std::memcpy(m_aui8Pixel + byteOffset, &code, sizeof code);
            break;
        default:
            break;
        }
        return;
    }
    const uint64_t mask = m_aui64Access[position];
    uint64_t word;
    std::memcpy(&word, m_aui8Pixel, sizeof word);
    // The code is widened first because the shift can exceed 31, for instance 48 for the first of
    // four packed 16-bit channels. Masking after the shift keeps an oversized code out of the
    // neighbouring channels.
    word = (word & ~mask) | ((static_cast<uint64_t>(code) << m_aui8Shift[position]) & mask);
    std::memcpy(m_aui8Pixel, &word, sizeof word);
}

inline float CPixelEncoder::ReadPosition(unsigned int position) const
{
    switch (m_eConversion[position]) {
    case eConvUNorm:
        return static_cast<float>(ReadCode(position)) / m_afDivisor[position];
    case eConvSNorm: {
        const unsigned int b = m_aui8BitCount[position];
        if (b < 2)
            return 0.0f;
        // The code is sign and magnitude, not two's complement. At 8 bits, 0xC0 is sign plus 64
        // and reads -64 / 128 = -0.5, while 0x40 reads 64 / 127, about 0.504. The code 0xFF for
        // -1.0 reads -127 / 128, about -0.992.
        const uint32_t code = ReadCode(position);
        const uint32_t magnitude = code & static_cast<uint32_t>((uint64_t(1) << (b - 1)) - 1);
        if ((code >> (b - 1)) & 1u)
            return -(static_cast<float>(magnitude) / m_afNegDivisor[position]);
        return static_cast<float>(magnitude) / m_afDivisor[position];
    }
    case eConvFloat32:
        return BitsFloat(ReadCode(position));
    case eConvHalfSigned:
        return GrowFloat(ReadCode(position), 10, 5, 15, true);
    // The mask removes bit 15, which is not part of an unsigned half: 5 exponent and 10 mantissa
    // bits make 15.
    case eConvHalfUnsigned:
        return GrowFloat(ReadCode(position) & 0x7FFFu, 10, 5, 15, false);
    case eConvFloat11:
        return GrowFloat(ReadCode(position), 6, 5, 15, false);
    case eConvFloat10:
        return GrowFloat(ReadCode(position), 5, 5, 15, false);
    case eConvNone:
    default:
        return 0.0f;
    }
}

// The kind is a parameter because the float setters choose it themselves, while WritePosition
// passes the one stored for the channel.
inline void CPixelEncoder::WriteFloatKind(unsigned int position, float v, EConversion kind)
{
    switch (kind) {
    case eConvFloat32:
        WriteCode(position, FloatBits(v));
        break;
    case eConvHalfSigned:
        WriteCode(position, ShrinkFloat(v, 10, 5, 15, true, true) & 0xFFFFu);
        break;
    // Negative zero and NaNs with the sign bit set are not below 0.0, so they pass the comparison
    // and ShrinkFloat carries their sign bit along. The masks here and in the two cases below cut
    // that bit off.
    case eConvHalfUnsigned:
        // An unsigned half holds no sign: negative values store 0.
        WriteCode(position, ShrinkFloat(v < 0.0f ? 0.0f : v, 10, 5, 15, false, true) & 0x7FFFu);
        break;
    case eConvFloat11:
        WriteCode(position, ShrinkFloat(v < 0.0f ? 0.0f : v, 6, 5, 15, false, true) & 0x7FFu);
        break;
    case eConvFloat10:
        WriteCode(position, ShrinkFloat(v < 0.0f ? 0.0f : v, 5, 5, 15, false, true) & 0x3FFu);
        break;
    default:
        break;
    }
}

// The normalised kinds saturate out-of-range values. A channel of kind eConvNone is left
// untouched, so its bits keep what the store held.
inline void CPixelEncoder::WritePosition(unsigned int position, float v)
{
    switch (m_eConversion[position]) {
    case eConvUNorm:
        WriteCode(position, UNormCode(v, m_aui8BitCount[position]));
        break;
    case eConvSNorm:
        WriteCode(position, SNormCode(v, m_aui8BitCount[position]));
        break;
    case eConvNone:
        break;
    default:
        WriteFloatKind(position, v, m_eConversion[position]);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Channel access

float CPixelEncoder::GetChannelFloat(EChannelName channel) const
{
    // Absent alpha and unspecified channels count as opaque 1.0 and absent colours as 0.0. A
    // channel that exists but has kind eConvNone reads 0.0, alpha included.
    const unsigned int position = PositionOf(channel);
    if (position == 0xFFu)
        return (channel == eAlpha || channel == eUnspecified) ? 1.0f : 0.0f;
    return ReadPosition(position);
}

void CPixelEncoder::SetChannelUNorm(EChannelName channel, const float& v)
{
    // The caller decides the encoding: the code is an unsigned normalised one of the channel's
    // width, whatever kind ReadPosition uses for that channel. On a signed half channel 1.0 is
    // stored as 0xFFFF, not as the half 0x3C00.
    const unsigned int position = PositionOf(channel);
    if (position == 0xFFu || m_eConversion[position] == eConvNone)
        return;
    WriteCode(position, UNormCode(v, m_aui8BitCount[position]));
}

void CPixelEncoder::SetChannelSNorm(EChannelName channel, const float& v)
{
    // As in SetChannelUNorm, the channel contributes its width and not its kind. A 1-bit channel
    // gets code 0, as there is no room for a magnitude beside the sign.
    const unsigned int position = PositionOf(channel);
    if (position == 0xFFu || m_eConversion[position] == eConvNone)
        return;
    WriteCode(position, SNormCode(v, m_aui8BitCount[position]));
}

void CPixelEncoder::SetChannelUFloat(EChannelName channel, const float& v)
{
    const unsigned int position = PositionOf(channel);
    if (position == 0xFFu || m_eConversion[position] == eConvNone)
        return;
    // The width alone selects the small float format, and a channel of any other width stays
    // unchanged.
    switch (m_aui8BitCount[position]) {
    case 16:
        WriteFloatKind(position, v, eConvHalfUnsigned);
        break;
    case 11:
        WriteFloatKind(position, v, eConvFloat11);
        break;
    case 10:
        WriteFloatKind(position, v, eConvFloat10);
        break;
    default:
        break;
    }
}

void CPixelEncoder::SetChannelSFloat(EChannelName channel, const float& v)
{
    const unsigned int position = PositionOf(channel);
    if (position == 0xFFu || m_eConversion[position] == eConvNone)
        return;
    // Signed floats exist here in two widths, half and full. Calls for channels of 10, 11 or any
    // other width change nothing.
    switch (m_aui8BitCount[position]) {
    case 16:
        WriteFloatKind(position, v, eConvHalfSigned);
        break;
    case 32:
        WriteFloatKind(position, v, eConvFloat32);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Conversion between layouts and colour spaces

void CPixelEncoder::EncodeFrom(const CPixelEncoder& source)
{
    // If either layout has an error the call does nothing, and the destination keeps its old
    // pixel. This also rules out duplicate names, so each name below has one value.
    if (m_ui32Error != 0 || source.m_ui32Error != 0)
        return;
    // The store is cleared before the source is read, so the source must be a different object.
    // Clearing also sets bits to 0 that no channel write reaches.
    std::memset(m_aui8Pixel, 0, sizeof m_aui8Pixel);

    // The source's channels by name, read once.
    float value[8] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    for (unsigned int i = 0; i < 4; ++i)
        if (source.m_eChannelNames[i] != eNoChannel)
            value[source.m_eChannelNames[i]] = source.ReadPosition(i);
    const bool srcHas[8] = {false,
                            source.m_aui8PositionByName[eRed] != 0xFF,
                            source.m_aui8PositionByName[eGreen] != 0xFF,
                            source.m_aui8PositionByName[eBlue] != 0xFF,
                            source.m_aui8PositionByName[eAlpha] != 0xFF,
                            source.m_aui8PositionByName[eLuminance] != 0xFF,
                            source.m_aui8PositionByName[eIntensity] != 0xFF,
                            source.m_aui8PositionByName[eUnspecified] != 0xFF};
    const bool dstHasL = m_aui8PositionByName[eLuminance] != 0xFF;
    const bool dstHasI = m_aui8PositionByName[eIntensity] != 0xFF;

    // Grey values: luminance L and intensity I to write, and G for a colour channel that the
    // source lacks.
    float lum = 0.0f;
    float inten = 0.0f;
    float grey = 0.0f;
    // A destination with luminance prefers source luminance, then intensity, then a weighted sum
    // of the colours. Pure red gives 0.2126, which is code 54 in an 8-bit unsigned normalised
    // channel. Colours the source lacks count as 0.
    if (dstHasL) {
        if (srcHas[eLuminance]) {
            lum = value[eLuminance];
            grey = value[eLuminance];
            // A source intensity goes on to a destination intensity rather than being dropped.
            inten = srcHas[eIntensity] ? value[eIntensity] : 0.0f;
        } else if (srcHas[eIntensity]) {
            grey = value[eIntensity];
            // When the destination has both grey channels and the source has just intensity, the
            // value goes to intensity and luminance stays 0.
            if (dstHasI)
                inten = value[eIntensity];
            else
                lum = value[eIntensity];
        } else {
            lum = 0.2126f * value[eRed] + 0.7152f * value[eGreen] + 0.0722f * value[eBlue];
        }
    } else if (dstHasI) {
        if (srcHas[eIntensity]) {
            inten = value[eIntensity];
            grey = value[eIntensity];
        } else if (srcHas[eLuminance]) {
            inten = value[eLuminance];
            grey = value[eLuminance];
        } else {
            // The plain mean is taken over the colours that exist: red 1.0 and green 0.5 without
            // blue give 0.75. A source with no colour, such as alpha alone, leaves the intensity
            // at 0 and avoids dividing by zero.
            const unsigned int present = srcHas[eRed] + srcHas[eGreen] + srcHas[eBlue];
            if (present != 0)
                inten = (value[eRed] + value[eGreen] + value[eBlue]) / static_cast<float>(present);
        }
    } else if (srcHas[eIntensity]) {
        grey = value[eIntensity];
    } else if (srcHas[eLuminance]) {
        grey = value[eLuminance];
    }

    // Alpha and unspecified stand in for each other before falling back to 1.0. A colour missing
    // from the source takes the grey value, so a luminance source fills red, green and blue alike.
    for (unsigned int i = 0; i < 4; ++i) {
        float v;
        switch (m_eChannelNames[i]) {
        case eRed:
        case eGreen:
        case eBlue:
            v = srcHas[m_eChannelNames[i]] ? value[m_eChannelNames[i]] : grey;
            break;
        case eAlpha:
            v = srcHas[eAlpha] ? value[eAlpha] : (srcHas[eUnspecified] ? value[eUnspecified] : 1.0f);
            break;
        case eUnspecified:
            v = srcHas[eUnspecified] ? value[eUnspecified] : (srcHas[eAlpha] ? value[eAlpha] : 1.0f);
            break;
        case eLuminance:
            v = lum;
            break;
        case eIntensity:
            v = inten;
            break;
        default:
            continue;
        }
        WritePosition(i, v);
    }
}

void CPixelEncoder::ConvertToColourSpace(EQELTColourSpace target, EQELTColourSpace source)
{
    // Conversion happens between linear and sRGB in either direction; any other pair, equal spaces
    // included, leaves the pixel alone. The pixel does not record its space, so a second identical
    // call applies the curve again.
    const bool toSRGB = target == eQELTCSpacesRGB && source == eQELTCSpacelRGB;
    const bool toLinear = target == eQELTCSpacelRGB && source == eQELTCSpacesRGB;
    if (!toSRGB && !toLinear)
        return;
    // Alpha and unspecified are not in this list because the sRGB curve applies to colour and not
    // to coverage.
    static const EChannelName colourChannels[5] = {eRed, eGreen, eBlue, eLuminance, eIntensity};
    for (EChannelName channel : colourChannels) {
        const unsigned int position = m_aui8PositionByName[channel];
        if (position == 0xFFu)
            continue;
        const EConversion kind = m_eConversion[position];
        // The 10 and 11-bit floats keep their values in both directions, as do channels that
        // cannot be read.
        if (kind == eConvNone || kind == eConvFloat10 || kind == eConvFloat11)
            continue;
        // An 8-bit code is at most 255, so it indexes the tables directly and saves a pow call per
        // channel. Signed 8-bit channels do not qualify, since their codes mean something else.
        if (kind == eConvUNorm && m_aui8BitCount[position] == 8) {
            const SRGBCodeTables& tables = GetSRGBCodeTables();
            const uint32_t code = ReadCode(position);
            WriteCode(position, toSRGB ? tables.toSRGB[code] : tables.toLinear[code]);
            continue;
        }
        // Normalised channels saturate again on writing. Half and full float channels may hold
        // values above 1.0, which go through the power segment.
        const float x = ReadPosition(position);
        WritePosition(position, toSRGB ? LinearToSRGB(x) : SRGBToLinear(x));
    }
}

// ---------------------------------------------------------------------------------------------
// Stand-alone conversions

unsigned int CPixelEncoder::ShrinkFloatToUNorm(const float& v, const unsigned char& bits)
{
    return UNormCode(v, bits);
}

unsigned int CPixelEncoder::ShrinkFloatToSNorm(const float& v, const unsigned char& bits)
{
    return SNormCode(v, bits);
}

float CPixelEncoder::GrowUNormToFloat(const unsigned int& code, const unsigned char& bits)
{
    if (bits == 0 || bits > 32)
        return 0.0f;
    // The code is not masked to the width, so it has to fit: 255 at 8 bits gives 1.0, but 256
    // would give slightly more.
    return static_cast<float>(code) / static_cast<float>(static_cast<double>((uint64_t(1) << bits) - 1));
}

float CPixelEncoder::GrowSNormToFloat(const int& code, const unsigned char& bits)
{
    if (bits < 2 || bits > 32)
        return 0.0f;
    // The bits are taken as sign and magnitude, the form ShrinkFloatToSNorm produces. At 8 bits,
    // -1 has the low bits 0xFF and reads -127 / 128, about -0.992; bits above the width are
    // ignored.
    const uint32_t raw = static_cast<uint32_t>(code);
    const uint64_t signBit = uint64_t(1) << (bits - 1);
    const uint32_t magnitude = static_cast<uint32_t>(raw & (signBit - 1));
    if (raw & signBit)
        return -(static_cast<float>(magnitude) / static_cast<float>(static_cast<double>(signBit)));
    return static_cast<float>(magnitude) / static_cast<float>(static_cast<double>(signBit - 1));
}

unsigned int CPixelEncoder::ShrinkFloat(const float& v, const unsigned char& mantissaBits,
                                        const unsigned char& exponentBits, const unsigned char& bias, bool bSigned,
                                        bool bClamp)
{
    (void)bSigned;
    // Wider fields than a float's own 23 mantissa and 8 exponent bits would make the shifts below
    // negative, so such formats give 0.
    if (mantissaBits > 23 || exponentBits == 0 || exponentBits > 8)
        return 0;
    const uint32_t f = FloatBits(v);
    const uint32_t sign = f >> 31;
    const uint32_t exponent = (f >> 23) & 0xFFu;
    const uint32_t mantissa = f & 0x7FFFFFu;
    const unsigned int signShift = exponentBits + mantissaBits;
    const uint32_t signField = signShift < 32 ? sign << signShift : 0;

    // Without clamping the exponent is rebased with no range check, which suits values within the
    // target's normal range: 1.0 becomes exponent 15 and code 0x3C00 for a half. An exponent
    // outside that range would run into the neighbouring bits.
    if (!bClamp) {
        uint32_t result = signField;
        if (exponent != 0)
            result |= (exponent - 127u + bias) << mantissaBits;
        return result | (mantissa >> (23 - mantissaBits));
    }

    const uint32_t maxExponent = (1u << exponentBits) - 1;
    const uint32_t mantissaMask = (1u << mantissaBits) - 1;
    if (exponent == 0xFFu) {
        if (mantissa == 0 || mantissaBits == 0)
            return signField | (maxExponent << mantissaBits); // infinity
        // Shifting the payload down can leave a mantissa of 0, which would turn the NaN into an
        // infinity; setting the top mantissa bit prevents that.
        const uint32_t quiet = 1u << (mantissaBits - 1);
        return signField | (maxExponent << mantissaBits) | (mantissa >> (23 - mantissaBits)) | quiet; // NaN
    }
    if (exponent == 0)
        return signField; // zero, and float subnormals that no small float reaches
    const int rebiased = static_cast<int>(exponent) - 127 + static_cast<int>(bias);
    // The highest exponent is reserved for infinity and NaN, so finite overflow stops below it.
    // For a half, 65536 rebases to 31 and is stored as 0x7BFF, which is 65504.
    if (rebiased >= static_cast<int>(maxExponent))
        return signField | ((maxExponent - 1) << mantissaBits) | mantissaMask; // largest finite value
    if (rebiased <= 0) {
        // Below the normal range: a subnormal, truncated like every other mantissa.
        const unsigned int shift = static_cast<unsigned int>(1 - rebiased) + (23u - mantissaBits);
        // The leading 1 that a float implies is made explicit, because subnormals have none
        // implied. For a half, 2^-15 rebases to 0 and shifts by 14, giving mantissa 512, and 512 *
        // 2^-24 is 2^-15 again.
        const uint32_t subnormal = shift < 32 ? ((mantissa | 0x800000u) >> shift) : 0;
        return signField | subnormal;
    }
    // The mantissa is cut and not rounded, so results lean towards zero: one third becomes the
    // half 0x3555, about 0.33325.
    return signField | (static_cast<uint32_t>(rebiased) << mantissaBits) | (mantissa >> (23 - mantissaBits));
}

float CPixelEncoder::GrowFloat(const unsigned int& code, const unsigned char& mantissaBits,
                               const unsigned char& exponentBits, const unsigned char& bias, bool bSigned)
{
    if (mantissaBits > 23 || exponentBits == 0 || exponentBits > 8)
        return 0.0f;
    const uint32_t mantissaMask = (1u << mantissaBits) - 1;
    const uint32_t maxExponent = (1u << exponentBits) - 1;
    const uint32_t mantissa = code & mantissaMask;
    const uint32_t exponent = (code >> mantissaBits) & maxExponent;
    const unsigned int signShift = exponentBits + mantissaBits;
    const bool negative = bSigned && signShift < 32 && ((code >> signShift) & 1u) != 0;

    float magnitude;
    if (exponent == maxExponent) {
        // Mantissa 0 gives infinity and any other mantissa a NaN, with the payload moved to the
        // top of the float's mantissa.
        magnitude = BitsFloat(0x7F800000u | (mantissa << (23 - mantissaBits)));
    } else if (exponent == 0) {
        // Exponent 0 means no implied leading 1 and the same scale as exponent 1. The half code 1
        // is 2^-24, and code 0 gives 0.0.
        magnitude = std::ldexp(static_cast<float>(mantissa), 1 - static_cast<int>(bias) - static_cast<int>(mantissaBits));
    } else {
        // Rebasing to a float's bias of 127 turns the half code 0x3C00 into exponent 127, which is
        // 1.0. The two range branches below serve biases far from the usual one; with bias 15 and
        // 5 exponent bits neither is reached.
        const int floatExponent = static_cast<int>(exponent) - static_cast<int>(bias) + 127;
        if (floatExponent >= 255)
            magnitude = BitsFloat(0x7F800000u);
        else if (floatExponent <= 0)
            magnitude = std::ldexp(static_cast<float>(mantissa | (1u << mantissaBits)),
                                   static_cast<int>(exponent) - static_cast<int>(bias) - static_cast<int>(mantissaBits));
        else
            magnitude = BitsFloat((static_cast<uint32_t>(floatExponent) << 23) | (mantissa << (23 - mantissaBits)));
    }
    return negative ? -magnitude : magnitude;
}

int CPixelEncoder::ResizeSInt(const int& v, const unsigned char& fromBits, const unsigned char& toBits)
{
    // 64-bit arithmetic leaves room for 2^31 as a range and for negating without overflow.
    int64_t value = v;
    // Sign-extends the low fromBits bits, ignoring whatever lies above them: 0xFF from 8 bits
    // becomes 255 - 256 = -1. Widths of 0 or from 32 upwards take v as it is.
    if (fromBits >= 1 && fromBits < 32) {
        const int64_t range = int64_t(1) << fromBits;
        value &= range - 1;
        if (value & (range >> 1))
            value -= range;
    }
    if (toBits == 0)
        return 0;
    const unsigned int to = toBits > 32 ? 32u : toBits;
    // The value is clamped, not rescaled, and the range is symmetric: for 8 bits, 300 becomes 127
    // and -128 becomes -127. A target of 1 bit has limit 0 and gives 0.
    const int64_t limit = (int64_t(1) << (to - 1)) - 1;
    if (value > limit)
        value = limit;
    if (value < -limit)
        value = -limit;
    return static_cast<int>(value);
}

} // namespace qeltexture
