#include "Image/QELBitmap.h"

#include "tests/Image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using qeltexture::CQELBitmap;
using namespace imagetest;

TEST(QELBitmap, DependencyStringsAreTheCodecsOwnTexts)
{
    EXPECT_STREQ(CQELBitmap::getDependencyString(CQELBitmap::eBMP),
                 "Quellar Bitmap Codec version 1.1.0");
    EXPECT_STREQ(CQELBitmap::getDependencyString(CQELBitmap::eJPEG), "JpegLib version 8`");
    EXPECT_STREQ(CQELBitmap::getDependencyString(CQELBitmap::ePNG), "LibPNG version 1.5.12");
    EXPECT_STREQ(CQELBitmap::getDependencyString(CQELBitmap::eTGA),
                 "Quellar Targa Codec version 1.0.0");
    EXPECT_STREQ(CQELBitmap::getDependencyString(static_cast<CQELBitmap::EQELImageTypes>(4)), "");
}

TEST(QELBitmap, BorrowedPixelsAreLeftAloneAndCopiedOnesAreIndependent)
{
    // A stack buffer: deleting it would be caught by the address sanitizer.
    unsigned char borrowed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        CQELBitmap bitmap(2, 1, borrowed, false);
        EXPECT_EQ(bitmap.getDataPtr(), borrowed);
        EXPECT_EQ(bitmap.getWidth(), 2u);
        EXPECT_EQ(bitmap.getHeight(), 1u);
    }
    EXPECT_EQ(Bytes(borrowed, borrowed + 8), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));

    unsigned char source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CQELBitmap copy(2, 1, source, true);
    ASSERT_NE(copy.getDataPtr(), nullptr);
    EXPECT_NE(copy.getDataPtr(), source);
    source[0] = 99;
    EXPECT_EQ(copy.getDataPtr()[0], 1);

    CQELBitmap blank(3, 2, nullptr, true);
    ASSERT_NE(blank.getDataPtr(), nullptr);
    EXPECT_EQ(Bytes(blank.getDataPtr(), blank.getDataPtr() + 24), Bytes(24, 0));
}

TEST(QELBitmap, OwnedPixelsCanBeHandedOverButBorrowedOnesCannot)
{
    unsigned char source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CQELBitmap owner(2, 1, source, true);
    unsigned char* taken = owner.releaseDataPtr();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(Bytes(taken, taken + 8), Bytes(source, source + 8));
    EXPECT_EQ(owner.getDataPtr(), nullptr); // the bitmap is empty and will not free them
    EXPECT_EQ(owner.getWidth(), 0u);
    EXPECT_EQ(owner.getHeight(), 0u);
    delete[] taken;

    CQELBitmap borrower(2, 1, source, false);
    EXPECT_EQ(borrower.releaseDataPtr(), nullptr); // not the bitmap's to give away
    EXPECT_EQ(borrower.getDataPtr(), source);
}

TEST(QELBitmap, LoadingTriesTheCodecsInOrderAndLeavesNothingOnFailure)
{
    TempDir dir;
    CQELBitmap missing(dir.file("missing.png").c_str());
    EXPECT_EQ(missing.getDataPtr(), nullptr);
    EXPECT_EQ(missing.getWidth(), 0u);
    EXPECT_EQ(missing.getHeight(), 0u);

    // A PNG whose name ends in upper-case TGA is read as a PNG.
    const Bytes picture = testPicture(3, 2, false);
    {
        CQELBitmap source(3, 2, const_cast<unsigned char*>(picture.data()), false);
        ASSERT_TRUE(source.saveFile(dir.file("image.TGA").c_str(), CQELBitmap::ePNG));
    }
    CQELBitmap png(dir.file("image.TGA").c_str());
    ASSERT_NE(png.getDataPtr(), nullptr);
    EXPECT_EQ(png.getWidth(), 3u);
    EXPECT_EQ(png.getHeight(), 2u);
    EXPECT_EQ(Bytes(png.getDataPtr(), png.getDataPtr() + picture.size()), picture);

    // A TGA file whose image ID length and colour map type spell "BM": the BMP codec fails on
    // it and the TGA codec, tried last, reads it.
    Bytes tga = {'B', 'M', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20};
    fill(tga, 'B', 0);
    tga.insert(tga.end(), {10, 20, 30});
    ASSERT_TRUE(writeFile(dir.file("bm.tga"), tga));
    CQELBitmap fallThrough(dir.file("bm.tga").c_str());
    ASSERT_NE(fallThrough.getDataPtr(), nullptr);
    EXPECT_EQ(Bytes(fallThrough.getDataPtr(), fallThrough.getDataPtr() + 4), Bytes({30, 20, 10, 255}));

    // A BMP whose header size is unknown reads as nothing.
    Bytes odd = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 200, 0, 0, 0};
    fill(odd, 250, 0);
    ASSERT_TRUE(writeFile(dir.file("odd.bmp"), odd));
    CQELBitmap unknown(dir.file("odd.bmp").c_str());
    EXPECT_EQ(unknown.getDataPtr(), nullptr);
    EXPECT_EQ(unknown.getWidth(), 0u);
}

TEST(QELBitmap, SavesWithEachCodecAndReadsTheFilesBack)
{
    TempDir dir;
    const Bytes picture = testPicture(5, 4, false);
    CQELBitmap bitmap(5, 4, const_cast<unsigned char*>(picture.data()), false);
    struct Case {
        CQELBitmap::EQELImageTypes type;
        const char* name;
        bool exact;
    } cases[] = {{CQELBitmap::eBMP, "out.bmp", true},
                 {CQELBitmap::eJPEG, "out.jpg", false},
                 {CQELBitmap::ePNG, "out.png", true},
                 {CQELBitmap::eTGA, "out.tga", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(bitmap.saveFile(dir.file(c.name).c_str(), c.type));
        CQELBitmap back(dir.file(c.name).c_str());
        ASSERT_NE(back.getDataPtr(), nullptr);
        EXPECT_EQ(back.getWidth(), 5u);
        EXPECT_EQ(back.getHeight(), 4u);
        if (c.exact) {
            EXPECT_EQ(Bytes(back.getDataPtr(), back.getDataPtr() + picture.size()), picture);
        }
    }
    // Type 3 writes a TGA file: its header says uncompressed true colour at 32 bits.
    const Bytes tga = readFile(dir.file("out.tga"));
    ASSERT_EQ(tga.size(), 18u + picture.size());
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[16], 32);

    EXPECT_FALSE(bitmap.saveFile(dir.file("out.seven").c_str(),
                                 static_cast<CQELBitmap::EQELImageTypes>(7)));
    EXPECT_FALSE(fileExists(dir.file("out.seven")));
    CQELBitmap empty(dir.file("missing.bmp").c_str());
    for (const Case& c : cases) EXPECT_FALSE(empty.saveFile(dir.file("empty").c_str(), c.type));
    EXPECT_FALSE(fileExists(dir.file("empty")));
}

TEST(QELBitmap, ASaveRefusedBeforeWritingLeavesAnExistingFileAlone)
{
    // TGA holds 16-bit dimensions and JPEG at most 65500: these saves are refused before the
    // file is opened, so what is already at the path must survive.
    TempDir dir;
    const Bytes wide(65536 * 4, 0x55);
    CQELBitmap bitmap(65536, 1, const_cast<unsigned char*>(wide.data()), false);
    const Bytes previous = {1, 2, 3};
    for (auto type : {CQELBitmap::eJPEG, CQELBitmap::eTGA}) {
        SCOPED_TRACE(type);
        const std::string path = dir.file("kept");
        ASSERT_TRUE(writeFile(path, previous));
        EXPECT_FALSE(bitmap.saveFile(path.c_str(), type));
        EXPECT_EQ(readFile(path), previous);
    }
}

TEST(QELBitmap, AWriteThatFailsPartWayLeavesNoFileBehind)
{
    // In a child process whose file size is limited to 1000 bytes every write past the limit
    // fails (EFBIG, the signal ignored): each codec must report the failure and remove the
    // half-written file. The child's exit status has one bit per codec that got this wrong.
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Bytes picture = testPicture(64, 64, false);
    const CQELBitmap::EQELImageTypes types[4] = {CQELBitmap::eBMP, CQELBitmap::eJPEG,
                                                 CQELBitmap::ePNG, CQELBitmap::eTGA};
    const int wrong = exitStatusWithFileSizeLimit(1000, [&] {
        CQELBitmap bitmap(64, 64, const_cast<unsigned char*>(picture.data()), false);
        int wrong = 0;
        for (int i = 0; i < 4; ++i) {
            const std::string path = dir.file("partial" + std::to_string(i));
            if (bitmap.saveFile(path.c_str(), types[i]) || fileExists(path)) wrong |= 1 << i;
        }
        return wrong;
    });
    EXPECT_EQ(wrong, 0) << "bit i set: codec i reported success or left its file";
}

TEST(QELBitmap, AFailedWriteIsReportedByEveryCodec)
{
    // Every write to /dev/full fails (the disk is full): no codec may report success, and the
    // JPEG and PNG libraries' errors come back to the caller instead of ending the process.
    if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const Bytes picture = testPicture(64, 64, false);
    CQELBitmap bitmap(64, 64, const_cast<unsigned char*>(picture.data()), false);
    for (auto type : {CQELBitmap::eBMP, CQELBitmap::eJPEG, CQELBitmap::ePNG, CQELBitmap::eTGA}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(bitmap.saveFile("/dev/full", type));
    }
    EXPECT_TRUE(fileExists("/dev/full")); // a failed write never removes what is not a file
}
