#pragma once
// Internal interface of the ETC block encoders of this folder: the ETC2 alpha and EAC encoders,
// the punch-through encoders, the block error measures, the fast ETC1 and ETC2 encoders and the
// exhaustive searches with their mode selections. Not for use outside the codec folder and its
// tests; the image driver (ETCCompress) is the public door.
#include <cstddef>
#include <cstdint>

#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

/// @brief Copies a 4x4 block into 16 records of 4 bytes (R, G, B, 0): record 4x + y when
/// columnOrder, else record 4y + x.
inline void copyBlockRecords(const uint8_t* img, int width, int startx, int starty,
                             uint8_t records[64], bool columnOrder)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = img + (static_cast<std::ptrdiff_t>(starty + y) * width + startx + x) * 3;
            uint8_t* q = records + 4 * (columnOrder ? 4 * x + y : 4 * y + x);
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = 0;
        }
}

// ---------------------------------------------------------------------------------------------
// ETC2 alpha and EAC block encoders (ETCEncodeAlpha.cpp).
// ---------------------------------------------------------------------------------------------

/// Number of entries of each EAC value table (256 bases x 16 tables x 16 multipliers x 8 indices).
constexpr int kEACValueTableSize = 524288;
/// Decoded 16-bit samples of every unsigned EAC (base, table, multiplier, index), by getPremulIndex.
extern const uint16_t (&valueTableUnsigned)[kEACValueTableSize];
/// Decoded 16-bit samples (two's complement) of every signed EAC candidate, by getPremulIndex.
extern const uint16_t (&valueTableSigned)[kEACValueTableSize];

/// @brief Position of the value of (base index, table, multiplier, index) in the EAC value tables.
int getPremulIndex(int base, int table, int mul, int index);
/// @brief Bounded squared error of one EAC candidate (base index, table, multiplier) on a block.
double calcError(const uint16_t* data, int stride, int ix, int iy, int width, int base, int table,
                 int mul, double bound, const uint16_t* valueTable, bool isSigned);
/// @brief Encodes an 8-bit alpha block with the windowed row and stepped base search.
void compressBlockAlphaFast(const uint8_t* data, int ix, int iy, int width, uint8_t* returnData,
                            const int alphaTableRows[256][8]);
/// @brief Encodes an 8-bit alpha block trying every row with a wider stepped base search.
void compressBlockAlphaSlow(const uint8_t* data, int ix, int iy, int width, uint8_t* returnData,
                            const int alphaTableRows[256][8]);
/// @brief Encodes one EAC 11-bit block trying every base, table and multiplier.
void compressBlockAlpha16(const uint16_t* data, int stride, int ix, int iy, int width,
                          uint8_t* returnData, bool isSigned, const uint16_t* valueTable);

// ---------------------------------------------------------------------------------------------
// ETC2 punch-through alpha encoders (ETCEncodePunchThrough.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Encodes a differential block, optionally with the opaque flag clear; returns its error.
unsigned int compressBlockDifferentialWithAlpha(bool isTransparent, const uint8_t* img,
                                                const uint8_t* alphaimg, int width, int startx,
                                                int starty, unsigned int& compressed1,
                                                unsigned int& compressed2);
/// @brief RGB squared error over the pixels whose alpha is above 128.
double calcBlockErrorRGBA(const uint8_t* img, const uint8_t* imgdec, const uint8_t* alpha,
                          int width, int startx, int starty);
/// @brief Chooses order, distance and indices of a T pair for a block with transparent pixels.
double calculateError59TAlpha(const uint8_t* srcimg, const uint8_t* alpha, int width, int startx,
                              int starty, uint8_t colorsRGB444[2][3], uint8_t& distance,
                              unsigned int& pixel_indices);
/// @brief Encodes a T block whose transparent pixels take index 2; compact 59-bit form.
double compressBlockTHUMB59TAlpha(const uint8_t* img, const uint8_t* alpha, int width,
                                  int startx, int starty, unsigned int& compressed1,
                                  unsigned int& compressed2);
/// @brief Places a compact T form in the T block layout with the opaque flag left clear.
void stuff59bitsDiffFalse(unsigned int thumbT59W1, unsigned int thumbT59W2,
                          unsigned int& thumbTW1, unsigned int& thumbTW2);
/// @brief True when any of the block's 16 alpha values is below 128.
bool hasAlpha(const uint8_t* alphaimg, int ix, int iy, int width);

// ---------------------------------------------------------------------------------------------
// Block error measures and fast ETC1 encoders (ETCEncodeFast.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Plain squared RGB error between a source block and a decoded 4x4 block.
double calcBlockErrorRGB(const uint8_t* img, const uint8_t* imgdec, int width, int startx,
                         int starty);
/// @brief Perceptually weighted (0.299, 0.587, 0.114) squared error of a decoded 4x4 block.
double calcBlockPerceptualErrorRGB(const uint8_t* img, const uint8_t* imgdec, int width,
                                   int startx, int starty);
/// @brief Fast ETC1 encoder: better of the average and combined encoders; returns its error.
double compressBlockDiffFlipFast(const uint8_t* img, uint8_t* imgdec, int width, int startx,
                                 int starty, unsigned int& compressed1, unsigned int& compressed2);
/// @brief Perceptual fast ETC1 encoder: better of the perceptual average and combined encoders.
void compressBlockDiffFlipFastPerceptual(const uint8_t* img, uint8_t* imgdec, int width,
                                         int startx, int starty, unsigned int& compressed1,
                                         unsigned int& compressed2);
/// @brief ETC1 block from perceptually quantised half averages and the best table per half.
void compressBlockDiffFlipCombinedPerceptual(const uint8_t* img, int width, int startx,
                                             int starty, unsigned int& compressed1,
                                             unsigned int& compressed2);

// ---------------------------------------------------------------------------------------------
// ETC2 fast mode selection (ETCSelectETC2Fast.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief ETC2 block from one quick encoder per mode (and the punch-through path for format 24).
void compressBlockETC2Fast(const uint8_t* img, const uint8_t* alphaimg, uint8_t* imgdec,
                           int width, int height, int startx, int starty,
                           unsigned int& compressed1, unsigned int& compressed2,
                           EQELTPixelFormat format);
/// @brief Perceptually weighted ETC2 block from one quick encoder per mode.
void compressBlockETC2FastPerceptual(const uint8_t* img, uint8_t* imgdec, int width, int startx,
                                     int starty, unsigned int& compressed1,
                                     unsigned int& compressed2);

// ---------------------------------------------------------------------------------------------
// ETC1 exhaustive searches and mode selection (ETCExhaustiveETC1.cpp). Block copies are 64 bytes
// in four quads (pixels (0,0),(0,1),(1,0),(1,1); (2,0),(2,1),(3,0),(3,1); then rows 2-3 alike),
// 4 bytes a pixel (R, G, B, 0); partial tables hold 128 entries, t * 16 + pixel * 4 + column.
// ---------------------------------------------------------------------------------------------

/// @brief Red stage: per-quad red terms of one colour for all tables; 1 if a half may beat bound.
unsigned int precompute_3bittable_all_subblocksR_with_test(
    const uint8_t* block, const uint8_t* avg_color, unsigned int* precalc_err_UL_R,
    unsigned int* precalc_err_UR_R, unsigned int* precalc_err_LL_R, unsigned int* precalc_err_LR_R,
    unsigned int best_err);
/// @brief As the red stage with the red term weighted 299.
unsigned int precompute_3bittable_all_subblocksR_with_test_perceptual1000(
    const uint8_t* block, const uint8_t* avg_color, unsigned int* precalc_err_UL_R,
    unsigned int* precalc_err_UR_R, unsigned int* precalc_err_LL_R, unsigned int* precalc_err_LR_R,
    unsigned int best_err);
/// @brief Red-green stage: adds the green terms to the red tables; 1 if a half may beat bound.
unsigned int precompute_3bittable_all_subblocksRG_withtest(
    const uint8_t* block, const uint8_t* avg_color, const unsigned int* precalc_err_UL_R,
    const unsigned int* precalc_err_UR_R, const unsigned int* precalc_err_LL_R,
    const unsigned int* precalc_err_LR_R, unsigned int* precalc_err_UL_RG,
    unsigned int* precalc_err_UR_RG, unsigned int* precalc_err_LL_RG,
    unsigned int* precalc_err_LR_RG, unsigned int best_err);
/// @brief As the red-green stage with the green term weighted 587.
unsigned int precompute_3bittable_all_subblocksRG_withtest_perceptual1000(
    const uint8_t* block, const uint8_t* avg_color, const unsigned int* precalc_err_UL_R,
    const unsigned int* precalc_err_UR_R, const unsigned int* precalc_err_LL_R,
    const unsigned int* precalc_err_LR_R, unsigned int* precalc_err_UL_RG,
    unsigned int* precalc_err_UR_RG, unsigned int* precalc_err_LL_RG,
    unsigned int* precalc_err_LR_RG, unsigned int best_err);
/// @brief Final stage: least top, bottom, left and right errors of one colour over the tables.
void tryalltables_3bittable_all_subblocks_using_precalc(
    const uint8_t* block, const uint8_t* avg_color, const unsigned int* precalc_err_UL_RG,
    const unsigned int* precalc_err_UR_RG, const unsigned int* precalc_err_LL_RG,
    const unsigned int* precalc_err_LR_RG, unsigned int& err_upper, unsigned int& err_lower,
    unsigned int& err_left, unsigned int& err_right, unsigned int best_err);
/// @brief As the final stage with the blue term weighted 114.
void tryalltables_3bittable_all_subblocks_using_precalc_perceptual1000(
    const uint8_t* block, const uint8_t* avg_color, const unsigned int* precalc_err_UL_RG,
    const unsigned int* precalc_err_UR_RG, const unsigned int* precalc_err_LL_RG,
    const unsigned int* precalc_err_LR_RG, unsigned int& err_upper, unsigned int& err_lower,
    unsigned int& err_left, unsigned int& err_right, unsigned int best_err);

/// @brief Best individual-mode ETC1 block over all RGB444 colours; returns its error.
unsigned int compressBlockIndividualExhaustive(const uint8_t* img, int width, int startx,
                                               int starty, unsigned int& compressed1,
                                               unsigned int& compressed2, unsigned int best_error_so_far);
/// @brief As compressBlockIndividualExhaustive with errors weighted 299, 587, 114.
unsigned int compressBlockIndividualExhaustivePerceptual(const uint8_t* img, int width,
                                                         int startx, int starty,
                                                         unsigned int& compressed1,
                                                         unsigned int& compressed2,
                                                         unsigned int best_error_so_far);
/// @brief Best differential-mode ETC1 block over all RGB555 pairs in reach; returns its error.
unsigned int compressBlockDifferentialExhaustive(const uint8_t* img, int width, int startx,
                                                 int starty, unsigned int& compressed1,
                                                 unsigned int& compressed2,
                                                 unsigned int best_error_so_far);
/// @brief As compressBlockDifferentialExhaustive with errors weighted 299, 587, 114.
unsigned int compressBlockDifferentialExhaustivePerceptual(const uint8_t* img, int width,
                                                           int startx, int starty,
                                                           unsigned int& compressed1,
                                                           unsigned int& compressed2,
                                                           unsigned int best_error_so_far);
/// @brief Exhaustive ETC1 block: fast start, individual and differential searches, best kept.
void compressBlockETC1Exhaustive(const uint8_t* img, uint8_t* imgdec, int width, int startx,
                                 int starty, unsigned int& compressed1, unsigned int& compressed2);
/// @brief Exhaustive perceptual ETC1 block: fast start, differential and individual searches.
void compressBlockETC1ExhaustivePerceptual(const uint8_t* img, uint8_t* imgdec, int width,
                                           int startx, int starty, unsigned int& compressed1,
                                           unsigned int& compressed2);

// ---------------------------------------------------------------------------------------------
// Planar exhaustive search (ETCExhaustivePlanar.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Best planar levels per channel within the channel bounds; writes the compact form.
void compressBlockPlanar57Exhaustive(const uint8_t* img, int width, int startx, int starty,
                                     unsigned int& compressed57_1, unsigned int& compressed57_2,
                                     unsigned int best_error_so_far, unsigned int best_error_planar_red,
                                     unsigned int best_error_planar_green,
                                     unsigned int best_error_planar_blue);
/// @brief As compressBlockPlanar57Exhaustive with weighted errors and early exits (zero words).
void compressBlockPlanar57ExhaustivePerceptual(const uint8_t* img, int width, int startx,
                                               int starty, unsigned int& compressed57_1,
                                               unsigned int& compressed57_2,
                                               unsigned int best_error_so_far,
                                               unsigned int best_error_planar_red,
                                               unsigned int best_error_planar_green,
                                               unsigned int best_error_planar_blue);

// ---------------------------------------------------------------------------------------------
// H-mode error tables and exhaustive search (ETCExhaustiveH.cpp). Colour codes are RGB444 in one
// int (red in bits 11..8); table rows hold 8 distances x 16 pixels.
// ---------------------------------------------------------------------------------------------

/// @brief Fills the R-stage H row (code >> 8) from the source block.
void precalcErrorR_58H(const uint8_t* srcimg, int width, int startx, int starty,
                       const uint8_t colorsRGB444[3], int colorRGB444_packed, unsigned int* precalc_err_R);
/// @brief As precalcErrorR_58H weighted 299.
void precalcErrorR_58Hperceptual1000(const uint8_t* srcimg, int width, int startx, int starty,
                                     const uint8_t colorsRGB444[3], int colorRGB444_packed,
                                     unsigned int* precalc_err_R);
/// @brief Fills the RG-stage H row (code >> 4) from the source block.
void precalcErrorRG_58H(const uint8_t* srcimg, int width, int startx, int starty,
                        const uint8_t colorsRGB444[3], int colorRGB444_packed, unsigned int* precalc_err_RG);
/// @brief As precalcErrorRG_58H weighted 299, 587.
void precalcErrorRG_58Hperceptual1000(const uint8_t* srcimg, int width, int startx, int starty,
                                      const uint8_t colorsRGB444[3], int colorRGB444_packed,
                                      unsigned int* precalc_err_RG);
/// @brief Fills the RGB-stage H row (code) from the column-order block records.
void precalcError58H(const uint8_t* block, const uint8_t colorsRGB444[3], int colorRGB444_packed,
                     unsigned int* precalc_err);
/// @brief As precalcError58H weighted 299, 587, 114.
void precalcError58Hperceptual1000(const uint8_t* block, const uint8_t colorsRGB444[3],
                                   int colorRGB444_packed, unsigned int* precalc_err);
/// @brief Bounded R-stage H error of a colour pair over the eight distances.
unsigned int calculateErrorFromPrecalcR58H(const int* colorsRGB444_packed, const unsigned int* precalc_err_R,
                                           unsigned int best_error_so_far);
/// @brief Perceptual twin of calculateErrorFromPrecalcR58H (weights live in the table).
unsigned int calculateErrorFromPrecalcR58Hperceptual1000(const int* colorsRGB444_packed,
                                                         const unsigned int* precalc_err_R,
                                                         unsigned int best_error_so_far);
/// @brief Bounded RG-stage H error of a colour pair.
unsigned int calculateErrorFromPrecalcRG58H(const int* colorsRGB444_packed, const unsigned int* precalc_err_RG,
                                            unsigned int best_error_so_far);
/// @brief Perceptual twin of calculateErrorFromPrecalcRG58H.
unsigned int calculateErrorFromPrecalcRG58Hperceptual1000(const int* colorsRGB444_packed,
                                                          const unsigned int* precalc_err_RG,
                                                          unsigned int best_error_so_far);
/// @brief Bounded RGB-stage H error of a colour pair (exact when below the bound).
unsigned int calculateErrorFromPrecalc58H(const int* colorsRGB444_packed, const unsigned int* precalc_err,
                                          unsigned int best_error_so_far);
/// @brief Perceptual twin of calculateErrorFromPrecalc58H.
unsigned int calculateErrorFromPrecalc58Hperceptual1000(const int* colorsRGB444_packed,
                                                        const unsigned int* precalc_err,
                                                        unsigned int best_error_so_far);
/// @brief Best H encoding over all colour pairs and distances below the bound; compact form.
unsigned int compressBlockTHUMB58HExhaustive(const uint8_t* img, int width, int startx, int starty,
                                             unsigned int& compressed1, unsigned int& compressed2,
                                             unsigned int best_error_so_far);
/// @brief As compressBlockTHUMB58HExhaustive with errors weighted 299, 587, 114.
unsigned int compressBlockTHUMB58HExhaustivePerceptual(const uint8_t* img, int width, int startx,
                                                       int starty, unsigned int& compressed1,
                                                       unsigned int& compressed2,
                                                       unsigned int best_error_so_far);

// ---------------------------------------------------------------------------------------------
// T-mode error tables and exhaustive search (ETCExhaustiveT.cpp). col0 builders fill the
// distance-colour tables (candidates for colour 1), col1 builders the single-colour tables.
// ---------------------------------------------------------------------------------------------

/// @brief R-stage distance-colour row of code >> 8.
void precalcError59T_col0_R(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief RG-stage distance-colour row of code >> 4.
void precalcError59T_col0_RG(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief RGB-stage distance-colour row of the code.
void precalcError59T_col0_RGB(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief R-stage single-colour row of code >> 8.
void precalcError59T_col1_R(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief RG-stage single-colour row of code >> 4.
void precalcError59T_col1_RG(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief RGB-stage single-colour row of the code.
void precalcError59T_col1_RGB(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief Perceptual (299, 587, 114) twins of the T builders.
void precalcError59T_col0_Rpercep1000(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief Perceptual RG-stage distance-colour row.
void precalcError59T_col0_RGpercep1000(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief Perceptual RGB-stage distance-colour row.
void precalcError59T_col0_RGBpercep1000(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief Perceptual R-stage single-colour row.
void precalcError59T_col1_Rpercep1000(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief Perceptual RG-stage single-colour row.
void precalcError59T_col1_RGpercep1000(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief Perceptual RGB-stage single-colour row.
void precalcError59T_col1_RGBpercep1000(const uint8_t* block, int colorRGB444_packed, unsigned int* precalc_err);
/// @brief Bounded R-stage T error; element 0 is the distance colour, element 1 the single colour.
unsigned int calculateError59TusingPrecalcR(const int* colorsRGB444_packed, const unsigned int* precalc_errD,
                                            const unsigned int* precalc_errS, unsigned int best_error_so_far);
/// @brief Bounded RG-stage T error.
unsigned int calculateError59TusingPrecalcRG(const int* colorsRGB444_packed, const unsigned int* precalc_errD,
                                             const unsigned int* precalc_errS, unsigned int best_error_so_far);
/// @brief Bounded RGB-stage T error (exact when below the bound).
unsigned int calculateError59TusingPrecalcRGB(const int* colorsRGB444_packed, const unsigned int* precalc_errD,
                                              const unsigned int* precalc_errS, unsigned int best_error_so_far);
/// @brief Perceptual twin of calculateError59TusingPrecalcR.
unsigned int calculateError59TusingPrecalcRperceptual1000(const int* colorsRGB444_packed,
                                                          const unsigned int* precalc_errD,
                                                          const unsigned int* precalc_errS,
                                                          unsigned int best_error_so_far);
/// @brief Perceptual twin of calculateError59TusingPrecalcRG.
unsigned int calculateError59TusingPrecalcRGperceptual1000(const int* colorsRGB444_packed,
                                                           const unsigned int* precalc_errD,
                                                           const unsigned int* precalc_errS,
                                                           unsigned int best_error_so_far);
/// @brief Perceptual twin of calculateError59TusingPrecalcRGB.
unsigned int calculateError59TusingPrecalcRGBperceptual1000(const int* colorsRGB444_packed,
                                                            const unsigned int* precalc_errD,
                                                            const unsigned int* precalc_errS,
                                                            unsigned int best_error_so_far);
/// @brief Best T encoding over all colour pairs and distances below the bound; compact form.
unsigned int compressBlockTHUMB59TExhaustive(const uint8_t* img, int width, int startx, int starty,
                                             unsigned int& compressed1, unsigned int& compressed2,
                                             unsigned int best_error_so_far);
/// @brief As compressBlockTHUMB59TExhaustive with errors weighted 299, 587, 114.
unsigned int compressBlockTHUMB59TExhaustivePerceptual(const uint8_t* img, int width, int startx,
                                                       int starty, unsigned int& compressed1,
                                                       unsigned int& compressed2,
                                                       unsigned int best_error_so_far);

// ---------------------------------------------------------------------------------------------
// ETC2 exhaustive mode selection (ETCExhaustiveETC2.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Exhaustive ETC2 block: cheap bounds, then differential, planar, individual, H, T.
void compressBlockETC2Exhaustive(const uint8_t* img, uint8_t* imgdec, int width, int startx,
                                 int starty, unsigned int& compressed1, unsigned int& compressed2);
/// @brief Exhaustive perceptual ETC2 block: cheap bounds, then planar, differential, individual,
/// H, T.
void compressBlockETC2ExhaustivePerceptual(const uint8_t* img, uint8_t* imgdec, int width,
                                           int startx, int starty, unsigned int& compressed1,
                                           unsigned int& compressed2);

} // namespace qeltexture
