#pragma once
// The optimising compressor kernel's internal interface: every function one stage of the kernel
// calls in another. Colours passed as u32 are packed RGBA8 words (R in the low byte); pixels passed
// as byte pointers are four bytes R, G, B, A. The kernel never ends the process: where a stage
// cannot go on (no memory, an unsupported bits-per-pixel value) it returns a failure that travels
// up to qeltc_compress.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <pthread.h>

#include "Library/Source/Codecs/QELTC/amtc/amtc_front.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_records.h"

// ---- Front: see amtc_front.h ----------------------------------------------------------------

// ---- Driver ---------------------------------------------------------------------------------

/// @brief Compresses one level of the working image into blocks; 1 success, 0 failure.
int SearchForImageRepresentatives(QELTCImage* image, int family, int bpp, int version2,
                                  uint32_t* output, int rowOrder, uint8_t quality,
                                  int preFiltered, QELTCProgressStruct* progress);

/// @brief The colour word of a chosen pair (packed A and B) without mode bits, for a block family
/// and format version: each stored field takes the top bits of its channel.
uint32_t AMTCPackColourWord(uint32_t colourA, uint32_t colourB, int family, uint32_t version2);
/// @brief A colour word with the mode bits of a mode id added (and bit 31 set by family 3).
uint32_t AMTCPackModeBits(uint32_t colourWord, uint32_t mode, int bpp, int family);

/// Quality tables of the encoder settings (indexed by quality 0 to 6).
extern const uint8_t NumPassesTableQELTC1[7];
extern const uint8_t NumPassesTableQELTC2[7];
extern const uint8_t NumIterationsTable[7];
extern const uint8_t NumCandidatesTable[7];
extern const uint8_t InitialPerQualVariants[7];
extern const uint8_t DecreasePerQualVariants[7];
extern const float OtherCandidateThresholdFactors[7];
extern const uint8_t HEVarsStepSizes[7];

// ---- Threads --------------------------------------------------------------------------------

/// A worker function: takes an AMTCThreadArg pointer, returns null.
typedef void* (*AMTCWorkerFunc)(void*);

/// @brief Starts a thread on the worker and argument; 1 and the handle stored, or 0.
int LaunchThread(AMTCWorkerFunc worker, void* argument, pthread_t* handle);
/// @brief Joins the first n threads of the handle array; 1 when every join succeeded, else 0.
int WaitForThreads(pthread_t* handles, int n);
/// @brief Number of processors available (at least 1).
uint32_t DetermineNumberOfCores();

// ---- Sort and progress ----------------------------------------------------------------------

/// @brief Stable bottom-up merge sort of count elements through a scratch buffer of equal size.
void qelmergesort(void* base, void* scratch, size_t count, size_t elementSize,
                  int (*compare)(const void*, const void*));

// ---- Statistics worker ----------------------------------------------------------------------

/// @brief Statistics run 0 or 1 over the band of an AMTCThreadArg with a StatsContext; null.
void* RunAGenerateStatsSetThread(void* argument);

// ---- Covariance and principal axes ------------------------------------------------------------

/// @brief Adds the weighted products of a float colour to a 10-entry covariance sum.
void UpdateCovarSumF(double* sum, const float* colour, float weight);
/// @brief Adds the weighted products of an RGBA8 pixel (offset by -128 when the flag is set).
void UpdateCovarSumI(double* sum, int offsetFlag, const uint8_t* pixel, float weight);
/// @brief Principal axis of a covariance sum and mean, scaled by the root of its eigenvalue.
void CovarSumToPrincipalVector(const double* sum, const float* mean, float* out);
/// @brief All four eigenvectors (one per row, largest eigenvalue first) and eigenvalues.
void CovarSumToSortedEigenVecs(const double* sum, const float* mean, float* eigenValues,
                               float* eigenVectors);
/// @brief Unit principal eigenvector of a 4 x 4 matrix; returns the eigenvalue estimate.
float FindPrincipalEigenvect(const float* matrix, float* out);
/// @brief Jacobi eigen-solver of an n x n symmetric matrix (vectors one per column, sorted).
void ComputeSortedEigenVecs(float* matrix, uint32_t n, float* eigenValues, float* eigenVectors);
/// @brief Clears a 136-entry covariance sum.
void InitLargeCovarSum(double* sum);
/// @brief Adds the weighted products of n float values to a large covariance sum.
void UpdateLargeCovarSumF(double* sum, int n, const float* values, float weight);
/// @brief Adds the weighted products of n integer values to a large covariance sum.
void UpdateLargeCovarSumI(double* sum, int n, const int* values, float weight);
/// @brief Sorted eigenvectors (one per row) of a large covariance sum of n values (n <= 16).
void LargeCovarSumToSortedEigenVecs(const double* sum, const float* mean, int n,
                                    float* eigenValues, float* eigenVectors);
/// @brief Prints eigenvalues and eigenvectors on standard output.
void DBGPrintEigenValsAndVecs(uint32_t n, int layout, const float* values, const float* vectors);
/// @brief Prints an n x n matrix on standard output.
void DBGPrintSQMat(uint32_t n, const float* matrix);

// ---- Graphics analysis and colour swaps ---------------------------------------------------------

/// @brief Splits a window into islands; the number of islands, or -1 when memory runs out.
int AnalyseGraphicsProperties(const uint8_t* window, const EncoderSettings* settings,
                              uint8_t* islandIds, uint8_t* islandOrder);
/// @brief Swap recommendations (2 bytes a block, malloc'ed, caller frees) or null. The pair arrays
/// hold two packed words per block (A, then B) in row-major order.
uint8_t* CreateColourSwappingRecommendations(int blocksAcross, int blockRows, int wrap,
                                             const uint32_t* pairs, const uint32_t* refPairs);

// ---- Oriented boxes and representable colours -------------------------------------------------

/// @brief An empty box on the given 16 axis floats (four axes of R, G, B, A).
void InitOrientedBBox(OrientedBBox* box, const float* axes);
/// @brief Non-zero when the box is empty.
int OrientedBBoxIsEmpty(const OrientedBBox* box);
/// @brief A box of one float colour on the identity axes.
void InitOrientedBBoxToSingleColour(OrientedBBox* box, const float* colour);
/// @brief Widens the box to hold an RGBA8 pixel.
void AddIColourToOrientedBBox(OrientedBBox* box, const uint8_t* colour);
/// @brief Widens the box to hold a float colour.
void AddFColourToOrientedBBox(OrientedBBox* box, const float* colour);
/// @brief Moves the box by a packed colour.
void OffsetOrientedBBox(OrientedBBox* box, uint32_t offset);
/// @brief Sum over the four axes of the box's extent.
float SizeOfOrientedBBox(const OrientedBBox* box);
/// @brief Sum over axes 1 to 3 of the box's extent.
float EstimateDistFromMainAxisForOBBox(const OrientedBBox* box);
/// @brief Clamps a float colour (in place) into the box.
void ClampToOrientedBBox(const OrientedBBox* box, float* colour);
/// @brief Converts a packed colour to four floats.
void ConvertIntPixelToFloat(uint32_t colour, float* out);
/// @brief out = P + (Q - P) x t per channel, clamped to 0..255 when t is outside 0..1.
void MixPixelF(float* out, uint32_t p, uint32_t q, float t);
/// @brief The nearest representable pair to two float colours, widened to packed RGBA8.
void MapToRepresentableColours(int version2, const float* a, const float* b, uint32_t* outA,
                               uint32_t* outB);
/// @brief The nearest representable pair to two packed colours (outputs may alias the inputs).
void MapToRepresentableColoursInt(int version2, uint32_t a, uint32_t b, uint32_t* outA,
                                  uint32_t* outB);

// ---- Initial representatives --------------------------------------------------------------------

/// Window mask of the pixels a 4 bpp palette is built from (81 bytes).
extern const uint8_t PalettePixels4bpp[81];

/// @brief Two colours that best explain the weighted window pixels projected onto the axis;
/// 1, or 0 when its work memory cannot be had (outputs then 0).
int PickRepsByProjectingPixelsOntoAxis(const EncoderSettings* settings, int transparentFilter,
                                       int tryLevels, int quantise, const uint8_t* pixels,
                                       const float* weights, uint32_t count, const float* axis,
                                       int specialIndex, int* modulationOut, uint32_t* colourA,
                                       uint32_t* colourB);
/// @brief Palette of up to 5 colours of the masked window pixels; 1, or 0 when the pixel count
/// is not 81 (the palette is then empty).
int GeneratePaletteEntries(const float* axis, const uint8_t* window, const uint8_t* mask,
                           int pixelCount, uint32_t maxEntries, int errorThreshold,
                           uint32_t* countOut, uint32_t* coloursOut);
/// @brief Starting pair from the local pairs of every pixel's 7 x 7 neighbourhood.
void PickRepsByFilteringMultipleWindows(const EncoderSettings* settings, int transparentFilter,
                                        const uint8_t* window, const float* weights,
                                        uint32_t* colourA, uint32_t* colourB);

// ---- Single-colour best matches -------------------------------------------------------------------

/// @brief Best representable pair for a block of one packed colour.
void GetSingleColourBestMatchReps(uint32_t colour, int punchThrough, int version2, int firstCall,
                                  uint32_t* colourA, uint32_t* colourB);
/// @brief Picks the option of four 24-byte table rows (R, G, B, alpha); the modulation value.
int SelectBestGivenTables(const uint8_t* const* rows, int punchThrough, int firstCall,
                          uint32_t* colourA, uint32_t* colourB);

// ---- Optimise worker ---------------------------------------------------------------------------

/// @brief Optimisation phase over the band of an AMTCThreadArg with an OptimiseContext; null.
void* RunAnOptimisePhaseThread(void* argument);
/// @brief Mode ids to try for a block (list of at least 8); their count, 0 for an unsupported
/// bits-per-pixel value.
int ConstructListOfNeededModes(const EncoderSettings* settings, const BlockStats* block,
                               int hardEdge, int* list);
/// @brief Order of CandidatePair records: total error, then in-block error, ascending.
int CompareCandidates(const void* a, const void* b);
/// @brief Moves the used colour X by the step and pulls the idle colour Y towards it.
void AdjustUnderusedCandidates(uint32_t usedX, uint32_t idleY, const float* stepX, float* outX,
                               float* outY);

// ---- Candidate evaluation and pixel synthesis --------------------------------------------------

/// @brief Fills the window's PixelBlendInfo records for a mode and blending variant; 1, or 0 for
/// an unsupported bits-per-pixel value.
int CreateBlendingAndUpdateWeights(int modeId, const BlockStats* const* neighbourhood,
                                   int variant, const EncoderSettings* settings,
                                   PixelBlendInfo* infos);
/// @brief A pixel's choice colours and per-choice weights; 0 for 4 choices, 1 for 8.
int SynthesisePixelColourChoices(const PixelBlendInfo* info, const QuadColourSet* quads,
                                 uint32_t* choices, uint8_t (*weights)[8]);
/// @brief Picks a pixel's best choice, fills its fitting entry and returns its error.
uint32_t SynthCandsAndBestFitPixel(const uint8_t* pixel, const PixelBlendInfo* info,
                                   const QuadColourSet* quads, uint32_t pixelIndex,
                                   int restrictFlag, PackedFittingParams* fit, uint32_t* choice,
                                   int useCache, uint32_t* colourCache,
                                   uint8_t (*weightCache)[8]);
/// @brief Weight in eighths of an interpolated 2 bpp pixel; -1 for an invalid grid value.
int ComputeInterpolatedModVal(int kind, uint32_t row, uint32_t column, const uint32_t* grid);
/// @brief Evaluates a whole 2 bpp window against the nine pairs (A, B per block, row-major);
/// 1, or 0 for an invalid weight grid.
int EvalAllCandsAndGetErrors2BPP(const PixelBlendInfo* infos, const uint8_t* window,
                                 const uint32_t* pairs, PackedFittingParams* fit,
                                 EvalErrors2BPP* result);

// ---- Least-squares fitting ----------------------------------------------------------------------

/// @brief Makes a fitting record for n pixels; 1, or 0 with nothing allocated.
int InitialisePackedFittingParams(uint32_t numPixels, int nineWeights, int sourceKind,
                                  void* callerBuffer, PackedFittingParams* fit);
/// @brief Frees what the record owns and zero-fills it.
void ReleasePackedFittingParams(PackedFittingParams* fit);
/// @brief Writes the nine upscale weights of every window pixel.
void GenerateUpscaleWeightsFor3x3Reps(uint32_t blockWidth, uint32_t blockHeight,
                                      PackedFittingParams* fit);
/// @brief Least-squares steps for the centre pair (8 floats: dA then dB); code 0 to 3.
int FitOnlyCentralRepPairsToWeights(int numPixels, PackedFittingParams* fit, float* out);
/// @brief Joint least-squares steps of all nine pairs (18 x 4 floats); returns 1.
int Fit3x3RepPairsToWeights(int numPixels, PackedFittingParams* fit, float* out);

// ---- Linear algebra -----------------------------------------------------------------------------

/// @brief Singular value decomposition A = U diag(w) V^T of an m x n matrix (m >= n); 1 or 0.
int SingValDecomp(int m, int n, float** a, float* w, float** v);
/// @brief SVD of an m x 4 row-major matrix; 1 or 0.
int SingValDecompFixedWidth_4(int m, float* a, float* w, float* v);
/// @brief SVD of an m x 8 row-major matrix; 1 or 0.
int SingValDecompFixedWidth_8(int m, float* a, float* w, float* v);
/// @brief SVD of an m x 18 row-major matrix; 1 or 0.
int SingValDecompFixedWidth_18(int m, float* a, float* w, float* v);
/// @brief Solves A x = b by back-substitution through a decomposition.
void SolveUsingSingValDecomp(int m, int n, float** u, const float* w, float** v,
                             const float* b, float* x);
/// @brief Back-substitution for width 4.
void SolveUsingSingValDecompFixedWidth_4(int m, const float* u, const float* w, const float* v,
                                         const float* b, float* x);
/// @brief Back-substitution for width 8.
void SolveUsingSingValDecompFixedWidth_8(int m, const float* u, const float* w, const float* v,
                                         const float* b, float* x);
/// @brief Back-substitution for width 18.
void SolveUsingSingValDecompFixedWidth_18(int m, const float* u, const float* w, const float* v,
                                          const float* b, float* x);
/// @brief Decomposes a pseudo-random 7 x 7 matrix and checks the reconstruction; mismatches.
int SVDSelfTest();
/// @brief Cholesky factorisation of an 18 x 18 symmetric system; returns 1.
int CholeskyDecomp_18(float* a, float* d);
/// @brief Solves four right-hand sides (18 x 4) with a factorised 18 x 18 system.
void SolveUsingCholeskyDecomp_18x4(const float* a, const float* d, const float* b, float* x);
