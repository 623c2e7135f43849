// Benchmark of the encoders: every encoder family at each of its qualities (ETC1, ETC2 RGB, RGBA
// and RGB A1, EAC R11/RG11, QELTC versions 1 and 2 at 2 and 4 bpp with the block compressors and
// every level of the optimising compressor, RGB9E5, RGBG/GRGB, YUV, 1 bpp, and ASTC through astcenc
// when it is installed) on crops of a photo-like image and on cut-outs with binary alpha, called
// from one thread. Each row prints the best time of the runs, megapixels per second, the PSNR of the
// decoded result against the source and a hash of the encoded bytes, so that runs before and
// after a change show speed and identical output side by side. Sizes are fixed per row (the slow
// searches get small images) so that the whole run takes a few minutes.
// Usage: encoders [filter]   (only rows whose name contains the filter). BENCH_RUNS sets the runs
// per row (default 1); BENCH_KERNEL_THREADS caps the optimising compressor's worker threads.
#include "Library/Source/Codecs/ASTC.h"
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/ETC/ETCCompress.h"
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_threads.h"
#include "Library/Source/Codecs/SmallCodecs.h"

#include "tests/TestSupport.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using brindletest::Bytes;
using brindletest::TestImage;

/// Encoder families.
enum class Kind { ETC, QELTC, Small, ASTC };

/// One benchmark row: an encoder, its quality, the image and its size.
struct Row {
    Kind kind;
    const char* encoder;
    uint32_t format;  ///< ETC and small codecs: pixel format id
    bool flag;        ///< ETC: signed EAC; QELTC: 2 bpp
    uint32_t version; ///< QELTC: 0 version 1, 1 version 2
    int quality;
    TestImage image;
    uint32_t width, height;
};

/// What one row measured.
struct Result {
    double seconds = 0.0;
    double psnr = 0.0;
    uint64_t hash = 0;
    bool ok = false;
};

/// @brief PSNR in dB of the decoded values against the source values (peak the largest value),
/// over every channel the row compares; infinity for identical data.
double psnr(const std::vector<double>& source, const std::vector<double>& decoded, double peak)
{
    return brindletest::psnrOfSquares(brindletest::sumOfSquares(source, decoded), double(source.size()), peak,
                                      INFINITY);
}

/// @brief The chosen channels of interleaved 8-bit pixels as doubles.
std::vector<double> channels8(const uint8_t* px, size_t pixels, int stride, int count)
{
    std::vector<double> v;
    v.reserve(pixels * count);
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < count; ++c) v.push_back(px[i * stride + c]);
    return v;
}

/// @brief 16-bit samples as doubles (unsigned, or signed moved up by 32768).
std::vector<double> samples16(const Bytes& bytes, bool isSigned)
{
    std::vector<double> v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) {
        uint16_t s = 0;
        std::memcpy(&s, &bytes[2 * i], 2);
        v[i] = isSigned ? double(int16_t(s)) + 32768.0 : double(s);
    }
    return v;
}

/// @brief The shortest time in seconds of runs calls.
template <typename F>
double bestOf(int runs, F&& f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = s < best ? s : best;
    }
    return best;
}

/// @brief Runs an ETC or EAC row.
Result runETC(const Row& r, const Bytes& rgba, int runs)
{
    Result res;
    const size_t pixels = size_t(r.width) * r.height;
    Bytes source;
    if (r.format == 6 || r.format == 22) {
        source = brindletest::dropAlpha(rgba);
    } else if (r.format == 25 || r.format == 26) {
        source = brindletest::eacSamples(rgba, r.format == 26, r.flag);
    } else {
        source = rgba;
    }
    Bytes out(qeltexture::ETCCompress(source.data(), nullptr, r.width, r.height, r.quality, r.format, r.flag));
    uint32_t written = 0;
    res.seconds = bestOf(runs, [&] {
        written = qeltexture::ETCCompress(source.data(), out.data(), r.width, r.height, r.quality, r.format, r.flag);
    });
    Bytes decoded(source.size());
    res.ok = !out.empty() && written == out.size() &&
             qeltexture::ETCDecompress(out.data(), out.size(), decoded.data(), r.width, r.height, r.format, r.flag) ==
                 decoded.size();
    res.hash = brindletest::fnv1a64(out);
    if (r.format == 25 || r.format == 26)
        res.psnr = psnr(samples16(source, r.flag), samples16(decoded, r.flag), 65535.0);
    else if (r.format == 24) {
        // Transparent texels keep no colour: the colour of the opaque texels, and every alpha.
        std::vector<double> src, dec;
        for (size_t i = 0; i < pixels; ++i)
            for (int c = source[4 * i + 3] >= 128 ? 0 : 3; c < 4; ++c) {
                src.push_back(source[4 * i + c]);
                dec.push_back(decoded[4 * i + c]);
            }
        res.psnr = psnr(src, dec, 255.0);
    } else {
        const int bpp = (r.format == 6 || r.format == 22) ? 3 : 4;
        res.psnr = psnr(channels8(source.data(), pixels, bpp, bpp), channels8(decoded.data(), pixels, bpp, bpp), 255.0);
    }
    return res;
}

/// @brief Runs a QELTC row.
Result runQELTC(const Row& r, const Bytes& rgba, int runs)
{
    Result res;
    const size_t pixels = size_t(r.width) * r.height;
    Bytes out(qeltexture::QELTCCompress(rgba.data(), nullptr, r.width, r.height, true, r.flag, r.version, r.quality));
    uint32_t written = 0;
    res.seconds = bestOf(runs, [&] {
        written = qeltexture::QELTCCompress(rgba.data(), out.data(), r.width, r.height, true, r.flag, r.version,
                                            r.quality);
    });
    Bytes decoded(rgba.size());
    res.ok = !out.empty() && written == out.size() &&
             qeltexture::QELTCDecompress(out.data(), decoded.data(), r.width, r.height, r.flag, r.version) ==
                 decoded.size();
    res.hash = brindletest::fnv1a64(out);
    res.psnr = psnr(channels8(rgba.data(), pixels, 4, 4), channels8(decoded.data(), pixels, 4, 4), 255.0);
    return res;
}

/// @brief Runs a row of the small codecs (RGB9E5 from the colours scaled to floats 0 to 10).
Result runSmall(const Row& r, const Bytes& rgba, int runs)
{
    Result res;
    const uint32_t w = r.width, h = r.height;
    const size_t pixels = size_t(w) * h;
    const auto format = static_cast<qeltexture::EQELTPixelFormat>(r.format);
    std::vector<float> rgb(pixels * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = rgba[4 * (i / 3) + i % 3] * (10.0f / 255.0f);
    const unsigned char* floats = reinterpret_cast<const unsigned char*>(rgb.data());
    const size_t outSize = format == qeltexture::eQELTPF_SharedExponentR9G9B9E5 ? pixels * 4
                           : format == qeltexture::eQELTPF_BW1bpp              ? size_t((w + 7) / 8) * h
                                                                               : pixels * 2;
    Bytes out(outSize);
    uint32_t written = 0;
    auto encode = [&] {
        switch (format) {
        case qeltexture::eQELTPF_SharedExponentR9G9B9E5:
            written = qeltexture::RGB9E5Compress(floats, out.data(), w, h);
            break;
        case qeltexture::eQELTPF_BW1bpp: written = qeltexture::OneBPPCompress(rgba.data(), out.data(), w, h); break;
        case qeltexture::eQELTPF_UYVY:
        case qeltexture::eQELTPF_YUY2:
            written = qeltexture::YUVCompress(rgba.data(), out.data(), w, h, format);
            break;
        default: written = qeltexture::RGBGCompress(rgba.data(), out.data(), w, h, format); break;
        }
    };
    res.seconds = bestOf(runs, encode);
    res.hash = brindletest::fnv1a64(out);
    std::vector<double> src, dec;
    uint32_t decodedBytes = 0;
    if (format == qeltexture::eQELTPF_SharedExponentR9G9B9E5) {
        std::vector<float> back(pixels * 3);
        decodedBytes = qeltexture::RGB9E5Decompress(out.data(), reinterpret_cast<unsigned char*>(back.data()), w, h);
        res.ok = decodedBytes == back.size() * 4;
        src.assign(rgb.begin(), rgb.end());
        dec.assign(back.begin(), back.end());
    } else {
        Bytes back(rgba.size());
        if (format == qeltexture::eQELTPF_BW1bpp)
            decodedBytes = qeltexture::OneBPPDecompress(out.data(), back.data(), w, h);
        else if (format == qeltexture::eQELTPF_UYVY || format == qeltexture::eQELTPF_YUY2)
            decodedBytes = qeltexture::YUVDecompress(out.data(), back.data(), w, h, format);
        else
            decodedBytes = qeltexture::RGBGDecompress(out.data(), back.data(), w, h, format);
        res.ok = decodedBytes == back.size();
        src = channels8(rgba.data(), pixels, 4, 3);
        dec = channels8(back.data(), pixels, 4, 3);
    }
    res.ok = res.ok && written == out.size();
    res.psnr = psnr(src, dec, format == qeltexture::eQELTPF_SharedExponentR9G9B9E5 ? 10.0 : 255.0);
    return res;
}

/// @brief Runs an ASTC 4x4 row through astcenc.
Result runASTC(const Row& r, const Bytes& rgba, int runs)
{
    Result res;
    const size_t pixels = size_t(r.width) * r.height;
    Bytes out(size_t((r.width + 3) / 4) * ((r.height + 3) / 4) * 16);
    uint32_t written = 0;
    res.seconds = bestOf(runs, [&] {
        written = qeltexture::ASTCCompress(rgba.data(), out.data(), r.width, r.height, 1, 4, 4, 1, r.quality);
    });
    Bytes decoded(rgba.size());
    res.ok = written == out.size() &&
             qeltexture::ASTCDecompress(out.data(), decoded.data(), r.width, r.height, 1,
                                        qeltexture::eQELTPF_ASTC_4x4) == decoded.size();
    res.hash = brindletest::fnv1a64(out);
    res.psnr = psnr(channels8(rgba.data(), pixels, 4, 4), channels8(decoded.data(), pixels, 4, 4), 255.0);
    return res;
}

/// Side of the photo-like image that every row's image is cut from.
constexpr uint32_t kPhotoSide = 2048;

/// @brief The row's image: the centre width x height crop of one large photo-like image, so that
/// small and large rows see detail of the same scale; the cut-out keeps the crop inside an
/// ellipse over 80% of it (alpha 255) and puts a noisy background of alpha 0 around it.
Bytes cropImage(TestImage image, uint32_t width, uint32_t height)
{
    static const Bytes photo = brindletest::makeTestImageRGBA(TestImage::Photo, kPhotoSide, kPhotoSide);
    Bytes px(size_t(width) * height * 4);
    const uint32_t x0 = (kPhotoSide - width) / 2, y0 = (kPhotoSide - height) / 2;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&px[size_t(y) * width * 4], &photo[((size_t(y0) + y) * kPhotoSide + x0) * 4], size_t(width) * 4);
    if (image == TestImage::Cutout) {
        const Bytes mask = brindletest::makeTestImageRGBA(TestImage::Cutout, width, height);
        for (size_t i = 0; i < px.size(); i += 4)
            if (mask[i + 3] == 0) std::memcpy(&px[i], &mask[i], 4);
    }
    return px;
}

/// @brief Appends a row for the photo-like image and one for the cut-out.
void both(std::vector<Row>& rows, Row r)
{
    r.image = TestImage::Photo;
    rows.push_back(r);
    r.image = TestImage::Cutout;
    rows.push_back(r);
}

/// @brief Every row of the benchmark.
std::vector<Row> allRows(bool withAstc)
{
    std::vector<Row> rows;
    const TestImage P = TestImage::Photo;
    // ETC: qualities 4 and 5 encode as 2 and 3; RGB A1 and EAC have one encoder for all qualities.
    struct ETCFormat {
        const char* name;
        uint32_t format;
        uint32_t exhaustiveSide;
    };
    for (const ETCFormat& f : {ETCFormat{"ETC1", 6, 128}, ETCFormat{"ETC2 RGB", 22, 64}, ETCFormat{"ETC2 RGBA", 23, 64}})
        for (int q = 0; q < 4; ++q) {
            const uint32_t side = q < 2 ? 1024 : f.exhaustiveSide;
            both(rows, {Kind::ETC, f.name, f.format, false, 0, q, P, side, side});
        }
    both(rows, {Kind::ETC, "ETC2 RGB A1", 24, false, 0, 0, P, 1024, 1024});
    both(rows, {Kind::ETC, "EAC R11", 25, false, 0, 0, P, 128, 128});
    both(rows, {Kind::ETC, "EAC R11 signed", 25, true, 0, 0, P, 128, 128});
    both(rows, {Kind::ETC, "EAC RG11", 26, false, 0, 0, P, 96, 96});
    // QELTC: qualities 0 and 1 the block compressors, 2 to 8 the optimising compressor at levels 0
    // to 6, whose cost grows steeply with the level (above all at 2 bpp).
    struct QELTCFamily {
        const char* name;
        uint32_t version;
        bool b2bpp;
    };
    static const uint32_t sides4[9][2] = {{1024, 1024}, {1024, 1024}, {256, 256}, {128, 128}, {64, 64},
                                          {64, 64},     {32, 32},     {32, 16},   {32, 16}};
    static const uint32_t sides2[9][2] = {{1024, 1024}, {1024, 1024}, {256, 128}, {64, 64}, {32, 32},
                                          {32, 16},     {16, 8},      {8, 8},     {8, 8}};
    for (const QELTCFamily& f : {QELTCFamily{"QELTC v1 4bpp", 0, false}, QELTCFamily{"QELTC v1 2bpp", 0, true},
                                 QELTCFamily{"QELTC v2 4bpp", 1, false}, QELTCFamily{"QELTC v2 2bpp", 1, true}})
        for (int q = 0; q < 9; ++q) {
            const uint32_t* side = f.b2bpp ? sides2[q] : sides4[q];
            // Version 1 data covers at least 16 x 8 texels at 2 bpp (8 x 8 at 4 bpp).
            const uint32_t w = f.version == 0 && side[0] < 16 ? 16 : side[0];
            both(rows, {Kind::QELTC, f.name, 0, f.b2bpp, f.version, q, P, w, side[1]});
        }
    rows.push_back({Kind::Small, "RGB9E5", qeltexture::eQELTPF_SharedExponentR9G9B9E5, false, 0, 0, P, 2048, 2048});
    rows.push_back({Kind::Small, "RGBG8888", qeltexture::eQELTPF_RGBG8888, false, 0, 0, P, 2048, 2048});
    rows.push_back({Kind::Small, "GRGB8888", qeltexture::eQELTPF_GRGB8888, false, 0, 0, P, 2048, 2048});
    rows.push_back({Kind::Small, "UYVY", qeltexture::eQELTPF_UYVY, false, 0, 0, P, 2048, 2048});
    rows.push_back({Kind::Small, "YUY2", qeltexture::eQELTPF_YUY2, false, 0, 0, P, 2048, 2048});
    rows.push_back({Kind::Small, "1bpp", qeltexture::eQELTPF_BW1bpp, false, 0, 0, P, 2048, 2048});
    if (withAstc)
        for (int q = 0; q < 5; ++q) both(rows, {Kind::ASTC, "ASTC 4x4", 0, false, 0, q, P, 256, 256});
    return rows;
}

/// @brief The row's name: encoder, quality and image.
std::string rowName(const Row& r)
{
    std::string name = r.encoder;
    if (r.kind == Kind::ETC && (r.format == 24 || r.format == 25 || r.format == 26))
        name += " q0-5";
    else if (r.kind != Kind::Small)
        name += " q" + std::to_string(r.quality) + (r.kind == Kind::ETC && r.quality >= 2
                                                       ? "/" + std::to_string(r.quality + 2)
                                                       : std::string());
    name += r.image == TestImage::Photo ? " photo" : " cutout";
    return name;
}

/// @brief Who does the work: the calling thread, the optimising compressor's workers, or astcenc.
std::string threadNote(const Row& r)
{
    if (r.kind == Kind::QELTC && r.quality >= 2) {
        const uint32_t blockRows = (r.height + 3) / 4;
        const uint32_t threads = AMTCThreadCount(blockRows);
        return "kernel level " + std::to_string(r.quality - 2) + ", " + std::to_string(threads) +
               (threads == 1 ? " thread" : " threads");
    }
    if (r.kind == Kind::ASTC) return "astcenc process";
    return "caller's thread";
}

} // namespace

/// @brief Runs every row (or those matching the filter) and prints one line each.
int main(int argc, char** argv)
{
    const char* filter = argc > 1 ? argv[1] : "";
    const char* runsText = std::getenv("BENCH_RUNS");
    const int runs = runsText && std::atoi(runsText) > 0 ? std::atoi(runsText) : 1;
    if (const char* cap = std::getenv("BENCH_KERNEL_THREADS")) AMTCSetThreadLimit(uint32_t(std::atoi(cap)));
    const bool withAstc = access("/usr/bin/astcenc", X_OK) == 0 && qeltexture::isASTCEncAvailable();

    std::printf("encoders, one calling thread, best of %d run%s%s\n", runs, runs == 1 ? "" : "s",
                withAstc ? "" : " (astcenc not installed: no ASTC rows)");
    std::printf("%-30s %9s %9s %10s %8s  %-18s  %s\n", "encoder, quality, image", "size", "seconds", "MPix/s",
                "PSNR dB", "output hash", "work done by");
    int failures = 0;
    double total = 0.0;
    for (const Row& r : allRows(withAstc)) {
        const std::string name = rowName(r);
        if (name.find(filter) == std::string::npos) continue;
        const Bytes rgba = cropImage(r.image, r.width, r.height);
        Result res;
        switch (r.kind) {
        case Kind::ETC: res = runETC(r, rgba, runs); break;
        case Kind::QELTC: res = runQELTC(r, rgba, runs); break;
        case Kind::Small: res = runSmall(r, rgba, runs); break;
        case Kind::ASTC: res = runASTC(r, rgba, runs); break;
        }
        total += res.seconds;
        if (!res.ok) ++failures;
        const std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
        std::printf("%-30s %9s %9.3f %10.4g %8.2f  %-18s  %s%s\n", name.c_str(), size.c_str(), res.seconds,
                    double(r.width) * r.height / 1e6 / res.seconds, res.psnr, brindletest::hex64(res.hash).c_str(),
                    threadNote(r).c_str(), res.ok ? "" : "  FAILED");
        std::fflush(stdout);
    }
    std::printf("sum of the row times %.1f s\n", total);
    return failures ? 1 : 0;
}
