// Constant tables of the ETC codecs: ETC1 modifier rows, index order, clamp and square tables.
// Every table is generated at compile time from its rule (constant initialisation, no start-up
// code).
#include "Library/Source/Codecs/ETC/ETCInternal.h"

namespace qeltexture {

namespace {

// The (a, b) modifier pair of each ETC1 table codeword.
constexpr int kModifierPairs[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                      {18, 60}, {24, 80}, {33, 106}, {47, 183}};

/// @brief The modifier in column c (0..3) of the ascending row {-b, -a, a, b} of codeword t.
constexpr int modifier(int t, int c)
{
    return c == 0 ? -kModifierPairs[t][1]
                  : c == 1 ? -kModifierPairs[t][0] : c == 2 ? kModifierPairs[t][0]
                                                            : kModifierPairs[t][1];
}

/// @brief A plain table of N ints, filled at compile time.
template <int N>
struct Table {
    int v[N];
};

/// @brief Clamp table entry i: i - 255 clamped to 0..255, plus an offset.
constexpr int clampEntry(int i, int offset)
{
    return (i < 255 ? 0 : (i > 510 ? 255 : i - 255)) + offset;
}

/// @brief Squared-difference entry i: (i - 255)^2 times a weight for i <= 510, 0 for 511.
constexpr int squareEntry(int i, int weight)
{
    return i == 511 ? 0 : (i - 255) * (i - 255) * weight;
}

/// @brief The 768-entry clamp table with an offset added to every entry.
constexpr Table<768> makeClampTable(int offset)
{
    Table<768> t{};
    for (int i = 0; i < 768; ++i) t.v[i] = clampEntry(i, offset);
    return t;
}

/// @brief The 512-entry squared-difference table with a channel weight.
constexpr Table<512> makeSquareTable(int weight)
{
    Table<512> t{};
    for (int i = 0; i < 512; ++i) t.v[i] = squareEntry(i, weight);
    return t;
}

constexpr Table<768> kClamp = makeClampTable(0);
constexpr Table<768> kClampPlus255 = makeClampTable(255);
constexpr Table<512> kSquare = makeSquareTable(1);
constexpr Table<512> kSquareRed = makeSquareTable(299);
constexpr Table<512> kSquareGreen = makeSquareTable(587);
constexpr Table<512> kSquareBlue = makeSquareTable(114);

} // namespace

#define ETC_ROW(t) {modifier(t, 0), modifier(t, 1), modifier(t, 2), modifier(t, 3)}

const int compressParams[16][4] = {ETC_ROW(0), ETC_ROW(0), ETC_ROW(1), ETC_ROW(1),
                                   ETC_ROW(2), ETC_ROW(2), ETC_ROW(3), ETC_ROW(3),
                                   ETC_ROW(4), ETC_ROW(4), ETC_ROW(5), ETC_ROW(5),
                                   ETC_ROW(6), ETC_ROW(6), ETC_ROW(7), ETC_ROW(7)};

const int compressParamsFast[8][4] = {ETC_ROW(0), ETC_ROW(1), ETC_ROW(2), ETC_ROW(3),
                                      ETC_ROW(4), ETC_ROW(5), ETC_ROW(6), ETC_ROW(7)};

#undef ETC_ROW

const int scramble[4] = {3, 2, 0, 1};
const int unscramble[4] = {2, 3, 1, 0};

const int (&clamp_table)[768] = kClamp.v;
const int (&clamp_table_plus_255)[768] = kClampPlus255.v;
const int (&square_table)[512] = kSquare.v;
const int (&square_table_percep_red)[512] = kSquareRed.v;
const int (&square_table_percep_green)[512] = kSquareGreen.v;
const int (&square_table_percep_blue)[512] = kSquareBlue.v;

} // namespace qeltexture
