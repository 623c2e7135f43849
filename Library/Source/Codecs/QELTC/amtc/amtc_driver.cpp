// The encoder driver of the optimising compressor kernel: one level of the working image becomes
// blocks. It owns the per-block statistics, runs the statistics pass and the optimisation passes
// over worker threads, aligns neighbouring colour pairs, and finally packs every block.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_threads.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// The seven columns of these tables are the quality levels 0 to 6. The pass counts include pass 0,
// so quality 0 runs the statistics pass and one further pass.
const uint8_t NumPassesTableQELTC1[7] = {2, 4, 6, 8, 16, 32, 128};
const uint8_t NumPassesTableQELTC2[7] = {2, 5, 6, 8, 16, 32, 128};
// Read from pass 1 on; pass 0 sets its own iteration, candidate and variant counts.
const uint8_t NumIterationsTable[7] = {4, 8, 16, 16, 20, 22, 32};
const uint8_t NumCandidatesTable[7] = {1, 1, 2, 3, 3, 4, 4};
// Pass p >= 1 gets the initial count less (p - 1) decreases: quality 1 tries 7, 5, 3 and, with the
// fifth pass of version 2, 1.
const uint8_t InitialPerQualVariants[7] = {4, 7, 10, 13, 13, 13, 13};
const uint8_t DecreasePerQualVariants[7] = {2, 2, 1, 1, 0, 0, 0};
// Multiplied by the mean block error of the previous pass to give the threshold; the last factor
// makes it 0 at quality 6.
const float OtherCandidateThresholdFactors[7] = {0.5f, 0.4f, 0.3f, 0.2f, 0.001f, 0.0005f, 0.0f};
const uint8_t HEVarsStepSizes[7] = {4, 4, 4, 4, 2, 1, 1};

namespace {

/// Source path named in the driver's failure messages.
const char* const kDriverSource = "Library/Source/Codecs/QELTC/amtc/amtc_localised";

/// Largest window of a block: (2 x 8 + 1) x (2 x 4 + 1) pixels.
constexpr uint32_t kMaxWindowPixels = 17 * 9;

/// Taps of the 4x and 8x down-filters behind the statistics window weights.
const int8_t DownFilter_Lin2Lin4xFIR[9] = {0, 8, 26, 58, 127, 58, 26, 8, 0};
// The tables are symmetric, and their outermost taps are 0, so the border pixels of a window get
// no weight. The length must match the window side: 9 taps for a block side of 4, 17 for 8.
const int8_t DownFilter_Lin2Lin8xFIR[17] = {0, 3, 8, 15, 26, 39, 58, 85, 127, 85, 58, 39, 26, 15, 8, 3, 0};
const int8_t DownFilter_Pos2Pos4xFIR[9] = {0, 8, 26, 58, 127, 58, 26, 8, 0};
const int8_t DownFilter_Pos2Pos8xFIR[17] = {0, 3, 8, 15, 26, 39, 58, 85, 127, 85, 58, 39, 26, 15, 8, 3, 0};

/// 4 bpp packing of palette pixels: [pixel row][pixel column][chosen value] to the stored value.
const uint8_t PalModRemapper4Col[4][4][4] = {
    {{0, 3, 2, 1}, {2, 3, 0, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {{2, 3, 0, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}, {2, 3, 0, 1}},
    {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {{0, 1, 2, 3}, {2, 3, 0, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}},
};

/// @brief Nearest integer of x, halves away from zero, saturated to the signed 64-bit range.
int64_t roundHalfAway(double x)
{
    // Only a NaN differs from itself; it becomes 0 because it has no integer value to convert to.
    if (!(x == x)) return 0;
    // The bounds lie just inside 2^63 (about 9.22e18), so llround never receives a value it cannot
    // represent.
    if (x >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (x <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::llround(x));
}

/// @brief Fills a window weight array from a vertical and a horizontal tap table.
void fillWindowWeights(float* out, const int8_t* tapsV, uint32_t rows, const int8_t* tapsH, uint32_t cols)
{
    // Dividing by the product of both tap sums makes the weights add up to 1, apart from float
    // rounding. The 9 taps sum to 311 and the 17 taps to 595, so the centre weight of a 9 x 9
    // window is 127 x 127 / (311 x 311), about 0.167.
    int sumV = 0, sumH = 0;
    for (uint32_t j = 0; j < rows; ++j) sumV += tapsV[j];
    for (uint32_t i = 0; i < cols; ++i) sumH += tapsH[i];
    const float total = static_cast<float>(sumV * sumH);
    for (uint32_t j = 0; j < rows; ++j) {
        for (uint32_t i = 0; i < cols; ++i) out[j * cols + i] = static_cast<float>(tapsV[j] * tapsH[i]) / total;
    }
}

/// @brief Index of the slot that holds the block's chosen mode with at least one candidate, or -1.
int chosenSlotIndex(const BlockStats& block)
{
    // A slot that matches the mode but keeps no candidate is passed over, so callers may read
    // Cands[0] of the slot returned.
    for (int s = 0; s < AMTC_NUM_SLOTS; ++s) {
        if (block.Slots[s].ModeId == block.ChosenMode && block.Slots[s].NumKept > 0) return s;
    }
    return -1;
}

/// @brief The block's chosen pair, or a zero pair when no slot holds the chosen mode.
CandidatePair chosenPair(const BlockStats& block)
{
    // The zero pair lets callers go on without testing for a missing slot.
    const int s = chosenSlotIndex(block);
    if (s >= 0) return block.Slots[s].Cands[0];
    CandidatePair none{};
    return none;
}

/// @brief Wraps a signed coordinate into 0 .. size - 1.
uint32_t wrapCoord(int64_t v, uint32_t size)
{
    // The remainder of a negative value is negative in C++, hence the second step: for v = -2 and
    // size 8, -2 % 8 is -2, adding 8 gives 6, and 6 % 8 stays 6.
    const int64_t m = int64_t(size);
    return static_cast<uint32_t>(((v % m) + m) % m);
}

/// @brief Copies the (2h + 1) x (2w + 1) window of block (r, c), wrapping at the image edges.
void copyWindow(const QELTCImage* image, uint32_t r, uint32_t c, uint32_t w, uint32_t h, uint8_t* window)
{
    const uint32_t ww = 2 * w + 1, wh = 2 * h + 1;
    // The window is centred on the pixel at (w / 2, h / 2) of the block and reaches w and h pixels
    // to each side. For w = 4 and c = 0 it covers columns -2 to 6, with the block's own columns 0
    // to 3 at window columns 2 to 5. The packing loop and the in-block mask rely on this offset.
    const int64_t x0 = int64_t(c) * w + w / 2 - w;
    const int64_t y0 = int64_t(r) * h + h / 2 - h;
    for (uint32_t j = 0; j < wh; ++j) {
        const uint8_t* row = image->Rows[wrapCoord(y0 + j, image->Height)];
        uint8_t* dst = window + size_t(j) * ww * 4;
        // A row that lies wholly inside the image is copied in one go; otherwise each pixel is
        // wrapped separately, which also works when the image is narrower than the window.
        if (x0 >= 0 && x0 + ww - 1 < int64_t(image->Width)) {
            std::memcpy(dst, row + size_t(x0) * 4, size_t(ww) * 4);
        } else {
            for (uint32_t i = 0; i < ww; ++i) std::memcpy(dst + i * 4, row + size_t(wrapCoord(x0 + i, image->Width)) * 4, 4);
        }
    }
}

/// @brief Sets the fields of the settings that stay fixed for one call.
void setFixedSettings(EncoderSettings& s, int family, int bpp, int version2, uint32_t rows, uint32_t cols,
                      int preFiltered)
{
    // Fields not assigned below stay 0 until the settings of a pass are made.
    std::memset(&s, 0, sizeof(s));
    s.Family = static_cast<uint8_t>(family);
    s.Bpp = static_cast<uint8_t>(bpp);
    s.BlockWidth = static_cast<uint8_t>(AMTCBlockWidth(bpp));
    s.BlockHeight = static_cast<uint8_t>(AMTCBlockHeight(bpp));
    s.WindowWidth = static_cast<uint8_t>(2 * s.BlockWidth + 1);
    s.WindowHeight = static_cast<uint8_t>(2 * s.BlockHeight + 1);
    s.Version2 = version2 ? 1u : 0u;
    s.BlockRows = rows;
    s.BlockCols = cols;
    s.PunchThroughAllowed = (bpp == 4 && preFiltered != 0) ? 1u : 0u;
}

/// @brief The settings of pass 0.
void setPassZeroSettings(EncoderSettings& s, uint32_t q)
{
    // Every field that setPassSettings compares with its previous value is given a start value
    // here, so this must run before pass 1. BlendingVariantStep is set only here and holds for all
    // later passes.
    s.Iterations = 1;
    s.Clamp = 1;
    s.NumCandidates = 4;
    s.NumVariants = 8;
    s.Threshold = 0;
    s.ParamsChanged = 1;
    s.HardEdge = 0;
    s.BlendingVariants = 0;
    s.BlendingVariantStep = HEVarsStepSizes[q];
    s.GraphicsAnalysis = 0;
}

/// @brief The settings of pass p >= 1 from the previous pass's settings and the mean error E.
void setPassSettings(EncoderSettings& s, uint32_t q, uint32_t p, uint32_t passes, int64_t meanError)
{
    // The first passes run with Clamp and GraphicsAnalysis on: half of them, but at most 4 when
    // there are more than 7. With 6 passes these are passes 0 to 2, with 16 passes 0 to 3.
    const uint32_t limit = passes > 7 ? 4 : passes / 2;
    // The previous values are saved before they are overwritten, because ParamsChanged compares
    // old and new.
    const uint32_t prevHardEdge = s.HardEdge, prevBlending = s.BlendingVariants, prevVariants = s.NumVariants;
    const uint32_t prevClamp = s.Clamp, prevGraphics = s.GraphicsAnalysis;
    s.Iterations = NumIterationsTable[q];
    s.Clamp = p < limit ? 1u : 0u;
    s.NumCandidates = NumCandidatesTable[q];
    // Computed in signed integers so that a decrease beyond the initial count would show as
    // negative and end at 0 instead of wrapping to a huge unsigned count.
    const int variants = int(InitialPerQualVariants[q]) - int(DecreasePerQualVariants[q]) * int(p - 1);
    s.NumVariants = variants > 0 ? uint32_t(variants) : 0u;
    // A mean error of 1000 at quality 2 gives a threshold of 300.
    const float threshold = static_cast<float>(meanError) * OtherCandidateThresholdFactors[q];
    s.Threshold = roundHalfAway(static_cast<double>(threshold));
    // Needs version 2 and at least five passes: at quality 1 only the last pass, p = 4, has it,
    // and at quality 0 none does.
    s.HardEdge = (s.Version2 && p > 3) ? 1u : 0u;
    // Off in the last pass, and off for images with fewer than two block rows or columns, where a
    // block's wrapped neighbour is the block itself.
    s.BlendingVariants = (s.Version2 && p + 1 < passes && s.BlockCols >= 2 && s.BlockRows > 1) ? 1u : 0u;
    s.GraphicsAnalysis = p < limit ? 1u : 0u;
    // Raised when a search option is switched on, the variant count grows, clamping ends or
    // GraphicsAnalysis changes. At quality 2, pass 1 raises it because the variants go from 8 to
    // 10; a falling variant count alone does not.
    s.ParamsChanged = ((!prevHardEdge && s.HardEdge) || (!prevBlending && s.BlendingVariants) ||
                       s.NumVariants > prevVariants || (prevClamp && !s.Clamp) || prevGraphics != s.GraphicsAnalysis)
                          ? 1u
                          : 0u;
}

/// @brief Mean total error of the blocks' chosen pairs, to the nearest integer.
int64_t meanChosenError(BlockStats* const* regRow, uint32_t rows, uint32_t cols)
{
    // Blocks without a chosen candidate add nothing to the sum but still count in the divisor, so
    // they pull the mean down. Rows and cols must not be 0; the driver checks this at its start.
    int64_t sum = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < cols; ++c) {
            const int s = chosenSlotIndex(regRow[r][c]);
            if (s < 0) continue;
            const int64_t e = regRow[r][c].Slots[s].Cands[0].TotalError;
            // Saturate rather than overflow when blocks still carry the "not measured" error.
            if (e > 0 && sum > std::numeric_limits<int64_t>::max() - e) sum = std::numeric_limits<int64_t>::max();
            else sum += e;
        }
    }
    return roundHalfAway(static_cast<double>(sum) / (double(rows) * double(cols)));
}

/// @brief Exchanges A and B of a pair, in version 2 only when the pair's opacity allows it.
void exchangePair(CandidatePair& pair, uint32_t version2)
{
    if (version2) {
        // The exchange goes ahead when A is opaque, or when A is neither fully transparent nor
        // paired with an opaque B. Alphas 255 and 0 are exchanged; 0 and 255, or 128 and 255, stay
        // as they are.
        const uint32_t alphaA = PackedA(pair.ColourA), alphaB = PackedA(pair.ColourB);
        if (!(alphaA == 255 || (alphaA != 0 && alphaB != 255))) return;
    }
    const uint32_t t = pair.ColourA;
    pair.ColourA = pair.ColourB;
    pair.ColourB = t;
}

/// @brief The colour-swap step of pass 0: neighbouring blocks are made to agree on which colour is
/// A and which is B, then every kept candidate is mapped to representable colours.
void colourSwapStep(BlockStats* const* regRow, const EncoderSettings& settings)
{
    const uint32_t rows = settings.BlockRows, cols = settings.BlockCols;
    const size_t count = size_t(rows) * cols;
    // Both arrays hold two words per block, A then B, in row order. They are a snapshot: the
    // recommendations are worked out for the whole image before any pair is exchanged.
    uint32_t* chosen = static_cast<uint32_t*>(std::malloc(count * 2 * sizeof(uint32_t)));
    uint32_t* alternative = static_cast<uint32_t*>(std::malloc(count * 2 * sizeof(uint32_t)));
    if (!chosen || !alternative) {
        std::free(chosen);
        std::free(alternative);
        return;
    }
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < cols; ++c) {
            const BlockStats& block = regRow[r][c];
            const size_t k = size_t(r) * cols + c;
            const int s = chosenSlotIndex(block);
            const CandidatePair pair = chosenPair(block);
            // The alternative is the first candidate of the other of slots 0 and 1; if the chosen
            // slot is neither, or there is none, slot 0 is taken.
            const CandidatePair& alt = block.Slots[s == 0 ? 1 : 0].Cands[0];
            chosen[2 * k] = pair.ColourA;
            chosen[2 * k + 1] = pair.ColourB;
            alternative[2 * k] = alt.ColourA;
            alternative[2 * k + 1] = alt.ColourB;
        }
    }
    uint8_t* recommendations = CreateColourSwappingRecommendations(int(cols), int(rows), 1, chosen, alternative);
    // Without recommendations the exchange is left out, but the candidates are still mapped below.
    if (recommendations) {
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < cols; ++c) {
                BlockStats& block = regRow[r][c];
                const size_t k = size_t(r) * cols + c;
                const uint8_t s0 = recommendations[2 * k], s1 = recommendations[2 * k + 1];
                // An exchange touches neither mode nor candidate count, so this finds the same
                // slot the snapshot was taken from.
                const int s = chosenSlotIndex(block);
                // The first flag exchanges the chosen pair, and a difference between the two flags
                // exchanges the alternative. Flags (1, 1) turn only the chosen pair, (0, 1) only
                // the alternative, and (1, 0) both.
                if (s0 != 0 && s >= 0) exchangePair(block.Slots[s].Cands[0], settings.Version2);
                if (s0 != s1) exchangePair(block.Slots[s == 0 ? 1 : 0].Cands[0], settings.Version2);
            }
        }
    }
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < cols; ++c) {
            BlockStats& block = regRow[r][c];
            int list[AMTC_NUM_SLOTS];
            // Only the number of modes is used: the first n slots are mapped, with n and the kept
            // count below limited to the array sizes.
            int n = ConstructListOfNeededModes(&settings, &block, 1, list);
            if (n > AMTC_NUM_SLOTS) n = AMTC_NUM_SLOTS;
            for (int s = 0; s < n; ++s) {
                CandidateSlot& slot = block.Slots[s];
                const int kept = slot.NumKept > AMTC_MAX_KEPT ? AMTC_MAX_KEPT : slot.NumKept;
                for (int k = 0; k < kept; ++k) {
                    CandidatePair& cand = slot.Cands[k];
                    uint32_t a = 0, b = 0;
                    MapToRepresentableColoursInt(int(settings.Version2), cand.ColourA, cand.ColourB, &a, &b);
                    cand.ColourA = a;
                    cand.ColourB = b;
                }
            }
        }
    }
    // The recommendations belong to this function once returned; free accepts the null of a failed
    // call.
    std::free(recommendations);
    std::free(chosen);
    std::free(alternative);
}

/// @brief Stores the top bits of a channel into a field of the colour word.
inline uint32_t field(uint32_t channel, int bits, int shift)
{
    // The low bits are cut off, not rounded: channel 200 in 5 bits is 200 >> 3 = 25. A channel
    // above 255 would spill into the neighbouring field.
    return (channel >> (8 - bits)) << shift;
}

} // namespace

// Builds the colour word with B in the upper bits and A below. Bit 0 is left clear in every family
// because AMTCPackModeBits only adds to it. Families 1 and 2 use their own layouts of the low two
// bytes of a and b and leave bits 0 to 16 clear; any other family takes the four-channel path.
uint32_t AMTCPackColourWord(uint32_t a, uint32_t b, int family, uint32_t version2)
{
    if (family == 2) {
        return (((b >> 12) & 0xFu) << 28) | (((b >> 4) & 0xFu) << 24) | (((a >> 13) & 0x7u) << 20) |
               (((a >> 5) & 0x7u) << 17);
    }
    if (family == 1) {
        return (((b >> 3) & 0x1Fu) << 27) | (((a >> 3) & 0x1Fu) << 22) | (((a >> 12) & 0xFu) << 17);
    }
    const uint32_t aR = PackedR(a), aG = PackedG(a), aB = PackedB(a), aA = PackedA(a);
    const uint32_t bR = PackedR(b), bG = PackedG(b), bB = PackedB(b), bA = PackedA(b);
    bool opaqueA, opaqueB;
    // In version 2 the colours share one opacity flag, so a single translucent colour puts both
    // into the translucent layout. With alphas 255 and 128 they are stored as 7 and 4 in 3 bits.
    if (version2) {
        opaqueA = opaqueB = (aA == 255 && bA == 255);
    } else {
        opaqueA = aA == 255;
        opaqueB = bA == 255;
    }
    uint32_t x = 0;
    // An opaque colour spends its bits on 5-bit channels, a translucent one gives 3 bits to alpha
    // and has 4-bit channels. A's blue has one bit less than B's in both layouts, which keeps bit
    // 0 free.
    if (opaqueA) x |= (1u << 15) | field(aR, 5, 10) | field(aG, 5, 5) | field(aB, 4, 1);
    else x |= field(aA, 3, 12) | field(aR, 4, 8) | field(aG, 4, 4) | field(aB, 3, 1);
    if (opaqueB) x |= (1u << 31) | field(bR, 5, 26) | field(bG, 5, 21) | field(bB, 5, 16);
    else x |= field(bA, 3, 28) | field(bR, 4, 24) | field(bG, 4, 20) | field(bB, 4, 16);
    // Version 2 has one opacity flag (bit 31); bit 15 is the hard-transition flag set by the mode.
    if (version2 && opaqueA) x &= ~((1u << 15) | 1u);
    return x;
}

// Adds the mode to a finished colour word through bits 0 and 15. At 2 bpp modes 9 to 11 set bit 0,
// mode 12 sets bit 15, modes 13 to 15 set both and mode 8 neither. At 4 bpp the two low bits of
// the mode go there directly, so mode 5 sets bit 0 only.
uint32_t AMTCPackModeBits(uint32_t colourWord, uint32_t mode, int bpp, int family)
{
    uint32_t x = colourWord;
    if (bpp == 2) {
        if (mode == 12) x |= 1u << 15;
        else if (mode >= 9 && mode <= 11) x |= 1u;
        else if (mode >= 13 && mode <= 15) x |= 1u | (1u << 15);
        return x;
    }
    if (mode & 1u) x |= 1u;
    if (mode & 2u) x |= 1u << 15;
    // Family 3 marks its standard modes with bit 31.
    if (family == 3) {
        // This replaces whatever opacity flag the colour word put into bit 31.
        if (mode <= 3) x |= 1u << 31;
        else x &= ~(1u << 31);
    }
    return x;
}

namespace {


/// Work buffers of the packing stage.
struct PackingWork {
    // Sized for the 17 x 9 window of 2 bpp; at 4 bpp only the first 81 entries are used. One
    // instance serves all blocks in turn, so it holds the previous block's data when a block
    // starts.
    PixelBlendInfo infos[kMaxWindowPixels];
    uint8_t window[kMaxWindowPixels * 4];
    PackedFittingParams fit;
};

/// @brief Packs block (r, c) into its two output words; false when an evaluation fails.
bool packBlock(const QELTCImage* image, BlockStats* const* regRow, const EncoderSettings& settings, uint32_t r,
               uint32_t c, PackingWork& work, uint32_t* words)
{
    const uint32_t w = settings.BlockWidth, h = settings.BlockHeight;
    const uint32_t rows = settings.BlockRows, cols = settings.BlockCols;
    const uint32_t ww = 2 * w + 1, wh = 2 * h + 1;
    copyWindow(image, r, c, w, h, work.window);

    const BlockStats* neighbourhood[9];
    uint32_t pairs[18];
    for (int dy = 0; dy < 3; ++dy) {
        // Adding rows - 1 before the remainder steps one row back without going below zero: r = 0
        // of 4 rows gives row 3. In an image one block high all three rows are the same row.
        const uint32_t nr = (r + rows - 1 + uint32_t(dy)) % rows;
        for (int dx = 0; dx < 3; ++dx) {
            const uint32_t nc = (c + cols - 1 + uint32_t(dx)) % cols;
            const BlockStats* b = &regRow[nr][nc];
            neighbourhood[dy * 3 + dx] = b;
            const CandidatePair p = chosenPair(*b);
            pairs[2 * (dy * 3 + dx)] = p.ColourA;
            pairs[2 * (dy * 3 + dx) + 1] = p.ColourB;
        }
    }
    const BlockStats& centre = regRow[r][c];
    const uint32_t mode = centre.ChosenMode;
    if (!CreateBlendingAndUpdateWeights(int(mode), neighbourhood, 0, &settings, work.infos)) return false;

    const uint32_t pixels = ww * wh;
    // Pixels skipped below never get a choice, and without this they would keep the one from the
    // block packed before.
    std::memset(work.fit.Choices, 0, pixels);
    if (settings.Bpp == 2) {
        EvalErrors2BPP result{};
        if (!EvalAllCandsAndGetErrors2BPP(work.infos, work.window, pairs, &work.fit, &result)) return false;
    } else {
        // Quadrant q (bit 0 right, bit 1 lower) is surrounded by the 3 x 3 blocks from (q>>1, q&1).
        QuadColourSet quads[4];
        for (int q = 0; q < 4; ++q) {
            const int r0 = q >> 1, c0 = q & 1;
            // Quadrant 0 takes blocks 0, 1, 3, 4 of the neighbourhood and quadrant 3 takes 4, 5,
            // 7, 8; block 4, the one being packed, is in all four. Each set holds the four A
            // colours first, then the four B colours.
            const int at[4] = {r0 * 3 + c0, r0 * 3 + c0 + 1, (r0 + 1) * 3 + c0, (r0 + 1) * 3 + c0 + 1};
            for (int k = 0; k < 4; ++k) {
                quads[q][k] = pairs[2 * at[k]];
                quads[q][4 + k] = pairs[2 * at[k] + 1];
            }
        }
        for (uint32_t i = 0; i < pixels; ++i) {
            if (work.infos[i].InfluenceClass == 0) continue;
            uint32_t choice = 0;
            SynthCandsAndBestFitPixel(work.window + size_t(i) * 4, &work.infos[i], quads, i, 0, &work.fit, &choice, 0,
                                      nullptr, nullptr);
        }
    }

    // Values enter at the top and push earlier ones down, so after 32 bits the first pixel stored
    // lies in the lowest bits. At 4 bpp that is 16 pixels of 2 bits, with pixel (0, 0) in bits 0
    // and 1.
    uint32_t m = 0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Skips the margin of w / 2 columns and h / 2 rows before the block: pixel (0, 0) is
            // entry 2 x 9 + 2 = 20 at 4 bpp and 2 x 17 + 4 = 38 at 2 bpp.
            const uint32_t i = (h / 2 + y) * ww + (w / 2 + x);
            uint32_t v = work.fit.Choices[i] & 3u;
            const PixelBlendInfo& info = work.infos[i];
            if (settings.Bpp == 4) {
                // Palette pixels store a position-dependent code: choice 1 at pixel (0, 0) is
                // stored as 3.
                if (info.PaletteFlag) v = PalModRemapper4Col[y][x][v];
                m = (m >> 2) | (v << 30);
            } else if (info.Kind2bpp == 0) {
                m = (m >> 2) | (v << 30);
            } else if (info.Kind2bpp == 1) {
                // In modes 8 and 12 such a pixel takes one bit, the upper bit of its choice. In
                // the other modes it takes a two-bit place whose lower bit stays 0. Pixels of any
                // other kind store nothing.
                if (mode == 8 || mode == 12) m = (m >> 1) | ((v >> 1) << 31);
                else m = (m >> 2) | ((v >> 1) << 31);
            }
        }
    }
    // Modes 10, 11, 14 and 15 are told from 9 and 13 by the lower bits of two-bit places: bit 0
    // belongs to the first and bit 20 to the eleventh. This must follow the loop, which would
    // shift the flags away.
    if (settings.Bpp == 2) {
        if (mode == 10 || mode == 14) m |= 1u;
        if (mode == 11 || mode == 15) m |= 1u | (1u << 20);
    }

    const CandidatePair chosen = chosenPair(centre);
    const uint32_t x = AMTCPackColourWord(chosen.ColourA, chosen.ColourB, settings.Family, settings.Version2);
    words[0] = m;
    words[1] = AMTCPackModeBits(x, mode, settings.Bpp, settings.Family);
    return true;
}

/// Everything one driver call allocates, released together on every path.
struct DriverState {
    // All pointers start as null, so the destructor can run after a return at any stage of the
    // set-up.
    ImageStats* stats = nullptr;
    float* lin2lin = nullptr;
    float* pos2pos = nullptr;
    uint8_t* mask = nullptr;
    PackingWork* packing = nullptr;
    // The packing buffer can exist without its fitting parameters, when their initialisation
    // fails; only a completed one is released.
    bool fitMade = false;

    /// @brief Frees the window weights and the mask.
    void freeWindows()
    {
        std::free(lin2lin);
        std::free(pos2pos);
        std::free(mask);
        // The destructor calls this again after the driver has, so the pointers must be null by
        // then.
        lin2lin = pos2pos = nullptr;
        mask = nullptr;
    }

    /// @brief Releases everything the call made.
    ~DriverState()
    {
        freeWindows();
        if (packing) {
            // The parameters lie inside the packing buffer and must be released before it.
            if (fitMade) ReleasePackedFittingParams(&packing->fit);
            std::free(packing);
        }
        if (stats) {
            // The statistics are allocated zeroed, so rows never reached are null and free ignores
            // them.
            for (uint32_t r = 0; r < AMTC_MAX_BLOCK_ROWS; ++r) std::free(stats->RegRow[r]);
            std::free(stats);
        }
    }
};

/// @brief Runs one statistics run over all block rows; false when a band failed.
bool runStatistics(DriverState& st, const QELTCImage* image, uint32_t run)
{
    // The context lives on this stack frame, so the workers must be finished with it when the
    // fan-out returns. The same holds for the optimisation phase.
    StatsContext ctx;
    ctx.Image = image;
    ctx.Settings = &st.stats->Settings;
    ctx.Run = run;
    ctx.InBlockMask = st.mask;
    ctx.Lin2LinWeights = st.lin2lin;
    ctx.Pos2PosWeights = st.pos2pos;
    ctx.RegRow = st.stats->RegRow;
    ctx.NumThreads = AMTCThreadCount(st.stats->Settings.BlockRows);
    return AMTCRunFanOut(RunAGenerateStatsSetThread, &ctx, ctx.NumThreads) != 0;
}

/// @brief Runs one optimisation phase; false when a band failed.
bool runOptimisePhase(DriverState& st, const QELTCImage* image, uint32_t phase, uint32_t stampBase)
{
    const uint32_t rows = st.stats->Settings.BlockRows;
    OptimiseContext ctx;
    ctx.Image = image;
    ctx.Settings = &st.stats->Settings;
    ctx.Phase = phase;
    ctx.StampBase = stampBase;
    ctx.RegRow = st.stats->RegRow;
    ctx.NumThreads = AMTCThreadCount(rows);
    return AMTCRunFanOut(RunAnOptimisePhaseThread, &ctx, ctx.NumThreads) != 0;
}

} // namespace

// Compresses one image level and returns 1, or 0 for unusable arguments, a failed allocation or a
// failed stage. Output needs room for two words per block, modulation then colour, at the block's
// TwiddleUV position. Pass 0 gathers statistics and aligns colour pairs, each pass then runs two
// optimisation phases, and packing starts only after the last pass. A failure during packing
// leaves the blocks already written in output.
int SearchForImageRepresentatives(QELTCImage* image, int family, int bpp, int version2, uint32_t* output,
                                  int rowOrder, uint8_t quality, int preFiltered, QELTCProgressStruct* /*progress*/)
{
    if (!image || !output || (bpp != 2 && bpp != 4)) return 0;
    const uint32_t w = AMTCBlockWidth(bpp), h = AMTCBlockHeight(bpp);
    // Whole blocks only: at 4 bpp a width of 10 gives 2 columns, and a side shorter than a block
    // gives 0 and is refused.
    const uint32_t cols = image->Width / w, rows = image->Height / h;
    if (cols == 0 || rows == 0 || rows > AMTC_MAX_BLOCK_ROWS) return 0;
    // The quality tables have seven entries, so higher values are treated as 6.
    const uint32_t q = quality > 6 ? 6 : quality;
    const uint32_t passes = version2 ? NumPassesTableQELTC2[q] : NumPassesTableQELTC1[q];

    DriverState st;
    st.stats = static_cast<ImageStats*>(std::calloc(1, sizeof(ImageStats)));
    if (!st.stats) return 0;
    for (uint32_t r = 0; r < rows; ++r) {
        st.stats->RegRow[r] = static_cast<BlockStats*>(std::calloc(cols, sizeof(BlockStats)));
        if (!st.stats->RegRow[r]) {
            fprintf_flush(stderr, "%s:%s failed malloc @ %s:%d\n", "Panic", "pImgStats->RegRow[row]", kDriverSource,
                          3470);
            fprintf_flush(stderr, "At row:%d\n", int(r));
            return 0;
        }
    }
    const uint32_t ww = 2 * w + 1, wh = 2 * h + 1, windowPixels = ww * wh;
    st.packing = static_cast<PackingWork*>(std::calloc(1, sizeof(PackingWork)));
    if (!st.packing) return 0;
    if (!InitialisePackedFittingParams(windowPixels, 0, 0, nullptr, &st.packing->fit)) return 0;
    st.fitMade = true;
    st.lin2lin = static_cast<float*>(std::malloc(windowPixels * sizeof(float)));
    st.pos2pos = static_cast<float*>(std::malloc(windowPixels * sizeof(float)));
    st.mask = static_cast<uint8_t*>(std::malloc(windowPixels));
    if (!st.lin2lin || !st.pos2pos || !st.mask) return 0;
    // The vertical taps are always the 9-entry tables, which fits only blocks 4 pixels high; the
    // horizontal ones follow the block width.
    fillWindowWeights(st.lin2lin, DownFilter_Lin2Lin4xFIR, wh, w == 4 ? DownFilter_Lin2Lin4xFIR : DownFilter_Lin2Lin8xFIR,
                      ww);
    fillWindowWeights(st.pos2pos, DownFilter_Pos2Pos4xFIR, wh, w == 4 ? DownFilter_Pos2Pos4xFIR : DownFilter_Pos2Pos8xFIR,
                      ww);
    for (uint32_t j = 0; j < wh; ++j) {
        for (uint32_t i = 0; i < ww; ++i) {
            // Marks the block's own pixels in the window: columns and rows 2 to 5 at 4 bpp, which
            // is 16 of 81.
            st.mask[j * ww + i] = (i >= w / 2 && i < w + w / 2 && j >= h / 2 && j < h + h / 2) ? 1 : 0;
        }
    }

    // The worker contexts point at this same object, so it may be changed only between fan-outs.
    EncoderSettings& settings = st.stats->Settings;
    setFixedSettings(settings, family, bpp, version2, rows, cols, preFiltered);
    // Each pass uses up four stamp values: pass 0 hands its phases 1 and 3, pass 1 hands them 5
    // and 7. Starting at 1 keeps every base apart from the 0 in freshly allocated statistics.
    uint32_t stamp = 1;
    int64_t meanError = 0;
    for (uint32_t p = 0; p < passes; ++p) {
        if (p == 0) {
            setPassZeroSettings(settings, q);
            if (!runStatistics(st, image, 0)) return 0;
            if (!runStatistics(st, image, 1)) return 0;
            // Needs the chosen modes and candidates in the block statistics, so it comes after
            // both runs, and before the first optimisation phase reads the pairs.
            colourSwapStep(st.stats->RegRow, settings);
        } else {
            setPassSettings(settings, q, p, passes, meanError);
        }
        if (!runOptimisePhase(st, image, 0, stamp)) return 0;
        if (!runOptimisePhase(st, image, 1, stamp + 2)) return 0;
        stamp += 4;
        // The mean only feeds the next pass's threshold, so the last pass does not compute it.
        if (p + 1 < passes) meanError = meanChosenError(st.stats->RegRow, rows, cols);
    }
    // Only the statistics runs of pass 0 use the weights and the mask.
    st.freeWindows();

    const uint64_t blockCount = uint64_t(rows) * cols;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < cols; ++c) {
            const uint32_t t = TwiddleUV(rows, cols, r, c, rowOrder);
            // Guards the write below: an index past the last block would land outside output.
            if (t >= blockCount) return 0;
            uint32_t words[2];
            if (!packBlock(image, st.stats->RegRow, settings, r, c, *st.packing, words)) return 0;
            output[2 * size_t(t)] = words[0];
            output[2 * size_t(t) + 1] = words[1];
        }
    }
    return 1;
}
