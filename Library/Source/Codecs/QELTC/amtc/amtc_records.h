#pragma once
// The optimising compressor kernel's shared records: the working image, the per-pass encoder
// settings, the per-block statistics with their candidate slots and pairs, the thread contexts,
// the per-pixel blend description, the least-squares work record and the oriented colour box.
// Colours held as one u32 are packed RGBA8 words: R in bits 0-7, G 8-15, B 16-23, A 24-31.
#include <cstdint>

/// Largest width or height of the kernel's working image.
constexpr uint32_t QELTC_MAX_IMAGE_DIM = 4096;
/// Largest number of block rows the per-image statistics can hold (block height 4).
constexpr uint32_t AMTC_MAX_BLOCK_ROWS = 1024;
/// The "no error measured yet" value of candidate errors (2^62 - 1).
constexpr int64_t AMTC_LARGE_ERROR = (int64_t(1) << 62) - 1;
/// Candidate slots per block (one per mode id of the block's mode list).
constexpr int AMTC_NUM_SLOTS = 8;
/// Candidate pairs kept per slot.
constexpr int AMTC_MAX_KEPT = 4;
/// Largest number of worker threads of one run or phase.
constexpr uint32_t AMTC_MAX_THREADS = 128;

/// @brief Red channel of a packed RGBA8 word.
inline uint32_t PackedR(uint32_t c) { return c & 0xFFu; }
/// @brief Green channel of a packed RGBA8 word.
inline uint32_t PackedG(uint32_t c) { return (c >> 8) & 0xFFu; }
/// @brief Blue channel of a packed RGBA8 word.
inline uint32_t PackedB(uint32_t c) { return (c >> 16) & 0xFFu; }
/// @brief Alpha channel of a packed RGBA8 word.
inline uint32_t PackedA(uint32_t c) { return (c >> 24) & 0xFFu; }
/// @brief Channel k (0 R, 1 G, 2 B, 3 A) of a packed RGBA8 word.
inline uint32_t PackedChannel(uint32_t c, int k) { return (c >> (8 * k)) & 0xFFu; }
/// @brief Packs four channel bytes into an RGBA8 word.
inline uint32_t PackRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16) | ((a & 0xFFu) << 24);
}
/// @brief Packed word of the four bytes R, G, B, A at p.
inline uint32_t LoadRGBA8(const uint8_t* p) { return PackRGBA(p[0], p[1], p[2], p[3]); }
/// @brief Writes a packed word as the four bytes R, G, B, A at p.
inline void StoreRGBA8(uint8_t* p, uint32_t c)
{
    p[0] = uint8_t(c);
    p[1] = uint8_t(c >> 8);
    p[2] = uint8_t(c >> 16);
    p[3] = uint8_t(c >> 24);
}

/// @brief Error of a choice colour (packed) against an RGBA8 pixel: dR^2 + dG^2 + dB^2 + (a dA)^2,
/// a = 30 for a pixel alpha of 0 or 255, else 1.
inline uint32_t ColourError(const uint8_t* pixel, uint32_t colour)
{
    uint32_t sum = 0;
    for (int c = 0; c < 3; ++c)
    {
        const int d = int(pixel[c]) - int(PackedChannel(colour, c));
        sum += uint32_t(d * d);
    }
    const int factor = (pixel[3] == 0 || pixel[3] == 255) ? 30 : 1;
    const int d = (int(pixel[3]) - int(PackedA(colour))) * factor;
    return sum + uint32_t(d * d);
}

/// @brief Block width in pixels for a bits-per-pixel value (8 for 1 and 2 bpp, else 4).
inline uint32_t AMTCBlockWidth(int bpp) { return (bpp == 1 || bpp == 2) ? 8u : 4u; }
/// @brief Block height in pixels for a bits-per-pixel value (8 for 1 bpp, else 4).
inline uint32_t AMTCBlockHeight(int bpp) { return bpp == 1 ? 8u : 4u; }

/// The working image: allocated and current size, one pointer per row, then the RGBA8 storage
/// (allocated width x height pixels and 8 spare bytes) in the same allocation.
struct QELTCImage {
    uint32_t AllocWidth;
    uint32_t AllocHeight;
    uint32_t Width;   ///< current width (the level being worked on)
    uint32_t Height;  ///< current height
    uint8_t* Rows[QELTC_MAX_IMAGE_DIM];  ///< row y at y x AllocWidth x 4 bytes; others null
};

/// A colour cloud in the frame of four axes: the axes, then the least and greatest projection
/// on each. Empty while the minimum of axis 0 exceeds its maximum.
struct OrientedBBox {
    float Axes[4][4];
    float Min[4];
    float Max[4];
};

/// One colour-statistics set of a block: its box, its colour and whether it holds one colour.
struct ColourStatsSet {
    OrientedBBox Box;
    uint32_t Colour;        ///< packed RGBA8
    uint32_t SingleColour;  ///< 1 when every pixel described has one colour
};

/// A candidate colour pair with its errors; also the element of every working candidate list.
struct CandidatePair {
    uint32_t ColourA;      ///< packed RGBA8
    uint32_t ColourB;      ///< packed RGBA8
    int64_t TotalError;    ///< error over the whole window
    int64_t InBlockError;  ///< error of the pixels inside the block
    uint32_t Variant;      ///< blending variant under which the pair was found
};

/// One candidate slot: a mode id, its kept candidates (best first) and the box that bounds them.
struct CandidateSlot {
    uint8_t ModeId;
    uint8_t NumKept;  ///< 0 to 4
    OrientedBBox* Box;
    CandidatePair Cands[AMTC_MAX_KEPT];
};

/// Everything the kernel knows about one block.
struct BlockStats {
    ColourStatsSet Sets[5];
    uint32_t NumPaletteColours;
    uint32_t Palette[5];       ///< packed RGBA8
    uint32_t HasTransparent;   ///< some pixel inside the block is transparent
    uint32_t DirectionHint;    ///< 2 bpp: 0 none; 1, 2 or another value
    uint32_t ChangedStamp;
    uint32_t OptimisedStamp;
    uint32_t Force;            ///< optimise even when no neighbour changed
    uint32_t Analysis;         ///< the window is worth splitting into islands
    uint32_t SingleColour;     ///< copy of set 0's single-colour flag
    CandidateSlot Slots[AMTC_NUM_SLOTS];
    uint32_t ChosenMode;
};

/// The settings of one pass, rebuilt by the driver for every pass and read by all workers.
struct EncoderSettings {
    uint8_t Family;
    uint8_t Bpp;
    uint8_t BlockWidth;
    uint8_t BlockHeight;
    uint8_t WindowWidth;    ///< 2 x BlockWidth + 1
    uint8_t WindowHeight;   ///< 2 x BlockHeight + 1
    uint32_t Version2;
    uint32_t BlockRows;     ///< NR
    uint32_t BlockCols;     ///< NC
    uint32_t PunchThroughAllowed;
    uint32_t Iterations;
    uint32_t Clamp;
    uint32_t NumCandidates;
    uint32_t NumVariants;
    int64_t Threshold;
    uint32_t ParamsChanged;
    uint32_t HardEdge;
    uint32_t BlendingVariants;
    uint32_t BlendingVariantStep;
    uint32_t GraphicsAnalysis;
};

/// Per-image statistics of one level: the settings and one row of BlockStats per block row.
struct ImageStats {
    EncoderSettings Settings;
    BlockStats* RegRow[AMTC_MAX_BLOCK_ROWS];  ///< entries from NR on are null
};

/// Shared context of one statistics run.
struct StatsContext {
    const QELTCImage* Image;
    const EncoderSettings* Settings;
    uint32_t Run;                    ///< 0 or 1
    const uint8_t* InBlockMask;      ///< one byte per window pixel
    const float* Lin2LinWeights;     ///< one float per window pixel
    const float* Pos2PosWeights;     ///< one float per window pixel (they add up to 1)
    BlockStats** RegRow;
    uint32_t NumThreads;             ///< K
};

/// Shared context of one optimisation phase.
struct OptimiseContext {
    const QELTCImage* Image;
    const EncoderSettings* Settings;
    uint32_t Phase;      ///< parity of the block rows worked on
    uint32_t StampBase;
    BlockStats** RegRow;
    uint32_t NumThreads; ///< K
};

/// The argument of one worker thread: the run's shared context and the band index. A worker that
/// cannot do its band (no memory for its work buffers) sets Failed; the driver reads it after the
/// join and fails the compression instead of ending the process.
struct AMTCThreadArg {
    void* Context;   ///< StatsContext or OptimiseContext
    uint32_t Band;   ///< 0 to K - 1
    uint32_t Failed; ///< written by the worker only, 0 on entry
};

/// How one window pixel is formed from the blocks around it for one mode and blending variant.
struct PixelBlendInfo {
    uint8_t InfluenceClass;      ///< 0 outer ring, 1 inside the block, 2 the rest
    uint8_t PaletteFlag;         ///< 4 bpp: the pixel takes a palette entry directly
    uint8_t PaletteKind;         ///< 0, 1 or 2 (4 bpp effective modes 4 to 7)
    uint8_t PunchThroughClass;
    uint8_t TransparentAllowed;
    uint8_t Quadrant;            ///< bit 0 right half, bit 1 lower half
    uint8_t Kind2bpp;            ///< 0 stored, 1 two-choice stored, 2-4 interpolated
    uint8_t BlendWeights[4];     ///< 64ths of the quadrant's four blocks, or palette entries
    uint8_t ChoiceWeights[4];    ///< A1, B1, A2, B2 in eighths
    uint8_t Choice2Mask[4];      ///< R, G, B, A mask of choice 2
    uint8_t ExtendedPairs[8];    ///< choices 4 to 7: (A, B) eighths, or palette entries
    uint8_t ExtendedOffsets[2];  ///< added to every channel of choices 6 and 7
    uint8_t OwnBlockWeight[8];   ///< 64ths, per choice
    uint8_t BWeight[8];          ///< eighths, per choice
    uint8_t AlphaTreatment[8];   ///< 128 normally, 1 for the transparent choice
};

/// A quad colour set: the A colours of the four blocks around a quadrant (top-left, top-right,
/// bottom-left, bottom-right), then their four B colours.
typedef uint32_t QuadColourSet[8];

/// The least-squares work record: per-pixel weights, residuals and the solver buffers.
struct PackedFittingParams {
    uint32_t NumPixels;
    union {
        uint32_t* OwnBlockWeights;  ///< 64ths, one per pixel (central fit)
        float* UpscaleWeights;      ///< nine per pixel (joint fit)
    };
    uint32_t* BWeights;       ///< eighths, one per pixel
    float* PixelWeights;      ///< alpha treatment, one per pixel
    uint32_t Borrowed;        ///< the residual or pixel buffer belongs to the caller
    float* Residuals;         ///< four per pixel, or null
    uint32_t* Pixels;         ///< one packed RGBA8 word per pixel, or null
    float* VarWeights[18];    ///< VarWeights[0] is the one zero-filled block of 18 x P floats
    float NormalMatrix[18 * 18];
    float Rhs[18 * 4];
    uint8_t* Choices;         ///< chosen modulation choice per pixel
};

/// Result of evaluating a whole 2 bpp window.
struct EvalErrors2BPP {
    int64_t Error;         ///< influence classes 1 and 2 together
    int64_t InBlockError;  ///< influence class 1
    uint32_t ModWord;      ///< the block's 16 stored 2-bit values
};
