// The discarding of a failed write that the image codecs and the texture's container writers
// share: a save that fails after opening its path removes a regular file standing there, one it
// made or one it found, and never a symbolic link (nor the link's target) or a device.
#include "Image/ImageFileSupport.h"

#include "Image/QELBitmap.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/Image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace qeltexture;
using namespace imagetest;

namespace {

/// @brief What stands at a path itself: 'f' a regular file, 'l' a symbolic link, '?' anything else,
/// '-' nothing.
char kindAt(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return '-';
    if (S_ISLNK(st.st_mode)) return 'l';
    return S_ISREG(st.st_mode) ? 'f' : '?';
}

/// @brief The target a symbolic link names ("" when the path is no link).
std::string linkTarget(const std::string& path)
{
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, size_t(n));
}

/// One writer: the name of the file it writes, and the save of a picture of 64 x 64 texels (every
/// file larger than 1000 bytes).
struct Writer {
    const char* file;
    std::function<bool(const std::string&)> save;
};

TEST(ImageFileSupport, AFailedWriteRemovesOnlyARegularFileAtThePath)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Bytes picture = testPicture(64, 64, false);
    CQELBitmap bitmap(64, 64, const_cast<unsigned char*>(picture.data()), false);
    const CQELTexture rgba(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 64, 64), picture.data());
    const CQELTexture astc(CQELTextureHeader(eQELTPF_ASTC_4x4, 64, 64));
    auto image = [&](CQELBitmap::EQELImageTypes type) {
        return [&bitmap, type](const std::string& path) { return bitmap.saveFile(path.c_str(), type); };
    };
    auto container = [&](const CQELTexture& texture) {
        return [&texture](const std::string& path) { return texture.saveFile(path.c_str()); };
    };
    const Writer writers[] = {
        {"out.qel", container(rgba)},
        {"out.ktx", container(rgba)},
        {"out.dds", container(rgba)},
        {"out.h", container(rgba)},
        {"legacy.qel", [&](const std::string& path) { return rgba.saveFileLegacyQEL(path.c_str(), eOGL); }},
        {"out.astc", [&](const std::string& path) { return astc.saveASTCFile(path.c_str()); }},
        {"out.bmp", image(CQELBitmap::eBMP)},
        {"out.jpg", image(CQELBitmap::eJPEG)},
        {"out.png", image(CQELBitmap::ePNG)},
        {"out.tga", image(CQELBitmap::eTGA)},
    };
    // How the path stands before the save, and what the failed save must leave there.
    enum Before { eLinkToFullDevice, eNothing, eRegularFile, eLinkToRegularFile };
    const struct {
        Before before;
        const char* name;
        char left;
    } cases[] = {
        {eLinkToFullDevice, "a link to /dev/full", 'l'},
        {eNothing, "nothing (the save makes the file)", '-'},
        {eRegularFile, "a regular file (the save truncates it)", '-'},
        {eLinkToRegularFile, "a link to a regular file", 'l'},
    };
    const std::string target = dir.file("target");
    for (const Writer& w : writers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.file) + " over " + c.name);
            const std::string path = dir.file(w.file);
            if (c.before == eLinkToFullDevice) {
                if (!fileExists("/dev/full")) continue;
                ASSERT_EQ(0, symlink("/dev/full", path.c_str()));
            } else if (c.before == eRegularFile) {
                ASSERT_TRUE(writeFile(path, {1, 2, 3}));
            } else if (c.before == eLinkToRegularFile) {
                ASSERT_TRUE(writeFile(target, {1, 2, 3}));
                ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
            }
            // Every write fails on the full device; a regular file fails part way in a child
            // process whose files may not grow past 1000 bytes.
            auto save = [&] { return w.save(path) ? 1 : 0; };
            const int status = c.before == eLinkToFullDevice ? save() : exitStatusWithFileSizeLimit(1000, save);
            EXPECT_EQ(0, status) << "1: the save reported success";
            EXPECT_EQ(c.left, kindAt(path));
            if (c.left == 'l') {
                EXPECT_EQ(c.before == eLinkToFullDevice ? "/dev/full" : target, linkTarget(path));
            }
            if (c.before == eLinkToRegularFile) {
                EXPECT_EQ('f', kindAt(target));
            }
            unlink(path.c_str());
            unlink(target.c_str());
        }
    }
}

} // namespace
