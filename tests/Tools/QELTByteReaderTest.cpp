/*
 * Checks a bounds-checked byte cursor over memory and over a stdio stream. A failure is sticky, so
 * a test that has provoked one goes on with a fresh reader.
 */
#include "Tools/QELTByteReader.h"

#include <gtest/gtest.h>

#include <cstdio>

using qeltexture::QELTByteReader;

TEST(QELTByteReader, ReadsLittleAndBigEndianAndStopsAtTheEnd)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    QELTByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.readU32(), 0x04030201u);
    EXPECT_EQ(r.readU16BE(), 0x0506u);
    EXPECT_EQ(r.remaining(), 1u);
    EXPECT_EQ(r.readU16(), 0u); // only one byte left: the read fails
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.readU8(), 0u); // and every later read fails too
    // One byte was never consumed, yet a failed reader reports nothing left, so loops on
    // remaining() end.
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(QELTByteReader, RefusesHugeSkipsAndSeeksWithoutWrapping)
{
    const uint8_t bytes[8] = {};
    QELTByteReader r(bytes, sizeof bytes);
    EXPECT_TRUE(r.skip(4));
    EXPECT_FALSE(r.skip(UINT64_MAX - 2)); // 4 + huge would wrap around
    EXPECT_FALSE(r.ok());
    QELTByteReader s(bytes, sizeof bytes);
    EXPECT_FALSE(s.seek(9));
    QELTByteReader t(bytes, sizeof bytes);
    EXPECT_TRUE(t.seek(8));
    EXPECT_EQ(t.remaining(), 0u);
}

TEST(QELTByteReader, ReadsFromAFileFromItsCurrentPosition)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    const uint8_t bytes[] = {0xAA, 0x10, 0x20, 0x30, 0x40};
    fwrite(bytes, 1, sizeof bytes, f);
    // Besides choosing the start, C requires a repositioning between writing to and reading from
    // the same stream. Byte 1 of 5 leaves a size of 4.
    fseek(f, 1, SEEK_SET);
    QELTByteReader r(f);
    EXPECT_EQ(r.size(), 4u);
    EXPECT_EQ(r.readU32(), 0x40302010u);
    EXPECT_FALSE(r.read(nullptr, 1));
    QELTByteReader again(f); // at the end now: nothing remains
    EXPECT_EQ(again.size(), 0u);
    fclose(f);
}
