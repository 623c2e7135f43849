#pragma once
// How far two textures differ on one surface (one MIP level of one array member and face): the
// largest difference, the mean absolute error, the RMS error, the standard deviation and the PSNR,
// each per channel (red, green, blue, alpha) and over all channels.
#include <cstdint>

namespace qeltexture {

class CQELTexture;

/// Five metric values in the order red, green, blue, alpha, all; all -1 when the two textures
/// cannot be compared.
struct MetricValues {
    float red;
    float green;
    float blue;
    float alpha;
    float all;
};

/// The sums of one pass over a surface pair, from which every metric follows. The sums are kept
/// in double precision (exact integers for 8-bit data) so that large surfaces keep their accuracy.
struct SurfaceDifferenceStatistics {
    bool comparable;         ///< false: the textures cannot be compared
    uint64_t texelCount;     ///< texels of the surface
    float peak;              ///< full scale of the first texture's channels, for the PSNR
    float maximum[4];        ///< largest absolute difference per channel (-1 before any texel)
    double sumAbsolute[4];   ///< sum of absolute differences per channel
    double sumSquares[4];    ///< sum of single-precision squared differences per channel
    bool hasDeviation;       ///< sumDeviation is filled
    double sumDeviation[4];  ///< sum of squared (signed difference - mean absolute difference)
};

/// Signed 8-bit differences -255..255 are counted at index difference + 255.
constexpr int kDifferenceBins = 511;

/// @brief Counts, for each channel of two RGBA8 surfaces of the given texel count, how many texels
/// have each signed difference (first - second, at index difference + 255).
void CountDifferences8(const uint8_t* first, const uint8_t* second, uint64_t texels,
                       uint64_t (&totals)[4][kDifferenceBins]);

/// @brief True when both textures are in a standard layout, their top levels have equal width,
/// height and depth, and both have the MIP level, array member and face.
bool TexturesAreValidForDiff(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                             const uint32_t& arrayMember, const uint32_t& face);

/// @brief Sums the differences of one surface pair in one pass (a second one for the deviation of
/// layouts other than 8-bit); comparable is false when TexturesAreValidForDiff is.
SurfaceDifferenceStatistics ComputeDifferenceStatistics(const CQELTexture& first, const CQELTexture& second,
                                                        const uint32_t& MIPLevel, const uint32_t& arrayMember,
                                                        const uint32_t& face, bool withDeviation);

/// @brief Largest absolute difference per channel; all = the largest of the four.
MetricValues MaxDifferenceFromStatistics(const SurfaceDifferenceStatistics& statistics);
/// @brief Mean absolute difference per channel; all = the mean of the four.
MetricValues MeanErrorFromStatistics(const SurfaceDifferenceStatistics& statistics);
/// @brief Root mean square difference per channel; all = square root of the sum of the four.
MetricValues RMSErrorFromStatistics(const SurfaceDifferenceStatistics& statistics);
/// @brief Root mean square of (difference - mean absolute difference); all = the mean of the four.
MetricValues StandardDeviationFromStatistics(const SurfaceDifferenceStatistics& statistics);
/// @brief 20 log10(peak / sqrt(RMS value)) per channel and for all; -1 where the RMS value is 0.
MetricValues PSNRFromStatistics(const SurfaceDifferenceStatistics& statistics);

/// @brief The largest difference of one surface pair.
MetricValues GetMaxDifference(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                              const uint32_t& arrayMember, const uint32_t& face);
/// @brief The mean absolute error of one surface pair.
MetricValues GetMeanErrorValue(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                               const uint32_t& arrayMember, const uint32_t& face);
/// @brief The RMS error of one surface pair.
MetricValues GetRMSErrorValue(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                              const uint32_t& arrayMember, const uint32_t& face);
/// @brief The standard deviation of one surface pair.
MetricValues GetStandardDeviation(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                                  const uint32_t& arrayMember, const uint32_t& face);
/// @brief The PSNR of one surface pair.
MetricValues GetPSNRValue(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                          const uint32_t& arrayMember, const uint32_t& face);

} // namespace qeltexture
