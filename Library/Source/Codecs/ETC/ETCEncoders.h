#pragma once
// Block-level ETC encoders: the ETC1 half-block table search, the average-colour and combined
// ETC1 encoders with their quantisers, the planar least-squares encoder and its partial-error
// functions, the two-colour clustering and the T and H mode encoders.
//
// Images are RGB8 (3 bytes per pixel, red first) with a row width in pixels; a block is the 4x4
// pixels whose top-left pixel is (startx, starty). Block words follow the conventions of
// ETCInternal.h (word 1 = block bits 63..32, word 2 = block bits 31..0). The T, H and planar
// encoders produce the compact forms, which the stuff functions of ETCInternal.h turn into blocks.
//
// Every search replaces its best candidate only on a strictly smaller error, so the candidate
// tried first wins ties.
#include <cstdint>

#include "Library/Source/Codecs/ETC/ETCInternal.h"

namespace qeltexture {

// ---------------------------------------------------------------------------------------------
// ETC1 half-block table search (ETCEncodeETC1Table.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Writes the mean colour (integer sums x 0.125) of the 2x4 half at (startx, starty).
void computeAverageColor2x4noQuantFloat(const uint8_t* img, int width, int startx, int starty,
                                        float* avg_color);
/// @brief Writes the mean colour (integer sums x 0.125) of the 4x2 half at (startx, starty).
void computeAverageColor4x2noQuantFloat(const uint8_t* img, int width, int startx, int starty,
                                        float* avg_color);

/// @brief Chooses the pixel indices of a 2x4 half for one base colour and modifier row; returns
/// the plain error and writes the MSB and LSB index words (bits 4(x - startx) + (y - starty)).
unsigned int compressBlockWithTable2x4(const uint8_t* img, int width, int startx, int starty,
                                       const uint8_t* avg_color, int table,
                                       unsigned int* pixel_indices_MSBp,
                                       unsigned int* pixel_indices_LSBp);
/// @brief As compressBlockWithTable2x4 for a 4x2 half.
unsigned int compressBlockWithTable4x2(const uint8_t* img, int width, int startx, int starty,
                                       const uint8_t* avg_color, int table,
                                       unsigned int* pixel_indices_MSBp,
                                       unsigned int* pixel_indices_LSBp);
/// @brief As compressBlockWithTable2x4 with errors weighted 299, 587, 114.
unsigned int compressBlockWithTable2x4percep1000(const uint8_t* img, int width, int startx,
                                                 int starty, const uint8_t* avg_color, int table,
                                                 unsigned int* pixel_indices_MSBp,
                                                 unsigned int* pixel_indices_LSBp);
/// @brief As compressBlockWithTable4x2 with errors weighted 299, 587, 114.
unsigned int compressBlockWithTable4x2percep1000(const uint8_t* img, int width, int startx,
                                                 int starty, const uint8_t* avg_color, int table,
                                                 unsigned int* pixel_indices_MSBp,
                                                 unsigned int* pixel_indices_LSBp);
/// @brief As compressBlockWithTable2x4 with float errors weighted 0.299, 0.587, 0.114.
float compressBlockWithTable2x4percep(const uint8_t* img, int width, int startx, int starty,
                                      const uint8_t* avg_color, int table,
                                      unsigned int* pixel_indices_MSBp,
                                      unsigned int* pixel_indices_LSBp);
/// @brief As compressBlockWithTable4x2 with float errors weighted 0.299, 0.587, 0.114.
float compressBlockWithTable4x2percep(const uint8_t* img, int width, int startx, int starty,
                                      const uint8_t* avg_color, int table,
                                      unsigned int* pixel_indices_MSBp,
                                      unsigned int* pixel_indices_LSBp);

/// @brief Tries the eight codewords on a 2x4 half; returns the least plain error and writes
/// its codeword and index words.
unsigned int tryalltables_3bittable2x4(const uint8_t* img, int width, int startx, int starty,
                                       const uint8_t* avg_color, unsigned int& best_table,
                                       unsigned int& best_pixel_indices_MSB,
                                       unsigned int& best_pixel_indices_LSB);
/// @brief As tryalltables_3bittable2x4 for a 4x2 half.
unsigned int tryalltables_3bittable4x2(const uint8_t* img, int width, int startx, int starty,
                                       const uint8_t* avg_color, unsigned int& best_table,
                                       unsigned int& best_pixel_indices_MSB,
                                       unsigned int& best_pixel_indices_LSB);
/// @brief As tryalltables_3bittable2x4 with errors weighted 299, 587, 114.
unsigned int tryalltables_3bittable2x4percep1000(const uint8_t* img, int width, int startx,
                                                 int starty, const uint8_t* avg_color,
                                                 unsigned int& best_table,
                                                 unsigned int& best_pixel_indices_MSB,
                                                 unsigned int& best_pixel_indices_LSB);
/// @brief As tryalltables_3bittable4x2 with errors weighted 299, 587, 114.
unsigned int tryalltables_3bittable4x2percep1000(const uint8_t* img, int width, int startx,
                                                 int starty, const uint8_t* avg_color,
                                                 unsigned int& best_table,
                                                 unsigned int& best_pixel_indices_MSB,
                                                 unsigned int& best_pixel_indices_LSB);
/// @brief As tryalltables_3bittable2x4 with float perceptual errors; returns the least error
/// truncated toward zero.
int tryalltables_3bittable2x4percep(const uint8_t* img, int width, int startx, int starty,
                                    const uint8_t* avg_color, unsigned int& best_table,
                                    unsigned int& best_pixel_indices_MSB,
                                    unsigned int& best_pixel_indices_LSB);
/// @brief As tryalltables_3bittable4x2 with float perceptual errors; returns the least error
/// truncated toward zero.
int tryalltables_3bittable4x2percep(const uint8_t* img, int width, int startx, int starty,
                                    const uint8_t* avg_color, unsigned int& best_table,
                                    unsigned int& best_pixel_indices_MSB,
                                    unsigned int& best_pixel_indices_LSB);

// ---------------------------------------------------------------------------------------------
// ETC1 average-colour encoders (ETCEncodeETC1Average.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Encodes an ETC1 block from the mean colours of its halves, both flips, differential
/// when the 5-bit colours are close enough, else individual.
void compressBlockDiffFlipAverage(const uint8_t* img, int width, int startx, int starty,
                                  unsigned int& compressed1, unsigned int& compressed2);
/// @brief As compressBlockDiffFlipAverage with perceptual float errors; returns the error of the
/// written block (sum of the halves' truncated errors).
double compressBlockDiffFlipAveragePerceptual(const uint8_t* img, int width, int startx,
                                              int starty, unsigned int& compressed1,
                                              unsigned int& compressed2);
/// @brief Encodes an ETC1 block always differentially from the halves' mean colours; writes the
/// 5-bit colours and flip of the written block and returns its plain error.
unsigned int compressBlockOnlyDiffFlipAverage(const uint8_t* img, int width, int startx,
                                              int starty, unsigned int& compressed1,
                                              unsigned int& compressed2, int* best_enc_color1,
                                              int* best_enc_color2, int& best_flip);
/// @brief As compressBlockOnlyDiffFlipAverage with errors weighted 299, 587, 114 and no colour
/// or flip outputs.
unsigned int compressBlockOnlyDiffFlipAveragePerceptual1000(const uint8_t* img, int width,
                                                            int startx, int starty,
                                                            unsigned int& compressed1,
                                                            unsigned int& compressed2);
/// @brief Encodes an ETC1 block always individually from the halves' mean colours; reports the
/// written colours and flip, and the 4-bit colour and best error of all four halves.
unsigned int compressBlockOnlyIndividualAverage(
    const uint8_t* img, int width, int startx, int starty, unsigned int& compressed1,
    unsigned int& compressed2, int* best_enc_color1, int* best_enc_color2, int& best_flip,
    unsigned int& best_err_upper, unsigned int& best_err_lower, unsigned int& best_err_left,
    unsigned int& best_err_right, int* best_color_upper, int* best_color_lower,
    int* best_color_left, int* best_color_right);
/// @brief As compressBlockOnlyIndividualAverage with errors weighted 299, 587, 114.
unsigned int compressBlockOnlyIndividualAveragePerceptual1000(
    const uint8_t* img, int width, int startx, int starty, unsigned int& compressed1,
    unsigned int& compressed2, int* best_enc_color1, int* best_enc_color2, int& best_flip,
    unsigned int& best_err_upper, unsigned int& best_err_lower, unsigned int& best_err_left,
    unsigned int& best_err_right, int* best_color_upper, int* best_color_lower,
    int* best_color_left, int* best_color_right);

// ---------------------------------------------------------------------------------------------
// ETC1 intensity-aware quantisers and combined encoder (ETCEncodeETC1Combined.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Quantises a mean colour to 4-bit levels with equalised channel errors (plain cost).
void quantize444ColorCombined(const float* avg_col_in, int* enc_color, uint8_t* avg_color);
/// @brief Quantises a mean colour to 5-bit levels with equalised channel errors (plain cost).
void quantize555ColorCombined(const float* avg_col_in, int* enc_color, uint8_t* avg_color);
/// @brief Quantises a mean colour to 4-bit levels with equalised channel errors (perceptual).
void quantize444ColorCombinedPerceptual(const float* avg_col_in, int* enc_color,
                                        uint8_t* avg_color);
/// @brief Quantises a mean colour to 5-bit levels with equalised channel errors (perceptual).
void quantize555ColorCombinedPerceptual(const float* avg_col_in, int* enc_color,
                                        uint8_t* avg_color);
/// @brief As compressBlockDiffFlipAverage with the intensity-aware quantisers.
void compressBlockDiffFlipCombined(const uint8_t* img, int width, int startx, int starty,
                                   unsigned int& compressed1, unsigned int& compressed2);

// ---------------------------------------------------------------------------------------------
// Planar mode encoder and partial errors (ETCEncodePlanar.cpp). The partial-error functions read
// a 64-byte block: pixel (x, y) at byte 16y + 4x, red, green, blue, one unused byte.
// ---------------------------------------------------------------------------------------------

/// A small row-major matrix of doubles (data allocated with malloc).
struct dMatrix
{
    int width;
    int height;
    double* data;
};

/// @brief Returns the malloc'ed product A x B (record and data), or null when A's width differs
/// from B's height or memory runs out.
dMatrix* multiplyMatrices(dMatrix* Amat, dMatrix* Bmat);
/// @brief Transposes a matrix in place (width and height exchanged).
void transposeMatrix(dMatrix* M);

/// @brief Fits planar colours O, H, V to a block by least squares and writes the compact form.
void compressBlockPlanar57(const uint8_t* img, int width, int startx, int starty,
                           unsigned int& compressed57_1, unsigned int& compressed57_2);

/// @brief Red error of row 0 for 6-bit O and H; returns early once above the bound.
unsigned int calcLowestPossibleRedOH(const uint8_t* block, int colorO, int colorH,
                                     unsigned int best_error_sofar);
/// @brief As calcLowestPossibleRedOH, weighted by 299.
unsigned int calcLowestPossibleRedOHperceptual(const uint8_t* block, int colorO, int colorH,
                                               unsigned int best_error_sofar);
/// @brief Green error of row 0 for 7-bit O and H; returns early once above the bound.
unsigned int calcLowestPossibleGreenOH(const uint8_t* block, int colorO, int colorH,
                                       unsigned int best_error_sofar);
/// @brief As calcLowestPossibleGreenOH, weighted by 587.
unsigned int calcLowestPossibleGreenOHperceptual(const uint8_t* block, int colorO, int colorH,
                                                 unsigned int best_error_sofar);
/// @brief Blue error of row 0 for 6-bit O and H; returns early once above the bound.
unsigned int calcLowestPossibleBlueOH(const uint8_t* block, int colorO, int colorH,
                                      unsigned int best_error_sofar);
/// @brief As calcLowestPossibleBlueOH, weighted by 114.
unsigned int calcLowestPossibleBlueOHperceptual(const uint8_t* block, int colorO, int colorH,
                                                unsigned int best_error_sofar);
/// @brief Red error of pixels (0,1), (0,2), (0,3) for 6-bit O and V.
unsigned int calcBBBred(const uint8_t* block, int colorO, int colorV);
/// @brief Green error of pixels (0,1), (0,2), (0,3) for 7-bit O and V.
unsigned int calcBBBgreen(const uint8_t* block, int colorO, int colorV);
/// @brief Blue error of pixels (0,1), (0,2), (0,3) for 6-bit O and V.
unsigned int calcBBBblue(const uint8_t* block, int colorO, int colorV);
/// @brief As calcBBBblue, weighted by 114.
unsigned int calcBBBbluePerceptual(const uint8_t* block, int colorO, int colorV);
/// @brief Red error of pixels (1,3), (2,2), (3,1) for 6-bit H and V.
unsigned int calcCCCred(const uint8_t* block, int colorH, int colorV);
/// @brief Green error of pixels (1,3), (2,2), (3,1) for 7-bit H and V.
unsigned int calcCCCgreen(const uint8_t* block, int colorH, int colorV);
/// @brief Blue error of pixels (1,3), (2,2), (3,1) for 6-bit H and V.
unsigned int calcCCCblue(const uint8_t* block, int colorH, int colorV);
/// @brief As calcCCCblue, weighted by 114.
unsigned int calcCCCbluePerceptual(const uint8_t* block, int colorH, int colorV);

/// @brief Full red error of a planar candidate from its three partial errors plus the six
/// remaining pixels; returns early once above the bound.
unsigned int calcErrorPlanarOnlyRed(const uint8_t* block, int colorO, int colorH, int colorV,
                                    unsigned int lowest_possible_error, unsigned int BBBvalue,
                                    unsigned int CCCvalue, unsigned int best_error_sofar);
/// @brief As calcErrorPlanarOnlyRed, weighted by 299.
unsigned int calcErrorPlanarOnlyRedPerceptual(const uint8_t* block, int colorO, int colorH,
                                              int colorV, unsigned int lowest_possible_error,
                                              unsigned int BBBvalue, unsigned int CCCvalue,
                                              unsigned int best_error_sofar);
/// @brief As calcErrorPlanarOnlyRed for 7-bit green.
unsigned int calcErrorPlanarOnlyGreen(const uint8_t* block, int colorO, int colorH, int colorV,
                                      unsigned int lowest_possible_error, unsigned int BBBvalue,
                                      unsigned int CCCvalue, unsigned int best_error_sofar);
/// @brief As calcErrorPlanarOnlyGreen, weighted by 587.
unsigned int calcErrorPlanarOnlyGreenPerceptual(const uint8_t* block, int colorO, int colorH,
                                                int colorV, unsigned int lowest_possible_error,
                                                unsigned int BBBvalue, unsigned int CCCvalue,
                                                unsigned int best_error_sofar);
/// @brief As calcErrorPlanarOnlyRed for 6-bit blue.
unsigned int calcErrorPlanarOnlyBlue(const uint8_t* block, int colorO, int colorH, int colorV,
                                     unsigned int lowest_possible_error, unsigned int BBBvalue,
                                     unsigned int CCCvalue, unsigned int best_error_sofar);
/// @brief As calcErrorPlanarOnlyBlue, weighted by 114.
unsigned int calcErrorPlanarOnlyBluePerceptual(const uint8_t* block, int colorO, int colorH,
                                               int colorV, unsigned int lowest_possible_error,
                                               unsigned int BBBvalue, unsigned int CCCvalue,
                                               unsigned int best_error_sofar);

// ---------------------------------------------------------------------------------------------
// Two-colour clustering (ETCClustering.cpp). Each clustering restarts its own pseudo-random
// generator from seed 10000, so its result depends only on the block.
// ---------------------------------------------------------------------------------------------

/// @brief Two representative colours by clustering with the intensity axis weighted by one half.
void computeColorLBGHalfIntensityFast(const uint8_t* img, int width, int startx, int starty,
                                      uint8_t LBG_colors[2][3]);
/// @brief Two representative colours by clustering that ignores intensity (one converged run).
void computeColorLBGNotIntensityFast(const uint8_t* img, int width, int startx, int starty,
                                     uint8_t LBG_colors[2][3]);
/// @brief Two representative colours by clustering that ignores intensity (up to ten runs).
void computeColorLBGNotIntensity(const uint8_t* img, int width, int startx, int starty,
                                 uint8_t LBG_colors[2][3]);
/// @brief Two representative colours by RGB clustering with rounded centres (up to ten runs).
void computeColorLBG(const uint8_t* img, int width, int startx, int starty,
                     uint8_t LBG_colors[2][3]);
/// @brief Two representative colours by RGB clustering with rounded centres (one converged run).
void computeColorLBGfast(const uint8_t* img, int width, int startx, int starty,
                         uint8_t LBG_colors[2][3]);
/// @brief Quantises two 8-bit colours to the given bits per channel, rounding to nearest.
void compressColor(int R_B, int G_B, int B_B, const uint8_t colors[2][3],
                   uint8_t quantized[2][3]);
/// @brief Widens two quantised colours to 8 bits by bit replication.
void decompressColor(int R_B, int G_B, int B_B, const uint8_t quantized[2][3],
                     uint8_t colors[2][3]);
/// @brief Exchanges colour 0 and colour 1.
void swapColors(uint8_t colors[2][3]);

// ---------------------------------------------------------------------------------------------
// T mode (ETCEncodeT.cpp). Colour pairs hold 4-bit components; index words are built in the
// accumulation order of indexConversion.
// ---------------------------------------------------------------------------------------------

/// @brief Writes the four T paint colours of two 8-bit colours at a distance index (pattern 1).
void calculatePaintColors59T(uint8_t d, uint8_t p, const uint8_t colors[2][3],
                             uint8_t possible_colors[4][3]);
/// @brief Least plain T error of a block over both colour orders and all distances; leaves the
/// pair in the winning order.
double calculateError59T(const uint8_t* srcimg, int width, int startx, int starty,
                         uint8_t colorsRGB444[2][3], uint8_t& distance,
                         unsigned int& pixel_indices);
/// @brief As calculateError59T with errors weighted 299, 587, 114.
unsigned int calculateError59Tperceptual1000(const uint8_t* srcimg, int width, int startx,
                                             int starty, uint8_t colorsRGB444[2][3],
                                             uint8_t& distance, unsigned int& pixel_indices);
/// @brief Least plain T error of a block over all distances for the given colour order.
double calculateError59TnoSwap(const uint8_t* srcimg, int width, int startx, int starty,
                               const uint8_t colorsRGB444[2][3], uint8_t& distance,
                               unsigned int& pixel_indices);
/// @brief As calculateError59TnoSwap with errors weighted 299, 587, 114.
unsigned int calculateError59TnoSwapPerceptual1000(const uint8_t* srcimg, int width, int startx,
                                                   int starty, const uint8_t colorsRGB444[2][3],
                                                   uint8_t& distance,
                                                   unsigned int& pixel_indices);
/// @brief Packs a T colour pair and distance into the compact first word and converts the index
/// word to the ETC layout.
void packBlock59T(const uint8_t colors[2][3], uint8_t d, unsigned int pixel_indices,
                  unsigned int& compressed1, unsigned int& compressed2);
/// @brief Copies a colour pair.
void copyColors(const uint8_t colorsSource[2][3], uint8_t colorsDest[2][3]);
/// @brief Encodes a block in the compact T form from one clustering; returns its plain error.
double compressBlockTHUMB59TFastest(const uint8_t* img, int width, int startx, int starty,
                                    unsigned int& compressed1, unsigned int& compressed2);
/// @brief As compressBlockTHUMB59TFastest with the weighted search; returns the weighted error.
double compressBlockTHUMB59TFastestPerceptual1000(const uint8_t* img, int width, int startx,
                                                  int starty, unsigned int& compressed1,
                                                  unsigned int& compressed2);
/// @brief Finds the T colour pair only, as two 12-bit colours in the chosen order; returns the
/// plain error.
double compressBlockTHUMB59TFastestOnlyColor(const uint8_t* img, int width, int startx,
                                             int starty, int* colors);
/// @brief As compressBlockTHUMB59TFastestOnlyColor with the weighted search.
unsigned int compressBlockTHUMB59TFastestOnlyColorPerceptual1000(const uint8_t* img, int width,
                                                                 int startx, int starty,
                                                                 int* colors);
/// @brief Encodes a block in the compact T form from three clusterings; returns the plain error
/// of the one kept.
double compressBlockTHUMB59TFast(const uint8_t* img, int width, int startx, int starty,
                                 unsigned int& compressed1, unsigned int& compressed2);

// ---------------------------------------------------------------------------------------------
// H mode (ETCEncodeH.cpp).
// ---------------------------------------------------------------------------------------------

/// @brief Least plain H error of a block over all distances for a colour pair.
double calculateErrorAndCompress58H(const uint8_t* srcimg, int width, int startx, int starty,
                                    const uint8_t colorsRGB444[2][3], uint8_t& distance,
                                    unsigned int& pixel_indices);
/// @brief As calculateErrorAndCompress58H with errors weighted 299, 587, 114.
unsigned int calculateErrorAndCompress58Hperceptual1000(const uint8_t* srcimg, int width,
                                                        int startx, int starty,
                                                        const uint8_t colorsRGB444[2][3],
                                                        uint8_t& distance,
                                                        unsigned int& pixel_indices);
/// @brief As calculateErrorAndCompress58H for a block with 1-bit alpha (alpha 0 pixels take the
/// transparent index at no error).
double calculateErrorAndCompress58HAlpha(const uint8_t* srcimg, const uint8_t* alphaimg,
                                         int width, int startx, int starty,
                                         const uint8_t colorsRGB444[2][3], uint8_t& distance,
                                         unsigned int& pixel_indices);
/// @brief Orders an H colour pair so that colour 0 is strictly below colour 1 as 12-bit values.
void sortColorsRGB444(uint8_t colorsRGB444[2][3]);
/// @brief Encodes a block in the compact H form from one clustering; returns its plain error.
double compressBlockTHUMB58HFastest(const uint8_t* img, int width, int startx, int starty,
                                    unsigned int& compressed1, unsigned int& compressed2);
/// @brief As compressBlockTHUMB58HFastest with the weighted search; returns the weighted error.
unsigned int compressBlockTHUMB58HFastestPerceptual1000(const uint8_t* img, int width,
                                                        int startx, int starty,
                                                        unsigned int& compressed1,
                                                        unsigned int& compressed2);
/// @brief Encodes a block with 1-bit alpha in the compact H form (store with
/// stuff58bitsDiffFalse); returns its error.
double compressBlockTHUMB58HAlpha(const uint8_t* img, const uint8_t* alphaimg, int width,
                                  int startx, int starty, unsigned int& compressed1,
                                  unsigned int& compressed2);
/// @brief Encodes a block in the compact H form from two clusterings; returns the plain error of
/// the one kept.
double compressBlockTHUMB58HFast(const uint8_t* img, int width, int startx, int starty,
                                 unsigned int& compressed1, unsigned int& compressed2);

} // namespace qeltexture
