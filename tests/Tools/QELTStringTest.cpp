/*
 * Pins down a byte string that stores its length and keeps a terminator, together with its
 * formatting and path helpers. Capacity counts the terminator, so an exactly sized string of n
 * bytes has capacity n + 1. Length and content are checked apart because a string may hold NUL
 * bytes, at which c_str() comparisons stop. The searches differ in how they count their start and
 * in what they return for a miss, and the tables record those differences. The tests share no
 * state; within one test, later capacity checks depend on the calls before them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Tools/QELTString.h"

using qeltexture::CQELTString;

namespace {

TEST(QELTString, ConstructionGivesExactCapacities)
{
    const CQELTString empty;
    EXPECT_EQ(0u, empty.length());
    EXPECT_EQ(1u, empty.capacity());
    EXPECT_EQ(0, empty.c_str()[0]);

    // A null pointer gives an empty string whatever the count, so npos never leads to a read. The
    // one byte of capacity is the terminator.
    const CQELTString fromNull(static_cast<const char*>(nullptr), CQELTString::npos);
    EXPECT_EQ(0u, fromNull.length());
    EXPECT_EQ(1u, fromNull.capacity());
    EXPECT_EQ(0, fromNull.c_str()[0]);

    const CQELTString counted("abc", 2);
    EXPECT_STREQ("ab", counted.c_str());
    EXPECT_EQ(3u, counted.capacity());

    // The length keeps all 3 bytes, but equality stops at the first NUL, so this string equals "a"
    // although their lengths differ.
    const CQELTString withNul("a\0b", 3);
    EXPECT_EQ(3u, withNul.length());
    EXPECT_TRUE(withNul == "a");
    EXPECT_TRUE(withNul == CQELTString("a"));

    const CQELTString repeated(3, 'z');
    EXPECT_STREQ("zzz", repeated.c_str());
    EXPECT_EQ(4u, repeated.capacity());
    const CQELTString one('q');
    EXPECT_STREQ("q", one.c_str());
    EXPECT_EQ(2u, one.capacity());

    // Offset 2 and count 3 take bytes 2 to 4, "cde", and the capacity is again exact: 3 + 1.
    const CQELTString part(CQELTString("abcdef"), 2, 3);
    EXPECT_STREQ("cde", part.c_str());
    EXPECT_EQ(4u, part.capacity());
    EXPECT_EQ(0x7FFFFFFFu, empty.max_size());
}

TEST(QELTString, GrowthIsExactAndBufferNeverShrinksButInClear)
{
    CQELTString s("ab");
    ASSERT_EQ(3u, s.capacity());
    s.append("cd");
    EXPECT_STREQ("abcd", s.c_str());
    EXPECT_EQ(5u, s.capacity());
    // A shorter value reuses the buffer, so the capacity stays at the 5 reached by "abcd".
    s = "x";
    EXPECT_STREQ("x", s.c_str());
    EXPECT_EQ(5u, s.capacity());
    // The argument of reserve counts characters without the terminator: 5 gives capacity 6. The
    // smaller request that follows changes nothing.
    s.reserve(5);
    EXPECT_EQ(6u, s.capacity());
    s.reserve(2);
    EXPECT_EQ(6u, s.capacity());
    s.push_back('y');
    EXPECT_STREQ("xy", s.c_str());
    s.resize(1);
    EXPECT_STREQ("x", s.c_str());
    EXPECT_EQ(6u, s.capacity());
    // From length 1 to 8 adds seven fill characters, and 8 + 1 no longer fits in 6, so the buffer
    // grows to exactly 9.
    s.resize(8, '-');
    EXPECT_STREQ("x-------", s.c_str());
    EXPECT_EQ(9u, s.capacity());
    // Unlike assignment or resize, clear gives the space up and goes back to the capacity of an
    // empty string.
    s.clear();
    EXPECT_EQ(0u, s.length());
    EXPECT_EQ(1u, s.capacity());

    CQELTString t("abc");
    // The count is cut to what the source has after the offset: from 1, "wxyz" gives only "xyz".
    // An offset past the end, as in the next append, adds nothing.
    t.append(CQELTString("wxyz"), 1, 100);
    EXPECT_STREQ("abcxyz", t.c_str());
    t.append(CQELTString("q"), 5, 1);
    EXPECT_STREQ("abcxyz", t.c_str());
    t.append(static_cast<const char*>(nullptr));
    t.append(2, '!');
    EXPECT_STREQ("abcxyz!!", t.c_str());
    // Appending bytes of the string itself reads it before the buffer moves.
    CQELTString self("abc");
    self.append(self.c_str(), 3);
    EXPECT_STREQ("abcabc", self.c_str());
}

TEST(QELTString, EraseCopyAndSwap)
{
    struct Case {
        const char* text;
        size_t pos, n;
        size_t length;
        const char* expected;
    };
    // Counts that run past the end are clipped: erasing 10 from position 2 leaves "ab". A position
    // past the end lengthens the string instead: erasing at 8 makes the 6-byte text 8 long.
    const Case cases[] = {
        {"abcdef", 1, 2, 4, "adef"},
        {"abcdef", 4, CQELTString::npos, 4, "abcd"},
        {"abcdef", 2, 10, 2, "ab"},
        {"abcdef", 8, CQELTString::npos, 8, "abcdef"},
    };
    for (const Case& c : cases) {
        CQELTString s(c.text);
        s.erase(c.pos, c.n);
        EXPECT_EQ(c.length, s.length()) << c.text << " " << c.pos;
        // Only the expected text is compared, since the last case is longer than its text; the
        // bytes that fill the gap are checked below.
        EXPECT_EQ(0, memcmp(c.expected, s.c_str(), strlen(c.expected)));
    }
    CQELTString padded("abcdef");
    // Bytes 6 and 7 are the zeros that fill the gap up to position 8, and byte 8 is the
    // terminator.
    padded.erase(8, CQELTString::npos);
    EXPECT_EQ(0, padded[6]);
    EXPECT_EQ(0, padded[7]);
    EXPECT_EQ(0, padded[8]);

    char dst[8] = {'.', '.', '.', '.', '.', '.', '.', '.'};
    // The return value is the requested count, 10, not the 2 bytes copied. Callers can't use it as
    // the number of bytes written; dst has room for 8 and its byte 2 stays untouched. No
    // terminator is added.
    EXPECT_EQ(10u, CQELTString("abcd").copy(dst, 10, 2));
    EXPECT_EQ('c', dst[0]);
    EXPECT_EQ('d', dst[1]);
    EXPECT_EQ('.', dst[2]);
    EXPECT_EQ(0u, CQELTString("abcd").copy(nullptr, 10, 2));

    CQELTString a("one"), b("three");
    a.swap(b);
    EXPECT_STREQ("three", a.c_str());
    EXPECT_STREQ("one", b.c_str());
    // The capacity travels with the content: "one" arrives with its own 3 + 1.
    EXPECT_EQ(4u, b.capacity());
}

TEST(QELTString, ComparisonsFollowTheirByteOrder)
{
    const CQELTString abc("abc");
    // With a count of 2 only "ab" is compared on both sides, so the differing third byte doesn't
    // matter. A count of 3 reaches 'c' against 'd' and gives a negative result.
    EXPECT_EQ(0, abc.compare(0, 2, CQELTString("abd")));
    EXPECT_GT(0, abc.compare(0, 3, CQELTString("abd")));
    EXPECT_LT(0, abc.compare(0, 3, CQELTString("ab")));
    // The count of 5 is clipped to the "bc" that is left, which sorts before the longer "bcd".
    EXPECT_GT(0, abc.compare(1, 5, "bcd"));
    EXPECT_EQ(0, abc.compare(1, 2, "bcx", 2));

    // 0xE9 is below 'a' as a signed byte in the substring compares, above it for strcmp.
    const CQELTString high("\xE9");
    EXPECT_EQ(-1, high.compare(0, 1, CQELTString("a")));
    EXPECT_GT(high.compare(CQELTString("a")), 0);
    EXPECT_FALSE(high < CQELTString("a"));

    EXPECT_TRUE(abc == "abc");
    // A null pointer compares as unequal rather than being read, and != agrees with that.
    EXPECT_FALSE(abc == static_cast<const char*>(nullptr));
    EXPECT_TRUE(abc != static_cast<const char*>(nullptr));
    EXPECT_TRUE(abc != CQELTString("ABC"));
    EXPECT_TRUE(CQELTString("abb") < abc);
    // The offset of the five-argument form selects the compared part of s.
    EXPECT_EQ(0, abc.compare(1, 2, CQELTString("xxbc"), 2, 2));
}

TEST(QELTString, ForwardSearches)
{
    const size_t npos = CQELTString::npos;
    // The third argument is the number of needle bytes used, so only "ab" is looked for.
    EXPECT_EQ(2u, CQELTString("xxab").find("abc", 0, 2));
    // Counting 3 bytes of "ab" includes its terminator, so the match must lie at the very end of
    // the text. It fails before the 'z' here and succeeds at 3 in "xxxab", where the string's own
    // terminator is matched.
    EXPECT_EQ(npos, CQELTString("xxabz").find("ab", 0, 3));
    EXPECT_EQ(3u, CQELTString("xxxab").find("ab", 0, 3));
    EXPECT_EQ(npos, CQELTString("ab").find("abc", 0, 3));
    EXPECT_EQ(npos, CQELTString("abc").find(static_cast<const char*>(nullptr), 0, 1));
    EXPECT_EQ(3u, CQELTString("abcabc").find(CQELTString("abc"), 1));
    // An empty needle is never found by find, whereas find_next_occurance_of below accepts it at
    // the start position.
    EXPECT_EQ(npos, CQELTString("abc").find(CQELTString(""), 0));
    EXPECT_EQ(npos, CQELTString("abc").find(CQELTString("abcd"), 0));

    EXPECT_EQ(2u, CQELTString("xyab").find_first_ofn("ab", 0, 2));
    // A count of 0 is not an empty set here: the answer is 1, the first 'a'. For find_first_of, a
    // count of 0 finds nothing.
    EXPECT_EQ(1u, CQELTString("xaxa").find_first_ofn("ab", 0, 0));
    // The text is shorter than the count of 2, so nothing is found even though 'a' is in the
    // needle.
    EXPECT_EQ(npos, CQELTString("a").find_first_ofn("ab", 0, 2));

    EXPECT_EQ(1u, CQELTString("banana").find_first_of('a', 0));
    EXPECT_EQ(2u, CQELTString("banana").find_first_of("nx", 0));
    EXPECT_EQ(npos, CQELTString("banana").find_first_of("", 0));
    EXPECT_EQ(npos, CQELTString("banana").find_first_of('a', 6));
    EXPECT_EQ(1u, CQELTString("banana").find_first_not_of('b', 0));
    // An empty set excludes no byte, so the start position itself is the answer.
    EXPECT_EQ(3u, CQELTString("banana").find_first_not_of("", 3));
    EXPECT_EQ(npos, CQELTString("aaa").find_first_not_of(CQELTString("a"), 0));

    // This family reports a miss as the length of the string, not npos; a start past the end gives
    // the length too.
    EXPECT_EQ(3u, CQELTString("abc").find_next_occurance_of('z', 0));
    EXPECT_EQ(1u, CQELTString("abcbc").find_next_occurance_of("bc", 0));
    EXPECT_EQ(3u, CQELTString("abcbc").find_next_occurance_of(CQELTString("bc"), 2));
    EXPECT_EQ(2u, CQELTString("abc").find_next_occurance_of("", 2));
    EXPECT_EQ(3u, CQELTString("abc").find_next_occurance_of('a', 7));
    EXPECT_EQ(5u, CQELTString("abcab").find_next_occurance_of("abc", 1));

    // Overlapping matches count: "aa" starts at 0, 1 and 2 in "aaaa". An empty needle counts once
    // for each position from the start on, so from 2 in "banana" it gives 4.
    EXPECT_EQ(3u, CQELTString("aaaa").find_number_of("aa", 0));
    EXPECT_EQ(3u, CQELTString("banana").find_number_of('a', 0));
    EXPECT_EQ(4u, CQELTString("banana").find_number_of("", 2));
    EXPECT_EQ(0u, CQELTString("banana").find_number_of('a', 6));
}

TEST(QELTString, BackwardSearches)
{
    const size_t npos = CQELTString::npos;
    const CQELTString banana("banana");
    EXPECT_EQ(5u, banana.find_last_of('a', 0));
    // The second argument is how many bytes to skip at the end, not an index. Skipping 1 starts at
    // index 4, so the 'a' at 5 is passed over and the one at 3 is found. Skipping all 6 leaves
    // nothing to search.
    EXPECT_EQ(3u, banana.find_last_of('a', 1));
    EXPECT_EQ(5u, banana.find_last_of("xa", 0));
    EXPECT_EQ(npos, banana.find_last_of("", 0));
    EXPECT_EQ(npos, banana.find_last_of('a', 6));
    EXPECT_EQ(0u, banana.find_last_of(CQELTString("b"), 0));
    EXPECT_EQ(4u, banana.find_last_not_of('a', 0));
    EXPECT_EQ(3u, banana.find_last_not_of("", 2));
    EXPECT_EQ(npos, CQELTString("aaa").find_last_not_of("a", 0));

    // Here the start is an index from the front and the result is signed, with -1 for a miss. A
    // start past the end, like the 9 below, still finds the last match.
    EXPECT_EQ(-1, CQELTString("abc").find_previous_occurance_of('a', 2));
    EXPECT_EQ(1, CQELTString("abc").find_previous_occurance_of('b', 2));
    EXPECT_EQ(-1, CQELTString("abc").find_previous_occurance_of('b', 0));
    EXPECT_EQ(2, CQELTString("abab").find_previous_occurance_of("ab", 3));
    EXPECT_EQ(2, CQELTString("abcd").find_previous_occurance_of("", 2));
    EXPECT_EQ(2, CQELTString("abab").find_previous_occurance_of(CQELTString("ab"), 9));
}

// The four set families with counted needles (NUL bytes inside count as set bytes), null
// needles (an empty set) and starts at or past the end.
TEST(QELTString, SetSearchesWithCountedAndNullNeedles)
{
    const size_t npos = CQELTString::npos;
    const char* none = nullptr;
    const CQELTString withNul("ba\0na", 5);
    struct Case {
        const char* what;
        size_t got;
        size_t expected;
    };
    // In the counted cases the 'n' or 'b' stands behind a NUL, so it is found only if the count,
    // not the terminator, bounds the set. With an empty set the last_not_of answers show the skip:
    // 5 - 1 = 4, and a skip of 5 leaves index 0.
    const Case cases[] = {
        {"first_of counted, NUL inside", CQELTString("banana").find_first_of("x\0n", 0, 3), 2},
        {"first_of finds a NUL byte", withNul.find_first_of("\0", 0, 1), 2},
        {"first_of null", CQELTString("banana").find_first_of(none, 0, 3), npos},
        {"first_of count 0", CQELTString("banana").find_first_of("a", 0, 0), npos},
        {"first_not_of null", CQELTString("banana").find_first_not_of(none, 1, 3), 1},
        {"first_not_of counted", CQELTString("banana").find_first_not_of("ab", 0, 2), 2},
        {"first_not_of at the end", CQELTString("banana").find_first_not_of("", 6), npos},
        {"last_of counted, NUL inside", CQELTString("banana").find_last_of("x\0b", 0, 3), 0},
        {"last_of finds a NUL byte", withNul.find_last_of("\0", 1, 1), 2},
        {"last_of null", CQELTString("banana").find_last_of(none, 0, 3), npos},
        {"last_of count 0", CQELTString("banana").find_last_of("a", 0, 0), npos},
        {"last_not_of null", CQELTString("banana").find_last_not_of(none, 1, 3), 4},
        {"last_not_of counted", CQELTString("banana").find_last_not_of("an", 0, 2), 0},
        {"last_not_of at the end", CQELTString("banana").find_last_not_of("", 6), npos},
        {"last_not_of from the last index", CQELTString("banana").find_last_not_of("", 5), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.got) << c.what;
}

TEST(QELTString, SubstringsCaseAndSubstitution)
{
    const CQELTString text("Hello");
    EXPECT_STREQ("He", text.left(2).c_str());
    // A length beyond the string is cut to the whole of it.
    EXPECT_STREQ("Hello", text.left(9).c_str());
    EXPECT_STREQ("lo", text.right(2).c_str());
    EXPECT_STREQ("Hello", text.right(5).c_str());
    EXPECT_STREQ("ell", text.substr(1, 3).c_str());
    EXPECT_STREQ("llo", text.substr(2).c_str());

    // Only ASCII letters change case; the byte 0xC9 passes through both calls unchanged.
    CQELTString mixed("aB-\xC9z");
    mixed.toLower();
    EXPECT_STREQ("ab-\xC9z", mixed.c_str());
    mixed.toUpper();
    EXPECT_STREQ("AB-\xC9Z", mixed.c_str());

    struct Case {
        const char* text;
        const char* from;
        const char* to;
        bool all;
        const char* expected;
    };
    // Replaced text is not searched again, or "a" to "aa" would never end. An empty needle inserts
    // once at the front when a single replacement is asked for, and does nothing when all are.
    const Case cases[] = {
        {"abab", "ab", "xab", true, "xabxab"},
        {"banana", "a", "", true, "bnn"},
        {"banana", "a", "o", false, "bonana"},
        {"banana", "", "x", false, "xbanana"},
        {"banana", "", "x", true, "banana"},
        {"ab", "abc", "z", true, "ab"},
        {"", "a", "b", true, ""},
        {"aaa", "a", "aa", true, "aaaaaa"},
    };
    for (const Case& c : cases) {
        CQELTString s(c.text);
        s.substitute(c.from, c.to, c.all);
        EXPECT_STREQ(c.expected, s.c_str()) << c.text << " " << c.from << " " << c.to;
    }
    CQELTString chars("banana");
    chars.substitute('a', 'o', false);
    EXPECT_STREQ("bonana", chars.c_str());
    chars.substitute('a', 'u', true);
    EXPECT_STREQ("bonunu", chars.c_str());
    // The replacement may point into the string itself.
    CQELTString self("xy");
    // The 'x' becomes the old content "xy", followed by the remaining 'y'.
    self.substitute("x", self.c_str(), true);
    EXPECT_STREQ("xyy", self.c_str());
}

TEST(QELTString, FormattingAndConcatenation)
{
    CQELTString s;
    // The formatted text replaces the content of s and is also returned, so both are checked.
    const CQELTString result = s.format("%d-%s", 7, "a");
    EXPECT_STREQ("7-a", s.c_str());
    EXPECT_STREQ("7-a", result.c_str());
    EXPECT_STREQ("b a", s.formatPositional("%2$s %1$s", "a", "b").c_str());
    EXPECT_STREQ("b a", s.c_str());
    EXPECT_STREQ("x=42", qeltexture::QELTStringFromFormattedStr("x=%u", 42u).c_str());
    EXPECT_STREQ("2 1", qeltexture::QELTStringFromFormattedStrPositional("%2$d %1$d", 1, 2).c_str());
    // Zero padding to 500 digits shows that long output isn't cut to a short fixed buffer.
    const CQELTString longText = qeltexture::QELTStringFromFormattedStr("%0500d", 1);
    EXPECT_EQ(500u, longText.length());

    const CQELTString ab = CQELTString("a") + CQELTString("b");
    EXPECT_STREQ("ab", ab.c_str());
    // The sum is sized for both parts at once: 1 + 1 and the terminator.
    EXPECT_EQ(3u, ab.capacity());
    EXPECT_STREQ("ab", (CQELTString("a") + "b").c_str());
    EXPECT_STREQ("a", (CQELTString("a") + static_cast<const char*>(nullptr)).c_str());
    EXPECT_STREQ("ab", (CQELTString("a") + 'b').c_str());
    EXPECT_STREQ("ab", ("a" + CQELTString("b")).c_str());
    EXPECT_STREQ("b", (static_cast<const char*>(nullptr) + CQELTString("b")).c_str());
    EXPECT_STREQ("ab", ('a' + CQELTString("b")).c_str());
    EXPECT_EQ(5u, ("ab" + CQELTString("cd")).capacity());
}

TEST(QELTString, PathHelpers)
{
    using namespace qeltexture;
    struct Case {
        const char* path;
        const char* extension;
        const char* directory;
        const char* fileName;
    };
    // A forward slash takes precedence as separator: "dir/sub\name.ext" splits after "dir", and a
    // backslash counts only when there is no slash. The extension runs from the last dot of the
    // whole path to its end, dot included, so "dir.old/file" gives ".old/file".
    const Case cases[] = {
        {"dir/sub\\name.ext", ".ext", "dir", "sub\\name.ext"},
        {"c:\\t\\a.png", ".png", "c:\\t", "a.png"},
        {"plain", "", "", "plain"},
        {"/file", "", "", "file"},
        {"dir.old/file", ".old/file", "dir.old", "file"},
        {"a/b/c.tar.gz", ".gz", "a/b", "c.tar.gz"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.extension, QELTStringGetFileExtension(c.path).c_str()) << c.path;
        EXPECT_STREQ(c.directory, QELTStringGetContainingDirectoryPath(c.path).c_str()) << c.path;
        EXPECT_STREQ(c.fileName, QELTStringGetFileName(c.path).c_str()) << c.path;
    }
    // A string of nothing but white space comes back unchanged, from this helper and from the one
    // that strips the end.
    EXPECT_STREQ(" \t", QELTStringStripWhiteSpaceFromStartOf(" \t").c_str());
    EXPECT_STREQ("x ", QELTStringStripWhiteSpaceFromStartOf("\r\n x ").c_str());
    EXPECT_STREQ("", QELTStringStripWhiteSpaceFromStartOf("").c_str());
    EXPECT_STREQ("\r\n x", QELTStringStripWhiteSpaceFromEndOf("\r\n x \t\n").c_str());
    EXPECT_STREQ("\n\n", QELTStringStripWhiteSpaceFromEndOf("\n\n").c_str());
}

} // namespace
