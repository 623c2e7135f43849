// Two-colour clustering of a 4x4 block (two-means with random restarts) for the T and H modes,
// and small colour helpers (quantise, widen, exchange).
//
// The random starting points come from a private generator restarted from seed 10000 on every
// call: the additive-feedback generator with 31 words of state that the common C library uses
// for rand(), so results depend only on the block and not on any other user of rand(). Since
// every call draws the same sequence, its first numbers are made once and read from a table.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"

#include <cstring>

namespace qeltexture {

namespace {

/// Additive-feedback pseudo-random generator (31 words, taps 3 and 31), 31-bit outputs.
class ClusterRandom
{
    static constexpr int kRing = 34;

public:
    /// @brief Seeds the state and discards the warm-up outputs.
    explicit ClusterRandom(uint32_t seed)
    {
        int32_t r[34];
        r[0] = static_cast<int32_t>(seed);
        for (int i = 1; i < 31; ++i) {
            const int64_t next = (16807LL * r[i - 1]) % 2147483647LL;
            r[i] = static_cast<int32_t>(next < 0 ? next + 2147483647LL : next);
        }
        for (int i = 31; i < 34; ++i) r[i] = r[i - 31];
        for (int i = 0; i < kRing; ++i) m_ring[i] = static_cast<uint32_t>(r[i]);
        m_pos = kRing;
        for (int i = kRing; i < 344; ++i) step();
    }

    /// @brief Next output in 0..2147483647.
    int next() { return static_cast<int>(step() >> 1); }

private:
    /// @brief Advances the ring by one word and returns it.
    uint32_t step()
    {
        const uint32_t v = m_ring[(m_pos - 31) % kRing] + m_ring[(m_pos - 3) % kRing];
        m_ring[m_pos % kRing] = v;
        ++m_pos;
        return v;
    }

    uint32_t m_ring[kRing];
    int m_pos;
};

/// Most numbers one clustering draws: six per start, at most ten starts.
constexpr int kMaxDraws = 60;

/// The fractions that every clustering uses, in drawing order: the generator's outputs after
/// seed 10000 divided by 2147483647. They are the same for every call, so they are made once.
struct StartFractions {
    double v[kMaxDraws];
    /// @brief Draws the fractions.
    StartFractions()
    {
        ClusterRandom rng(10000u);
        for (int i = 0; i < kMaxDraws; ++i)
            v[i] = static_cast<double>(rng.next()) / 2147483647.0;
    }
};

/// @brief The fractions, made on first use (thread-safe static initialisation).
const StartFractions& startFractions()
{
    static const StartFractions fractions;
    return fractions;
}

constexpr double kInvSqrt3 = 0.5773502691896258;
constexpr double kInvSqrt2 = 0.7071067811865475;
constexpr double kInvSqrt6 = 0.4082482904638631;
constexpr double kTwoInvSqrt6 = 0.8164965809277261;

/// How a clustering variant measures and restarts.
enum class Space { HalfIntensity, NotIntensity, Rgb };

/// @brief Rounds half away from zero.
inline double roundHalfAway(double v)
{
    return v >= 0.0 ? static_cast<double>(static_cast<long long>(v + 0.5))
                    : -static_cast<double>(static_cast<long long>(-v + 0.5));
}

/// @brief Distance between a point and a centre in the variant's space.
template <Space kSpace>
inline double distance(const double* p, const double* c)
{
    const double d0 = p[0] - c[0];
    const double d1 = p[1] - c[1];
    const double d2 = p[2] - c[2];
    if (kSpace == Space::HalfIntensity) return 0.5 * d0 * d0 + d1 * d1 + d2 * d2;
    if (kSpace == Space::NotIntensity) return d1 * d1 + d2 * d2;
    return d0 * d0 + d1 * d1 + d2 * d2;
}

/// @brief Two-means clustering of the block's pixels with up to ten random starts of up to ten
/// passes each; restartOnConverged makes a converged run start again as a degenerate one does.
template <Space space, bool restartOnConverged>
void clusterBlock(const uint8_t* img, int width, int startx, int starty, uint8_t result[2][3])
{
    const double* fractions = startFractions().v;
    int draws = 0;
    const bool rotated = space != Space::Rgb;

    double pts[16][3];
    double boxMin[3] = {512.0, 512.0, 512.0};
    double boxMax[3] = {-512.0, -512.0, -512.0};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p =
                img + 3 * (static_cast<int64_t>(starty + y) * width + (startx + x));
            const double r = p[0];
            const double g = p[1];
            const double b = p[2];
            double* q = pts[4 * y + x];
            if (rotated) {
                q[0] = r * kInvSqrt3 + g * kInvSqrt3 + b * kInvSqrt3;
                q[1] = r * kInvSqrt2 - g * kInvSqrt2;
                q[2] = r * kInvSqrt6 + g * kInvSqrt6 - b * kTwoInvSqrt6;
            } else {
                q[0] = r;
                q[1] = g;
                q[2] = b;
            }
            for (int k = 0; k < 3; ++k) {
                if (q[k] < boxMin[k]) boxMin[k] = q[k];
                if (q[k] > boxMax[k]) boxMax[k] = q[k];
            }
        }

    double best[2][3] = {{0, 0, 0}, {0, 0, 0}};
    double bestSum = 12582912.0;
    double previousSum = 12582912.0;
    int starts = 0;
    for (;;) {
        double centre[2][3];
        ++starts;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k) {
                const double fraction = fractions[draws++];
                centre[c][k] = fraction * (boxMax[k] - boxMin[k]) + boxMin[k];
            }

        bool degenerate = false;
        bool converged = false;
        for (int pass = 1;; ++pass) {
            double used[2][3];
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 3; ++k)
                    used[c][k] = rotated ? centre[c][k] : roundHalfAway(centre[c][k]);
            double sum = 0.0;
            double acc[2][3] = {{0, 0, 0}, {0, 0, 0}};
            int members0 = 0;
            for (int i = 0; i < 16; ++i) {
                const double d0 = distance<space>(pts[i], used[0]);
                const double d1 = distance<space>(pts[i], used[1]);
                const int cluster = d1 > d0 ? 0 : 1; // a tie joins centre 1
                sum += cluster == 0 ? d0 : d1;
                members0 += cluster == 0 ? 1 : 0;
                for (int k = 0; k < 3; ++k) acc[cluster][k] += pts[i][k];
            }
            if (sum < bestSum) {
                bestSum = sum;
                std::memcpy(best, used, sizeof(best));
            }
            const bool equalToPrevious = sum == previousSum;
            previousSum = sum;
            if (members0 == 0 || members0 == 16) {
                degenerate = true;
                break;
            }
            for (int k = 0; k < 3; ++k) {
                centre[0][k] = acc[0][k] / members0;
                centre[1][k] = acc[1][k] / (16 - members0);
            }
            converged = equalToPrevious;
            if (pass >= 10 || sum == 0.0 || equalToPrevious) break;
        }
        if (starts < 10 && (degenerate || (restartOnConverged && converged))) continue;
        break;
    }

    for (int c = 0; c < 2; ++c) {
        double rgb[3];
        if (rotated) {
            const double i = best[c][0];
            const double a = best[c][1];
            const double b = best[c][2];
            rgb[0] = i * kInvSqrt3 + a * kInvSqrt2 + b * kInvSqrt6;
            rgb[1] = i * kInvSqrt3 - a * kInvSqrt2 + b * kInvSqrt6;
            rgb[2] = i * kInvSqrt3 - b * kTwoInvSqrt6;
            for (int k = 0; k < 3; ++k) rgb[k] = rgb[k] < 0.0 ? 0.0 : (rgb[k] > 255.0 ? 255.0 : rgb[k]);
        } else {
            for (int k = 0; k < 3; ++k) rgb[k] = best[c][k] < 0.0 ? 0.0 : (best[c][k] > 255.0 ? 255.0 : best[c][k]);
        }
        for (int k = 0; k < 3; ++k) result[c][k] = static_cast<uint8_t>(static_cast<int>(rgb[k] + 0.5));
    }
}

} // namespace

void computeColorLBGHalfIntensityFast(const uint8_t* img, int width, int startx, int starty,
                                      uint8_t LBG_colors[2][3])
{
    clusterBlock<Space::HalfIntensity, false>(img, width, startx, starty, LBG_colors);
}

void computeColorLBGNotIntensityFast(const uint8_t* img, int width, int startx, int starty,
                                     uint8_t LBG_colors[2][3])
{
    clusterBlock<Space::NotIntensity, false>(img, width, startx, starty, LBG_colors);
}

void computeColorLBGNotIntensity(const uint8_t* img, int width, int startx, int starty,
                                 uint8_t LBG_colors[2][3])
{
    clusterBlock<Space::NotIntensity, true>(img, width, startx, starty, LBG_colors);
}

void computeColorLBG(const uint8_t* img, int width, int startx, int starty,
                     uint8_t LBG_colors[2][3])
{
    clusterBlock<Space::Rgb, true>(img, width, startx, starty, LBG_colors);
}

void computeColorLBGfast(const uint8_t* img, int width, int startx, int starty,
                         uint8_t LBG_colors[2][3])
{
    clusterBlock<Space::Rgb, false>(img, width, startx, starty, LBG_colors);
}

void compressColor(int R_B, int G_B, int B_B, const uint8_t colors[2][3],
                   uint8_t quantized[2][3])
{
    const int bits[3] = {R_B, G_B, B_B};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k) {
            const int n = bits[k] < 1 ? 1 : (bits[k] > 7 ? 7 : bits[k]);
            int q = (((1 << n) - 1) * (colors[c][k] + (1 << (7 - n)))) / 255;
            q = q < 0 ? 0 : (q > 255 ? 255 : q);
            quantized[c][k] = static_cast<uint8_t>(q);
        }
}

void decompressColor(int R_B, int G_B, int B_B, const uint8_t quantized[2][3],
                     uint8_t colors[2][3])
{
    const int bits[3] = {R_B, G_B, B_B};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k) {
            const int n = bits[k] < 4 ? 4 : (bits[k] > 8 ? 8 : bits[k]);
            const int q = quantized[c][k];
            colors[c][k] = static_cast<uint8_t>(((q << (8 - n)) | (q >> (2 * n - 8))) & 255);
        }
}

void swapColors(uint8_t colors[2][3])
{
    for (int k = 0; k < 3; ++k) {
        const uint8_t t = colors[0][k];
        colors[0][k] = colors[1][k];
        colors[1][k] = t;
    }
}

} // namespace qeltexture
