#pragma once
// Internal interface of the ETC codecs: constant tables, block bit layouts, the per-mode and
// per-format block decoders and the stand-alone ETC1 decoder. Not for use outside the codec folder
// and its tests.
//
// A 64-bit colour block is held as two unsigned 32-bit words: word 1 holds block bits 63..32 and
// word 2 block bits 31..0. Decoders write RGB8 pixels (3 bytes, R, G, B) into an image of a given
// row width in pixels with the block's top-left pixel at (startx, starty).
#include <cstdint>

namespace qeltexture {

// Pixel format ids handled by the ETC codecs.
constexpr uint32_t kFormatETC1 = 6;
constexpr uint32_t kFormatETC2RGB = 22;
constexpr uint32_t kFormatETC2RGBA = 23;
constexpr uint32_t kFormatETC2RGBA1 = 24;
constexpr uint32_t kFormatEACR11 = 25;
constexpr uint32_t kFormatEACRG11 = 26;

/// @brief Bytes per pixel of a format id's intermediate layout (RGB8, RGBA8, 16-bit R or R,G),
/// 0 for an id the ETC codecs do not handle.
inline uint32_t etcIntermediateBytesPerPixel(uint32_t format)
{
    switch (format) {
    case kFormatETC1:
    case kFormatETC2RGB: return 3;
    case kFormatETC2RGBA:
    case kFormatETC2RGBA1:
    case kFormatEACRG11: return 4;
    case kFormatEACR11: return 2;
    default: return 0;
    }
}

/// @brief Bytes per compressed 4x4 block of a handled format id.
inline uint32_t etcBlockBytes(uint32_t format)
{
    return (format == kFormatETC2RGBA || format == kFormatEACRG11) ? 16 : 8;
}

// ---------------------------------------------------------------------------------------------
// Constant tables shared by the ETC encoders and decoders (ETCTables.cpp).
// ---------------------------------------------------------------------------------------------

/// Modifier rows: rows 2t and 2t + 1 both hold ETC1 table t in ascending order {-b, -a, a, b}.
extern const int compressParams[16][4];
/// Modifier rows, one per ETC1 table t, ascending.
extern const int compressParamsFast[8][4];
/// Column of an ascending modifier row -> 2-bit ETC1 pixel index.
extern const int scramble[4];
/// 2-bit ETC1 pixel index -> column of the ascending modifier row.
extern const int unscramble[4];
/// Entry i = i - 255 clamped to 0..255 (index v + 255 to clamp v in -255..512).
extern const int (&clamp_table)[768];
/// Entry i = clamp_table[i] + 255.
extern const int (&clamp_table_plus_255)[768];
/// Entry i = (i - 255)^2 for i = 0..510, entry 511 = 0 (index d + 255 for a difference d).
extern const int (&square_table)[512];
/// 299 x square_table.
extern const int (&square_table_percep_red)[512];
/// 587 x square_table.
extern const int (&square_table_percep_green)[512];
/// 114 x square_table.
extern const int (&square_table_percep_blue)[512];

// ---------------------------------------------------------------------------------------------
// Compact T (59-bit), H (58-bit) and planar (57-bit) forms and the pixel-index word
// (ETCBlockFormat.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Places a compact T form in the T block layout with the red-overflow filler bits and bit 1.
void stuff59bits(unsigned int thumbT59W1, unsigned int thumbT59W2, unsigned int& thumbTW1,
                 unsigned int& thumbTW2);
/// @brief Places a compact H form in the H block layout with the green-overflow filler and bit 1.
void stuff58bits(unsigned int thumbH58W1, unsigned int thumbH58W2, unsigned int& thumbHW1,
                 unsigned int& thumbHW2);
/// @brief As stuff58bits, but leaves bit 1 (the opaque flag of punch-through blocks) clear.
void stuff58bitsDiffFalse(unsigned int thumbH58W1, unsigned int thumbH58W2,
                          unsigned int& thumbHW1, unsigned int& thumbHW2);
/// @brief Places a compact planar form in the planar block layout with the blue-overflow filler.
void stuff57bits(unsigned int planarWord1, unsigned int planarWord2, unsigned int& planar57Word1,
                 unsigned int& planar57Word2);
/// @brief Extracts the compact T form of a T block (filler bits and bit 1 dropped).
void unstuff59bits(unsigned int thumbTW1, unsigned int thumbTW2, unsigned int& thumbT59W1,
                   unsigned int& thumbT59W2);
/// @brief Extracts the compact H form of an H block (filler bits and bit 1 dropped).
void unstuff58bits(unsigned int thumbHW1, unsigned int thumbHW2, unsigned int& thumbH58W1,
                   unsigned int& thumbH58W2);
/// @brief Extracts the compact planar form of a planar block (filler bits and bit 1 dropped).
void unstuff57bits(unsigned int planarWord1, unsigned int planarWord2,
                   unsigned int& planar57Word1, unsigned int& planar57Word2);
/// @brief Converts a row-order index word (pixel (0,0) in bits 31..30) to the ETC index layout.
unsigned int indexConversion(unsigned int pixelIndices);

// ---------------------------------------------------------------------------------------------
// Planar mode (ETCPlanar.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Decodes a planar block from its compact form into an RGB8 image.
void decompressBlockPlanar57(unsigned int compressed57_1, unsigned int compressed57_2,
                             uint8_t* img, int width, int startx, int starty);
/// @brief Decodes a planar block into a 4x4 RGB8 buffer and sums its per-channel squared errors
/// against the source block at (startx, starty) of an image of the given row width.
void decompressBlockPlanar57errorPerComponent(unsigned int compressed57_1,
                                              unsigned int compressed57_2, uint8_t* imgdec,
                                              int width, int startx, int starty,
                                              const uint8_t* srcimg, unsigned int& error_red,
                                              unsigned int& error_green,
                                              unsigned int& error_blue);

// ---------------------------------------------------------------------------------------------
// H mode paint colours and the T/H distance table (ETCHMode.cpp).
// ---------------------------------------------------------------------------------------------

/// The T and H distance table, indexed by the 3-bit distance index.
extern const uint8_t table58H[8];

/// @brief Writes the four H paint colours of two 8-bit colours at a distance index (pattern 0).
void calculatePaintColors58H(uint8_t d, uint8_t p, const uint8_t colors[2][3],
                             uint8_t possible_colors[4][3]);

// ---------------------------------------------------------------------------------------------
// ETC1 and ETC2 RGB block decoders (ETCDecodeRGB.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Returns bit frompos of input moved to bit topos, all other bits 0.
uint8_t getbit(uint8_t input, int frompos, int topos);
/// @brief Clamps a value to 0..255.
int clamp(int val);
/// @brief Decodes an ETC2 RGB block (and any valid ETC1 block) by the mode test.
void decompressBlockETC2(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                         int width, int startx, int starty);
/// @brief Decodes an individual or differential block, whatever its colour sums.
void decompressBlockDiffFlip(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                             int width, int startx, int starty);
/// @brief Decodes a T block from its compact 59-bit form.
void decompressBlockTHUMB59T(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                             int width, int startx, int starty);
/// @brief Decodes an H block from its compact 58-bit form.
void decompressBlockTHUMB58H(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                             int width, int startx, int starty);

/// The mode a colour block decodes in.
enum class EEtcMode { Individual, Differential, T, H, Planar };

/// @brief Base plus signed delta of one channel (0 red, 1 green, 2 blue) of the differential
/// layout of word 1, as a signed value.
int differentialSum(unsigned int block_part1, int channel);
/// @brief The mode of a block by the ETC2 test (diff bit, then red, green, blue sums); with
/// alwaysDifferential the diff bit is ignored (punch-through blocks have no individual mode).
EEtcMode etcModeOf(unsigned int block_part1, bool alwaysDifferential);

// ---------------------------------------------------------------------------------------------
// ETC2 RGB with punch-through alpha (ETCDecodePunchThrough.cpp). Alpha images hold one byte per
// pixel with the same row width and block position as the RGB8 image.
// ---------------------------------------------------------------------------------------------

/// @brief Decodes a punch-through block into RGB8 and 8-bit alpha.
void decompressBlockETC21BitAlpha(unsigned int block_part1, unsigned int block_part2,
                                  uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                  int starty);
/// @brief Decodes a punch-through differential block for either value of the opaque flag.
void decompressBlockDifferentialWithAlpha(unsigned int block_part1, unsigned int block_part2,
                                          uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                          int starty);
/// @brief Decodes a T block with the opaque flag clear from its compact form (index 2 transparent).
void decompressBlockTHUMB59TAlpha(unsigned int block_part1, unsigned int block_part2,
                                  uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                  int starty);
/// @brief Decodes an H block with the opaque flag clear from its compact form (index 2 transparent).
void decompressBlockTHUMB58HAlpha(unsigned int block_part1, unsigned int block_part2,
                                  uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                  int starty);

// ---------------------------------------------------------------------------------------------
// ETC2 alpha and EAC 11-bit blocks (ETCDecodeAlpha.cpp).
// ---------------------------------------------------------------------------------------------

/// The sixteen ETC2 alpha / EAC modifier tables: row t holds the modifiers of indices 3, 2, 1, 0.
extern const int (&alphaBase)[16][4];
/// Row r (a block's byte 1): for indices 0..7, (r >> 4) times the modifier of table r & 15.
extern const int (&alphaTable)[256][8];

/// @brief Decodes an 8-byte ETC2 alpha block into 16 alpha bytes of an image of the given width.
void decompressBlockAlpha(const uint8_t* data, uint8_t* img, int width, int ix, int iy,
                          const int alphaTableRows[256][8]);
/// @brief Decodes an 8-byte EAC block into 16 16-bit samples (signed samples in two's complement).
void decompressBlockAlpha16bit(const uint8_t* data, uint16_t* img, int width, int ix, int iy,
                               bool isSigned);
/// @brief The 16-bit EAC sample of one pixel from base index, table, multiplier and pixel index.
int get16bits11bits(int base, int table, int mul, int index, bool isSigned);
/// @brief The signed EAC sample of one pixel (base index = signed base byte + 128).
int get16bits11signed(int base, int table, int mul, int index);

// ---------------------------------------------------------------------------------------------
// Image driver helper (ETCDriver.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Returns the value with its four bytes in reverse order.
uint32_t big_endian(uint32_t x);

// ---------------------------------------------------------------------------------------------
// Stand-alone ETC1 decoder (ETC1Standalone.cpp).
// ---------------------------------------------------------------------------------------------

/// Flip bit (block bit 32) in the first four block bytes read as a little-endian word.
extern unsigned int ETC_FLIP;
/// Differential bit (block bit 33) in the first four block bytes read as a little-endian word.
extern unsigned int ETC_DIFF;

/// @brief Decodes a whole ETC1 image into opaque RGBA8; returns the ETC1 bytes consumed
/// (half the pixels of the block-padded area), 0 on a null buffer, a failed allocation or a
/// size beyond 32 bits. The mode argument is not used.
unsigned int QELTDecompressETC(const void* pSrcData, const unsigned int& x, const unsigned int& y,
                               void* pDestData, const int& nMode);
/// @brief Widens an RGB image to a width divisible by four by repeating each row's last pixel.
bool expandToWidthDivByFour(uint8_t*& img, int width, int height, int& expandedwidth,
                            int& expandedheight, int bitrate);

} // namespace qeltexture
