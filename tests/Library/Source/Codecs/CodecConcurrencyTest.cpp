// Concurrent callers: several threads encode and decode with every codec family at once (the ETC
// and EAC encoders at fast and exhaustive qualities, the QELTC block compressors and the optimising
// compressor with its own worker threads, RGB9E5, RGBG/GRGB, YUV, 1 bit per pixel, and ASTC through
// astcenc when it is installed) and each thread gets exactly the bytes of a sequential run. Built
// with ThreadSanitizer (scripts/test), the same test shows that the codecs share no mutable state.
#include "Library/Source/Codecs/ASTC.h"
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/ETC/ETCCompress.h"
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"
#include "Library/Source/Codecs/SmallCodecs.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using brindletest::Bytes;
using brindletest::TestImage;

/// One unit of work: encodes an image and decodes the result; returns both outputs, one after
/// the other (empty when an entry point reports a failure).
struct Job {
    std::string name;
    std::function<Bytes()> run;
};

/// @brief Appends the second buffer to the first.
void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

/// @brief An ETC or EAC job: the format's input made from the image, encoded and decoded.
Job etcJob(uint32_t format, bool isSigned, int quality, TestImage image, uint32_t w, uint32_t h)
{
    const std::string name = "ETC format " + std::to_string(format) + (isSigned ? " signed" : "") + " quality " +
                             std::to_string(quality) + " " + brindletest::testImageName(image);
    return {name, [=]() {
                const Bytes rgba = brindletest::makeTestImageRGBA(image, w, h);
                Bytes source;
                if (format == 6 || format == 22) {
                    source = brindletest::dropAlpha(rgba);
                } else if (format == 25 || format == 26) {
                    source = brindletest::eacSamples(rgba, format == 26, isSigned);
                } else {
                    source = rgba;
                }
                Bytes encoded = brindletest::encodeWith([&](void* dst) {
                    return qeltexture::ETCCompress(source.data(), dst, w, h, quality, format, isSigned);
                });
                if (encoded.empty()) return Bytes();
                Bytes decoded(source.size());
                if (qeltexture::ETCDecompress(encoded.data(), encoded.size(), decoded.data(), w, h, format, isSigned) !=
                    decoded.size())
                    return Bytes();
                append(encoded, decoded);
                return encoded;
            }};
}

/// @brief A QELTC job (version argument 0 for version 1, 1 for version 2), encoded and decoded.
Job qeltcJob(uint32_t version, bool b2bpp, uint32_t quality, TestImage image, uint32_t w, uint32_t h)
{
    const std::string name = "QELTC version " + std::to_string(version + 1) + (b2bpp ? " 2 bpp" : " 4 bpp") +
                             " quality " + std::to_string(quality) + " " + brindletest::testImageName(image);
    return {name, [=]() {
                const Bytes rgba = brindletest::makeTestImageRGBA(image, w, h);
                Bytes encoded = brindletest::encodeWith([&](void* dst) {
                    return qeltexture::QELTCCompress(rgba.data(), dst, w, h, true, b2bpp, version, quality);
                });
                if (encoded.empty()) return Bytes();
                Bytes decoded(rgba.size());
                if (qeltexture::QELTCDecompress(encoded.data(), decoded.data(), w, h, b2bpp, version) != decoded.size())
                    return Bytes();
                append(encoded, decoded);
                return encoded;
            }};
}

/// @brief The jobs of the small codecs on one image.
std::vector<Job> smallCodecJobs(uint32_t w, uint32_t h)
{
    std::vector<Job> jobs;
    jobs.push_back({"RGB9E5", [=]() {
                        const Bytes rgba = brindletest::makeTestImageRGBA(TestImage::Photo, w, h);
                        std::vector<float> rgb(size_t(w) * h * 3);
                        for (size_t i = 0; i < rgb.size(); ++i)
                            rgb[i] = static_cast<float>(rgba[4 * (i / 3) + i % 3]) * (1.0f / 64.0f);
                        Bytes encoded(size_t(w) * h * 4);
                        Bytes decoded(rgb.size() * 4);
                        const unsigned char* source = reinterpret_cast<const unsigned char*>(rgb.data());
                        if (qeltexture::RGB9E5Compress(source, encoded.data(), w, h) != encoded.size() ||
                            qeltexture::RGB9E5Decompress(encoded.data(), decoded.data(), w, h) != decoded.size())
                            return Bytes();
                        append(encoded, decoded);
                        return encoded;
                    }});
    for (qeltexture::EQELTPixelFormat format : {qeltexture::eQELTPF_RGBG8888, qeltexture::eQELTPF_GRGB8888,
                                                qeltexture::eQELTPF_UYVY, qeltexture::eQELTPF_YUY2}) {
        const bool yuv = format == qeltexture::eQELTPF_UYVY || format == qeltexture::eQELTPF_YUY2;
        jobs.push_back({"pair format " + std::to_string(format), [=]() {
                            const Bytes rgba = brindletest::makeTestImageRGBA(TestImage::Cutout, w, h);
                            Bytes encoded(size_t(w) * h * 2);
                            Bytes decoded(rgba.size());
                            const uint32_t e = yuv ? qeltexture::YUVCompress(rgba.data(), encoded.data(), w, h, format)
                                                   : qeltexture::RGBGCompress(rgba.data(), encoded.data(), w, h, format);
                            const uint32_t d = yuv ? qeltexture::YUVDecompress(encoded.data(), decoded.data(), w, h, format)
                                                   : qeltexture::RGBGDecompress(encoded.data(), decoded.data(), w, h, format);
                            if (e != encoded.size() || d != decoded.size()) return Bytes();
                            append(encoded, decoded);
                            return encoded;
                        }});
    }
    jobs.push_back({"1 bpp", [=]() {
                        const Bytes rgba = brindletest::makeTestImageRGBA(TestImage::Photo, w, h);
                        Bytes encoded(size_t((w + 7) / 8) * h);
                        Bytes decoded(rgba.size());
                        if (qeltexture::OneBPPCompress(rgba.data(), encoded.data(), w, h) != encoded.size() ||
                            qeltexture::OneBPPDecompress(encoded.data(), decoded.data(), w, h) != decoded.size())
                            return Bytes();
                        append(encoded, decoded);
                        return encoded;
                    }});
    return jobs;
}

/// @brief An ASTC job through astcenc: 4x4 blocks at the fastest quality.
Job astcJob(uint32_t w, uint32_t h)
{
    return {"ASTC 4x4", [=]() {
                const Bytes rgba = brindletest::makeTestImageRGBA(TestImage::Cutout, w, h);
                Bytes encoded(size_t((w + 3) / 4) * ((h + 3) / 4) * 16);
                Bytes decoded(rgba.size());
                if (qeltexture::ASTCCompress(rgba.data(), encoded.data(), w, h, 1, 4, 4, 1, 0) != encoded.size() ||
                    qeltexture::ASTCDecompress(encoded.data(), decoded.data(), w, h, 1, qeltexture::eQELTPF_ASTC_4x4) !=
                        decoded.size())
                    return Bytes();
                append(encoded, decoded);
                return encoded;
            }};
}

/// @brief Every job: each codec family, the exhaustive ETC searches on a single block, the
/// optimising QELTC compressor on 16 x 16 pixels (two block rows a thread for its workers).
std::vector<Job> allJobs(bool withAstc)
{
    std::vector<Job> jobs;
    for (uint32_t format : {6u, 22u, 23u, 24u})
        for (int quality : {0, 1}) jobs.push_back(etcJob(format, false, quality, TestImage::Cutout, 16, 12));
    jobs.push_back(etcJob(6, false, 2, TestImage::Photo, 4, 4));
    jobs.push_back(etcJob(6, false, 3, TestImage::Photo, 4, 4));
    jobs.push_back(etcJob(22, false, 2, TestImage::Photo, 4, 4));
    jobs.push_back(etcJob(23, false, 3, TestImage::Cutout, 4, 4));
    for (uint32_t format : {25u, 26u})
        for (bool isSigned : {false, true}) jobs.push_back(etcJob(format, isSigned, 0, TestImage::Photo, 8, 4));
    for (uint32_t version : {0u, 1u})
        for (bool b2bpp : {false, true})
            for (uint32_t quality : {0u, 1u, 2u})
                jobs.push_back(qeltcJob(version, b2bpp, quality, TestImage::Cutout, 16, 16));
    for (Job& job : smallCodecJobs(14, 9)) jobs.push_back(std::move(job));
    if (withAstc) jobs.push_back(astcJob(12, 8));
    return jobs;
}

/// A reusable barrier for a fixed number of threads, on atomics alone (no lock that would order
/// the threads' work for ThreadSanitizer beyond the barrier itself).
class SpinBarrier {
public:
    /// @brief A barrier for count threads.
    explicit SpinBarrier(int count) : m_count(count) {}
    /// @brief Returns once every thread has arrived at this round.
    void wait()
    {
        const int round = m_round.load();
        if (m_arrived.fetch_add(1) + 1 == m_count) {
            m_arrived.store(0);
            m_round.fetch_add(1);
        } else {
            while (m_round.load() == round) std::this_thread::yield();
        }
    }

private:
    const int m_count;
    std::atomic<int> m_arrived{0};
    std::atomic<int> m_round{0};
};

} // namespace

TEST(CodecConcurrencyTest, ConcurrentCallersGetTheBytesOfASequentialRun)
{
    const bool withAstc = access("/usr/bin/astcenc", X_OK) == 0 && qeltexture::isASTCEncAvailable();
    if (!withAstc) std::printf("astcenc is not installed: ASTC is left out\n");
    const std::vector<Job> jobs = allJobs(withAstc);
    const size_t n = jobs.size();

    std::vector<uint64_t> reference(n);
    for (size_t j = 0; j < n; ++j) {
        const Bytes out = jobs[j].run();
        ASSERT_FALSE(out.empty()) << jobs[j].name << " failed";
        reference[j] = brindletest::fnv1a64(out);
    }

    // First every job runs on all threads at once, one job after the other behind a barrier, so
    // that each codec meets itself; then every thread runs every job, each starting at a different
    // one, so that different codecs run side by side. The phases are kept apart because a lock
    // taken anywhere in a job (the optimising compressor's workers, the astcenc child process)
    // orders what the threads did before it and would hide a race from ThreadSanitizer.
    constexpr int kThreads = 4;
    std::vector<std::vector<uint64_t>> same(kThreads, std::vector<uint64_t>(n, 0));
    std::vector<std::vector<uint64_t>> mixed(kThreads, std::vector<uint64_t>(n, 0));
    SpinBarrier barrier(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t]() {
            for (size_t j = 0; j < n; ++j) {
                barrier.wait();
                same[t][j] = brindletest::fnv1a64(jobs[j].run());
            }
            barrier.wait();
            for (size_t i = 0; i < n; ++i) {
                const size_t j = (i + size_t(t) * n / kThreads) % n;
                mixed[t][j] = brindletest::fnv1a64(jobs[j].run());
            }
        });
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t)
        for (size_t j = 0; j < n; ++j) {
            EXPECT_EQ(brindletest::hex64(same[t][j]), brindletest::hex64(reference[j]))
                << jobs[j].name << " on thread " << t << ", beside itself";
            EXPECT_EQ(brindletest::hex64(mixed[t][j]), brindletest::hex64(reference[j]))
                << jobs[j].name << " on thread " << t << ", beside other codecs";
        }
}
