#pragma once
// One-pixel codec for every uncompressed layout: up to four channels in any order, each with its
// own bit count, all stored with one channel type. Every channel travels through a float, so any
// layout and type converts to any other one texel at a time. Everything a layout needs (element
// offsets, masks, shifts, conversion kinds, divisors) is worked out once at construction, so
// reading and writing a texel allocates nothing and makes no virtual calls.
#include <cstdint>

#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

/// @brief The channel name of a layout letter: 'r' red, 'g' green, 'b' blue, 'a' alpha,
/// 'l' luminance, 'i' intensity, 'x' unspecified; any other byte (upper case too) none.
EChannelName MapCharToEnum(unsigned char letter);

class CPixelEncoder {
public:
    /// Validity flags recorded at construction; an encoder with any flag is inert in EncodeFrom.
    enum EErrorFlags : uint32_t {
        eErrorDuplicatedChannels = 0x01, ///< two positions name the same channel
        eErrorNamedChannelNoBits = 0x02, ///< a named position has 0 bits
        eErrorBitsWithoutName = 0x04,    ///< a position has bits but no name
        eErrorChannelContinuity = 0x08,  ///< a named position follows an unnamed one
        eErrorTotalBits = 0x10,          ///< the total is not a whole number of bytes
        eErrorTooWide = 0x20             ///< a channel above 32 bits, or more bits than the store holds
    };

    /// @brief Encoder for an uncompressed pixel type (letters and bit counts) stored as the given type.
    CPixelEncoder(PixelType pixelType, EQELTVariableType variableType);
    /// @brief Encoder for four bit counts and four channel names in layout order, stored as the given type.
    CPixelEncoder(EQELTVariableType variableType, unsigned char bits1, unsigned char bits2, unsigned char bits3,
                  unsigned char bits4, EChannelName name1, EChannelName name2, EChannelName name3,
                  EChannelName name4);
    /// @brief Copies every field, the held pixel included.
    CPixelEncoder(const CPixelEncoder& other);
    /// @brief Replaces every field, the held pixel included, by those of another encoder.
    CPixelEncoder& operator=(const CPixelEncoder& other);

    /// @brief The validity flags (0 when the layout is valid).
    uint32_t GetError() const { return m_ui32Error; }
    /// @brief Bits of one element of the channel type: 8, 16 or 32; 0 for an unknown type.
    unsigned char GetTypeSize() const { return m_ui8ElementSize; }
    /// @brief Total bits of one pixel (held in 8 bits).
    unsigned char GetBitsPerPixel() const { return m_ui8TotalBits; }
    /// @brief Bytes of one pixel: total bits / 8, never more than the pixel store holds.
    unsigned int GetColourDataSize() const { return m_ui8DataSize; }

    /// @brief Loads one pixel of GetColourDataSize() bytes; false for a null pointer (store kept).
    bool OverwriteColourData(const unsigned char* data);
    /// @brief The held pixel's bytes (16 bytes of store; the first GetColourDataSize() are the pixel).
    const unsigned char* GetColourData() const { return m_aui8Pixel; }

    /// @brief The named channel of the held pixel as a float; an absent alpha or unspecified channel
    /// reads 1.0, any other absent channel 0.0.
    float GetChannelFloat(EChannelName channel) const;

    /// @brief Writes v to the named channel as an unsigned normalised code (nothing when absent).
    void SetChannelUNorm(EChannelName channel, const float& v);
    /// @brief Writes v to the named channel as a sign-and-magnitude code (nothing when absent).
    void SetChannelSNorm(EChannelName channel, const float& v);
    /// @brief Writes v to the named channel as an unsigned half (16 bits) or small float (10, 11 bits).
    void SetChannelUFloat(EChannelName channel, const float& v);
    /// @brief Writes v to the named channel as a signed half (16 bits) or a float (32 bits).
    void SetChannelSFloat(EChannelName channel, const float& v);

    /// @brief Replaces the held pixel by the source's pixel converted to this layout and type;
    /// nothing at all when either encoder carries validity flags.
    void EncodeFrom(const CPixelEncoder& source);
    /// @brief Converts red, green, blue, luminance and intensity of the held pixel from the source
    /// colour space to the target one (linear to sRGB or back; other pairs change nothing).
    void ConvertToColourSpace(EQELTColourSpace target, EQELTColourSpace source);

    /// @brief The access value of a layout position: element index or packed bit mask (0 beyond 3).
    uint64_t GenerateChannelByteMask(unsigned char position) const;

    /// @brief Runs every validity check and ORs their flags into the error flags.
    void CheckPixelValidity();
    /// @brief Flags two positions naming the same channel.
    void CheckDuplicatedChannels();
    /// @brief Flags a named position without bits and bits without a name.
    void CheckInvalidChannelBits();
    /// @brief Flags a named position after an unnamed one.
    void CheckChannelContinuity();
    /// @brief Flags a total that is not a whole number of bytes.
    void CheckValidTotalBits();
    /// @brief Flags channels or layouts wider than the codes and the pixel store hold.
    void CheckStorableBits();

    /// @brief The unsigned normalised code of v at the given width, saturated to 0 .. 2^bits - 1.
    static unsigned int ShrinkFloatToUNorm(const float& v, const unsigned char& bits);
    /// @brief The sign-and-magnitude code of v at the given width, saturated to the largest magnitude.
    static unsigned int ShrinkFloatToSNorm(const float& v, const unsigned char& bits);
    /// @brief code / (2^bits - 1) in single precision.
    static float GrowUNormToFloat(const unsigned int& code, const unsigned char& bits);
    /// @brief The value of a sign-and-magnitude code: positive magnitude / (2^(bits-1) - 1), negative
    /// -(magnitude / 2^(bits-1)); a 1-bit code reads 0.
    static float GrowSNormToFloat(const int& code, const unsigned char& bits);
    /// @brief Packs a float into a small float layout (sign above the exponent, then exponent and
    /// truncated mantissa). With bClamp, values beyond the layout saturate to its largest finite
    /// value, values below its normal range become subnormal or zero, and infinity and NaN keep their
    /// meaning; without it the exponent is rebiased as it is. bSigned takes no part in the result.
    static unsigned int ShrinkFloat(const float& v, const unsigned char& mantissaBits, const unsigned char& exponentBits,
                                    const unsigned char& bias, bool bSigned, bool bClamp);
    /// @brief Expands a small float (optional sign bit above the exponent) to a float, subnormals,
    /// infinity and NaN included.
    static float GrowFloat(const unsigned int& code, const unsigned char& mantissaBits, const unsigned char& exponentBits,
                           const unsigned char& bias, bool bSigned);
    /// @brief Sign-extends v from fromBits and clamps it to -(2^(toBits-1) - 1) .. 2^(toBits-1) - 1.
    static int ResizeSInt(const int& v, const unsigned char& fromBits, const unsigned char& toBits);

private:
    /// How a channel's code becomes a float and back, chosen at construction.
    enum EConversion : uint8_t {
        eConvNone = 0,   ///< reads 0.0, writes nothing
        eConvUNorm,      ///< unsigned normalised (and unsigned integer)
        eConvSNorm,      ///< sign and magnitude (signed normalised and signed integer)
        eConvFloat32,    ///< a float as it is
        eConvHalfSigned, ///< half float with sign
        eConvHalfUnsigned, ///< half float read without its sign, written non-negative
        eConvFloat11,    ///< unsigned small float, 5-bit exponent, 6-bit mantissa
        eConvFloat10     ///< unsigned small float, 5-bit exponent, 5-bit mantissa
    };

    /// @brief Fills every field from the type, bit counts and names, then checks validity.
    void Initialise(uint32_t variableType, const unsigned char bits[4], const EChannelName names[4]);
    // The per-texel helpers below are defined, and used, only in the encoder's source file.

    /// @brief Reads the raw code of a layout position from the pixel store.
    inline uint32_t ReadCode(unsigned int position) const;
    /// @brief Stores a raw code at a layout position (element or mask and shift).
    inline void WriteCode(unsigned int position, uint32_t code);
    /// @brief The float value of a layout position, by the layout's conversion.
    inline float ReadPosition(unsigned int position) const;
    /// @brief Writes v at a layout position with the layout type's own conversion.
    inline void WritePosition(unsigned int position, float v);
    /// @brief Writes v at a layout position as the given kind of half or small float.
    inline void WriteFloatKind(unsigned int position, float v, EConversion kind);
    /// @brief The layout position of a channel, or 0xFF when it is absent.
    inline unsigned int PositionOf(EChannelName channel) const;

    uint32_t m_ui32Error;              ///< validity flags
    uint32_t m_ui32VariableType;       ///< the EQELTVariableType of every channel
    EChannelName m_eChannelNames[4];   ///< names in layout order (0 for an empty position)
    uint64_t m_aui64Access[4];         ///< element index (element access) or packed mask
    unsigned char m_aui8PositionByName[8]; ///< layout position of each EChannelName, 0xFF when absent
    unsigned char m_aui8BitOffset[4];  ///< bits of the channels before
    unsigned char m_aui8BitCount[4];   ///< bits of each channel
    unsigned char m_aui8Shift[4];      ///< total bits - bit count - bit offset
    unsigned char m_ui8TotalBits;      ///< sum of the four bit counts, in 8 bits
    unsigned char m_ui8ElementSize;    ///< bits of one element of the variable type
    unsigned char m_ui8ChannelCount;   ///< number of named positions
    unsigned char m_ui8DataSize;       ///< bytes of one pixel, at most the store's 16
    bool m_bElementAccess;             ///< every channel is one whole element of the store
    EConversion m_eConversion[4];      ///< conversion kind of each position
    float m_afDivisor[4];              ///< 2^b - 1 (unsigned), 2^(b-1) - 1 (signed positive)
    float m_afNegDivisor[4];           ///< 2^(b-1) (signed negative)
    alignas(8) unsigned char m_aui8Pixel[16]; ///< the held pixel, bytes in memory order
};

} // namespace qeltexture
