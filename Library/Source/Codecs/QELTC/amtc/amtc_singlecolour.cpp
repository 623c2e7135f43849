// Single-colour best matches: for a block of one colour, the representable pair of colours whose
// blend under each modulation weight comes closest to it, looked up per channel.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <cstdint>
#include <cstdlib>

namespace {

/// One option of a best-match row: error, channel value of colour A, channel value of colour B.
struct BestMatchOption {
    uint8_t error;
    uint8_t a;
    uint8_t b;
};

/// A best-match table row: the eight options for one target value.
struct BestMatchRow {
    BestMatchOption option[8];
};

static_assert(sizeof(BestMatchRow) == 24, "a best-match row is 24 bytes");

/// The weight of colour B in eighths for each option.
constexpr int kOptionWeights[8] = {0, 3, 4, 5, 8, 3, 4, 5};

/// A representable channel value with its value in the table's comparison unit.
struct RepValue {
    int value;
    int unit;
};

/// @brief Widens a 5-bit code to 8 bits as the decoder does.
int Widen5(int c) { return (c << 3) | (c >> 2); }

/// The value sets the tables are built from.
enum class ValueSet { Bits5, Bits4, Bits3, AlphaTC1A, AlphaTC1B, AlphaTC2A, AlphaTC2B };

/// @brief Lists the representable values of a set with their comparison units; returns the count.
int ListValues(ValueSet set, RepValue* out) {
    int n = 0;
    switch (set) {
    case ValueSet::Bits5:
        for (int c = 0; c < 32; ++c) out[n++] = {Widen5(c), c};
        break;
    case ValueSet::Bits4:
        for (int c = 0; c < 16; ++c) {
            const int c5 = (c << 1) | (c >> 3);
            out[n++] = {Widen5(c5), c5};
        }
        break;
    case ValueSet::Bits3:
        for (int c = 0; c < 8; ++c) {
            const int c5 = (c << 2) | (c >> 1);
            out[n++] = {Widen5(c5), c5};
        }
        break;
    case ValueSet::AlphaTC1A:
    case ValueSet::AlphaTC2A:
        for (int a = 0; a < 8; ++a) out[n++] = {34 * a, 2 * a};
        break;
    case ValueSet::AlphaTC1B:
        for (int a = 0; a < 8; ++a) out[n++] = {34 * a, 2 * a};
        out[n++] = {255, 15};
        break;
    case ValueSet::AlphaTC2B:
        for (int b = 0; b < 8; ++b) out[n++] = {17 * (2 * b + 1), 2 * b + 1};
        break;
    }
    return n;
}

/// A best-match table: 256 rows.
struct BestMatchTable {
    BestMatchRow row[256];
};

/// @brief Builds a table from its value sets. Among pairs of equal error the one with the
/// smallest |A - B| is kept, then the one with A <= B, then the first found.
void BuildTable(BestMatchTable& table, ValueSet setA, ValueSet setB, bool orderRequired, bool tc1) {
    RepValue va[32];
    RepValue vb[32];
    const int na = ListValues(setA, va);
    const int nb = ListValues(setB, vb);
    for (int v = 0; v < 256; ++v) {
        for (int k = 0; k < 8; ++k) {
            const int w = kOptionWeights[k];
            int bestErr = 1 << 30;
            int bestA = 0;
            int bestB = 0;
            for (int ia = 0; ia < na; ++ia) {
                for (int ib = 0; ib < nb; ++ib) {
                    const int cA = va[ia].unit;
                    const int cB = vb[ib].unit;
                    const bool opaqueB = tc1 && vb[ib].value == 255;
                    if (k != 0 && k != 4) {
                        const int limit = (k <= 3) ? 1 : 3;
                        if (!(opaqueB && k >= 5)) {
                            if (std::abs(cA - cB) > limit) continue;
                            if (orderRequired && cA > cB) continue;
                        }
                    }
                    const int colour = (va[ia].value * (8 - w) + vb[ib].value * w) >> 3;
                    const int d = v - colour;
                    const int err = d * d < 255 ? d * d : 255;
                    bool take = false;
                    if (err < bestErr) {
                        take = true;
                    } else if (err == bestErr) {
                        const int spanNew = std::abs(va[ia].value - vb[ib].value);
                        const int spanOld = std::abs(bestA - bestB);
                        if (spanNew < spanOld) {
                            take = true;
                        } else if (spanNew == spanOld && va[ia].value <= vb[ib].value && bestA > bestB) {
                            take = true;
                        }
                    }
                    if (take) {
                        bestErr = err;
                        bestA = va[ia].value;
                        bestB = vb[ib].value;
                    }
                }
            }
            table.row[v].option[k] = {static_cast<uint8_t>(bestErr), static_cast<uint8_t>(bestA),
                                      static_cast<uint8_t>(bestB)};
        }
    }
}

/// The seven best-match tables and the opaque alpha row.
struct BestMatchTables {
    BestMatchTable rgb55;
    BestMatchTable rgb45;
    BestMatchTable rgb44;
    BestMatchTable rgb34;
    BestMatchTable rgb35;
    BestMatchTable alphaTC1;
    BestMatchTable alphaTC2;
    BestMatchRow fullAlpha;

    /// @brief Generates every table from the representable values.
    BestMatchTables() {
        BuildTable(rgb55, ValueSet::Bits5, ValueSet::Bits5, true, false);
        BuildTable(rgb45, ValueSet::Bits4, ValueSet::Bits5, false, false);
        BuildTable(rgb44, ValueSet::Bits4, ValueSet::Bits4, true, false);
        BuildTable(rgb34, ValueSet::Bits3, ValueSet::Bits4, false, false);
        BuildTable(rgb35, ValueSet::Bits3, ValueSet::Bits5, false, false);
        BuildTable(alphaTC1, ValueSet::AlphaTC1A, ValueSet::AlphaTC1B, true, true);
        BuildTable(alphaTC2, ValueSet::AlphaTC2A, ValueSet::AlphaTC2B, false, false);
        for (int k = 0; k < 8; ++k) fullAlpha.option[k] = {0, 255, 255};
    }
};

/// @brief The tables, built once; thread-safe initialisation of a function-local static.
const BestMatchTables& Tables() {
    static const BestMatchTables tables;
    return tables;
}

/// @brief Picks the option over four channel rows and writes the pair; returns the modulation value.
int SelectBest(const BestMatchRow* const rows[4], int punchThrough, int firstCall, uint32_t* packedA,
               uint32_t* packedB) {
    uint8_t colourA[4];
    uint8_t colourB[4];
    int e[8];
    for (int k = 0; k < 8; ++k) {
        e[k] = 0;
        for (int ch = 0; ch < 4; ++ch) e[k] += rows[ch]->option[k].error;
    }
    int best = e[0];
    int choice = 0;
    if (e[4] <= best) {
        best = e[4];
        choice = 4;
    }
    if (punchThrough) {
        if (e[2] < best) {
            best = e[2];
            choice = 2;
        }
    } else if (e[1] < best || e[3] < best) {
        if (e[1] < e[3]) {
            choice = 1;
        } else if (e[1] > e[3]) {
            choice = 3;
        } else {
            int s1 = 0;
            int s3 = 0;
            for (int ch = 0; ch < 4; ++ch) {
                const int d1 = rows[ch]->option[1].b - rows[ch]->option[1].a;
                const int d3 = rows[ch]->option[3].b - rows[ch]->option[3].a;
                s1 += d1 * d1;
                s3 += d3 * d3;
            }
            choice = (s1 < s3) ? 1 : 3;
        }
    }
    int readOption = choice;
    if (!firstCall && choice >= 1 && choice <= 3) readOption = choice + 4;
    for (int ch = 0; ch < 4; ++ch) {
        colourA[ch] = rows[ch]->option[readOption].a;
        colourB[ch] = rows[ch]->option[readOption].b;
    }
    *packedA = LoadRGBA8(colourA);
    *packedB = LoadRGBA8(colourB);
    switch (choice) {
    case 0:
        return 0;
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 3;
    }
}

} // namespace

/// @brief Sums the four channel rows' errors per option, picks the modulation weight and writes
/// the pair of that option; returns the modulation value (0 A, 1 and 2 the blends, 3 B).
int SelectBestGivenTables(const uint8_t* const* rows, int punchThrough, int firstCall, uint32_t* colourA,
                          uint32_t* colourB) {
    const BestMatchRow* r[4];
    for (int ch = 0; ch < 4; ++ch) r[ch] = reinterpret_cast<const BestMatchRow*>(rows[ch]);
    return SelectBest(r, punchThrough, firstCall, colourA, colourB);
}

/// @brief Looks up the best representable pair for a block of one RGBA8 colour, choosing the
/// tables by its opacity and the format version.
void GetSingleColourBestMatchReps(uint32_t packed, int punchThrough, int version2, int firstCall,
                                  uint32_t* colourA, uint32_t* colourB) {
    uint8_t colour[4];
    StoreRGBA8(colour, packed);
    const BestMatchTables& t = Tables();
    const BestMatchRow* rows[4];
    if (colour[3] >= 248) {
        rows[0] = &t.rgb55.row[colour[0]];
        rows[1] = &t.rgb55.row[colour[1]];
        rows[2] = &t.rgb45.row[colour[2]];
        rows[3] = &t.fullAlpha;
        SelectBest(rows, punchThrough, firstCall, colourA, colourB);
    } else {
        rows[0] = &t.rgb44.row[colour[0]];
        rows[1] = &t.rgb44.row[colour[1]];
        rows[2] = &t.rgb34.row[colour[2]];
        rows[3] = version2 ? &t.alphaTC2.row[colour[3]] : &t.alphaTC1.row[colour[3]];
        SelectBest(rows, punchThrough, firstCall, colourA, colourB);
        if (!version2 && PackedA(*colourB) == 255) {
            rows[0] = &t.rgb45.row[colour[0]];
            rows[1] = &t.rgb45.row[colour[1]];
            rows[2] = &t.rgb35.row[colour[2]];
            rows[3] = &t.alphaTC1.row[colour[3]];
            SelectBest(rows, punchThrough, firstCall, colourA, colourB);
            *colourB |= 0xFF000000u;
        }
    }
}

/// @brief Row v of best-match table t (0 RGB_5_5, 1 RGB_4_5, 2 RGB_4_4, 3 RGB_3_4, 4 RGB_3_5,
/// 5 Alpha_TC1_3_3, 6 Alpha_TC2_3_3, 7 the opaque alpha row): 8 options of error, A, B; null for
/// an unknown table or value.
const uint8_t* GetBestMatchTableRow(int table, int value) {
    if (value < 0 || value > 255) return nullptr;
    const BestMatchTables& t = Tables();
    const BestMatchRow* row = nullptr;
    switch (table) {
    case 0: row = &t.rgb55.row[value]; break;
    case 1: row = &t.rgb45.row[value]; break;
    case 2: row = &t.rgb44.row[value]; break;
    case 3: row = &t.rgb34.row[value]; break;
    case 4: row = &t.rgb35.row[value]; break;
    case 5: row = &t.alphaTC1.row[value]; break;
    case 6: row = &t.alphaTC2.row[value]; break;
    case 7: row = &t.fullAlpha; break;
    default: return nullptr;
    }
    return reinterpret_cast<const uint8_t*>(row);
}
