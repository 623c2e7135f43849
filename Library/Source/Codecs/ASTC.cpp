// ASTC through the external program astcenc. For each level the input is written to a temporary
// file with the texture file writers, astcenc runs as a child process (no shell: an argument
// vector, searched through PATH), and its output is read back with checks of its own.
//
// astcenc 4.x command lines: "-cl <ktx> <astc> <block> <preset>" encodes (linear colour), with
// the presets "-fastest" to "-exhaustive"; "-dl <astc> <ktx>" decodes. The decoded KTX holds as
// many channels as the image needs (R8 grey, RG8 grey + alpha, RGB8, RGBA8) with tight rows, so
// it is read here and expanded to RGBA8 rather than through the general KTX reader.
#include "Library/Source/Codecs/ASTC.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Library/Source/Texture/Texture.h"
#include "Tools/QELTByteReader.h"
#include "Tools/QELTTextureUtils.h"

namespace qeltexture {

const char* const qualityStrings[5] = {"-fastest", "-fast", "-medium", "-thorough", "-exhaustive"};

namespace {

const uint32_t kFirstASTCFormat = 27;
const uint32_t kLastASTCFormat = 50;
const uint32_t kASTCMagic = 0x5CA1AB13u;

const uint32_t GL_UNSIGNED_BYTE_CODE = 0x1401;
const uint32_t GL_RED_CODE = 0x1903;
const uint32_t GL_RG_CODE = 0x8227;
const uint32_t GL_RGB_CODE = 0x1907;
const uint32_t GL_RGBA_CODE = 0x1908;

/// @brief Writes a directory into the buffer with a '/' appended when it is not empty and does not
/// end in one; false (buffer empty) when it does not fit.
bool writeDirectory(char* buffer, const char* dir, size_t& length)
{
    buffer[0] = '\0';
    length = 0;
    const size_t n = std::strlen(dir);
    const bool addSlash = n > 0 && dir[n - 1] != '/';
    if (n + (addSlash ? 1 : 0) + 1 > ASTC_TEMP_PATH_SIZE)
        return false;
    std::memmove(buffer, dir, n);
    if (addSlash)
        buffer[n] = '/';
    length = n + (addSlash ? 1 : 0);
    buffer[length] = '\0';
    return true;
}

/// @brief Writes the temporary directory (TMPDIR, or "/tmp/" when unset) into the buffer; false
/// (buffer empty) when it does not fit.
bool buildTempDir(char* buffer, size_t& length)
{
    const char* env = std::getenv("TMPDIR");
    return writeDirectory(buffer, env != nullptr ? env : "/tmp/", length);
}

/// @brief Bytes of one level of ASTC blocks; 0 when a size is 0 or the count exceeds 32 bits.
uint64_t astcLevelSize(uint64_t width, uint64_t height, uint64_t depth, uint8_t bx, uint8_t by, uint8_t bz)
{
    if (width == 0 || height == 0 || depth == 0 || bx == 0 || by == 0 || bz == 0)
        return 0;
    const uint64_t blocks = ((width + bx - 1) / bx) * ((height + by - 1) / by) * ((depth + bz - 1) / bz);
    const uint64_t size = blocks * 16u;
    return size > 0xFFFFFFFFull ? 0 : size;
}

/// A private directory for one codec call and the two files in it, all removed on destruction.
class CASTCWorkFiles {
public:
    /// @brief Makes the private directory under the temporary directory and the two file paths.
    bool create()
    {
        char dir[ASTC_TEMP_PATH_SIZE];
        size_t length = 0;
        if (!buildTempDir(dir, length))
            return false;
        const int written = std::snprintf(m_szDir, sizeof(m_szDir), "%sBrindlecore_%llu_%llu_XXXXXX", dir,
                                          static_cast<unsigned long long>(getProcessID()),
                                          static_cast<unsigned long long>(getThreadID()));
        if (written < 0 || static_cast<size_t>(written) >= sizeof(m_szDir))
            return false;
        if (mkdtemp(m_szDir) == nullptr)
            return false;
        m_bHaveDir = true;
        return getTempFile(m_szKTX, "ktx", m_szDir) != 0 && getTempFile(m_szASTC, "astc", m_szDir) != 0;
    }

    /// @brief Removes both files (when present) and the directory.
    ~CASTCWorkFiles()
    {
        if (!m_bHaveDir)
            return;
        if (m_szKTX[0] != '\0')
            unlink(m_szKTX);
        if (m_szASTC[0] != '\0')
            unlink(m_szASTC);
        rmdir(m_szDir);
    }

    char m_szDir[ASTC_TEMP_PATH_SIZE] = {};
    char m_szKTX[ASTC_TEMP_PATH_SIZE] = {};
    char m_szASTC[ASTC_TEMP_PATH_SIZE] = {};

private:
    bool m_bHaveDir = false;
};

/// @brief Reads the ASTC file astcenc wrote; copies its blocks when the header matches the request.
bool readEncodedFile(const char* path, uint32_t width, uint32_t height, uint32_t depth, uint8_t bx,
                     uint8_t by, uint8_t bz, unsigned char* destination, uint64_t size)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    QELTByteReader reader(file);
    const uint32_t magic = reader.readU32();
    const uint8_t fx = reader.readU8();
    const uint8_t fy = reader.readU8();
    const uint8_t fz = reader.readU8();
    uint32_t dims[3];
    for (uint32_t& value : dims) {
        const uint32_t lo = reader.readU16();
        const uint32_t hi = reader.readU8();
        value = lo | (hi << 16);
    }
    bool ok = reader.ok() && magic == kASTCMagic && fx == bx && fy == by && fz == bz &&
              dims[0] == width && dims[1] == height && dims[2] == depth && reader.remaining() == size;
    if (ok)
        ok = reader.read(destination, size);
    std::fclose(file);
    return ok;
}

/// @brief Reads the KTX file astcenc decoded into and expands it to RGBA8 at the destination.
/// The file must be one uncompressed 8-bit image of exactly the requested size with 1 to 4
/// channels and rows either tight or padded to 4 bytes; grey becomes R = G = B, and the second
/// channel of a two-channel image is alpha. Never writes more than width x height x depth x 4 bytes.
bool readDecodedFile(const char* path, uint32_t width, uint32_t height, uint32_t depth, unsigned char* destination)
{
    static const unsigned char identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    QELTByteReader reader(file);
    unsigned char magic[12];
    reader.read(magic, sizeof(magic));
    const uint32_t endianness = reader.readU32();
    const uint32_t glType = reader.readU32();
    const uint32_t glTypeSize = reader.readU32();
    const uint32_t glFormat = reader.readU32();
    reader.readU32(); // internal format: the format and type above describe the data
    reader.readU32(); // base internal format
    const uint32_t fileWidth = reader.readU32();
    const uint32_t fileHeight = reader.readU32();
    const uint32_t fileDepth = reader.readU32();
    const uint32_t arrayElements = reader.readU32();
    const uint32_t faces = reader.readU32();
    const uint32_t levels = reader.readU32();
    const uint32_t keyValueBytes = reader.readU32();
    reader.skip(keyValueBytes);
    const uint32_t imageSize = reader.readU32();

    uint32_t channels = 0;
    switch (glFormat) {
    case GL_RED_CODE: channels = 1; break;
    case GL_RG_CODE: channels = 2; break;
    case GL_RGB_CODE: channels = 3; break;
    case GL_RGBA_CODE: channels = 4; break;
    default: break;
    }
    const uint32_t depthInFile = fileDepth == 0 ? 1 : fileDepth;
    bool ok = reader.ok() && std::memcmp(magic, identifier, sizeof(identifier)) == 0 &&
              endianness == 0x04030201u && glType == GL_UNSIGNED_BYTE_CODE && glTypeSize == 1 &&
              channels != 0 && fileWidth == width && fileHeight == height && depthInFile == depth &&
              arrayElements == 0 && faces == 1 && levels <= 1;
    const uint64_t tightRow = static_cast<uint64_t>(width) * channels;
    const uint64_t paddedRow = (tightRow + 3u) & ~static_cast<uint64_t>(3u);
    const uint64_t rows = static_cast<uint64_t>(height) * depth;
    uint64_t stride = 0;
    if (ok) {
        if (imageSize == tightRow * rows)
            stride = tightRow;
        else if (imageSize == paddedRow * rows)
            stride = paddedRow;
        else
            ok = false;
    }
    if (ok && reader.remaining() < imageSize)
        ok = false;
    unsigned char* row = ok ? static_cast<unsigned char*>(std::malloc(paddedRow)) : nullptr;
    if (row == nullptr)
        ok = false;
    for (uint64_t r = 0; ok && r < rows; ++r) {
        if (!reader.read(row, stride)) {
            ok = false;
            break;
        }
        unsigned char* out = destination + r * width * 4u;
        for (uint64_t x = 0; x < width; ++x, out += 4) {
            const unsigned char* in = row + x * channels;
            switch (channels) {
            case 1: out[0] = out[1] = out[2] = in[0]; out[3] = 255; break;
            case 2: out[0] = out[1] = out[2] = in[0]; out[3] = in[1]; break;
            case 3: out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = 255; break;
            default: out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = in[3]; break;
            }
        }
    }
    std::free(row);
    std::fclose(file);
    return ok;
}

} // namespace

bool getASTCBlockSize(uint32_t format, uint8_t& blockWidth, uint8_t& blockHeight, uint8_t& blockDepth)
{
    if (format < kFirstASTCFormat || format > kLastASTCFormat)
        return false;
    uint32_t x = 1, y = 1, z = 1;
    QELTGetFormatMinDims(format, x, y, z);
    blockWidth = static_cast<uint8_t>(x);
    blockHeight = static_cast<uint8_t>(y);
    blockDepth = static_cast<uint8_t>(z);
    return true;
}

uint64_t getProcessID()
{
    return static_cast<uint64_t>(getpid());
}

uint64_t getThreadID()
{
    return static_cast<uint64_t>(pthread_self());
}

uint32_t getTempDir(char* buffer)
{
    size_t length = 0;
    buildTempDir(buffer, length);
    return static_cast<uint32_t>(length);
}

uint32_t getTempFile(char* buffer, const char* extension, const char* directory)
{
    size_t length = 0;
    const bool fits = directory == nullptr ? buildTempDir(buffer, length) : writeDirectory(buffer, directory, length);
    if (!fits)
        return 0;
    const int written = std::snprintf(buffer + length, ASTC_TEMP_PATH_SIZE - length, "Brindlecore_%llu_%llu.%s",
                                      static_cast<unsigned long long>(getProcessID()),
                                      static_cast<unsigned long long>(getThreadID()), extension);
    if (written < 0 || static_cast<size_t>(written) >= ASTC_TEMP_PATH_SIZE - length) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<uint32_t>(written);
}

bool executeASTCEnc(const char* const* arguments, int* exitCode)
{
    size_t count = 0;
    while (arguments != nullptr && arguments[count] != nullptr)
        ++count;
    char** argv = static_cast<char**>(std::malloc((count + 2) * sizeof(char*)));
    if (argv == nullptr)
        return false;
    argv[0] = const_cast<char*>("astcenc");
    for (size_t i = 0; i < count; ++i)
        argv[i + 1] = const_cast<char*>(arguments[i]);
    argv[count + 1] = nullptr;

    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on. The program's banner and messages must never
        // reach the caller's standard output, so without /dev/null the run fails.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull < 0)
            _exit(127);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        if (devNull > STDERR_FILENO)
            close(devNull);
        execvp("astcenc", argv);
        _exit(127);
    }
    std::free(argv);
    if (child < 0)
        return false;

    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return false;
    if (exitCode != nullptr)
        *exitCode = WEXITSTATUS(status);
    return true;
}

bool isASTCEncAvailable()
{
    const char* const noArguments[] = {nullptr};
    return executeASTCEnc(noArguments, nullptr);
}

uint32_t ASTCCompress(const unsigned char* source, unsigned char* destination, uint32_t width,
                      uint32_t height, uint32_t depth, uint8_t blockWidth, uint8_t blockHeight,
                      uint8_t blockDepth, int quality)
{
    const uint64_t size = astcLevelSize(width, height, depth, blockWidth, blockHeight, blockDepth);
    if (source == nullptr || destination == nullptr || size == 0)
        return 0;
    CASTCWorkFiles files;
    if (!files.create())
        return 0;

    CQELTextureHeader header(QELStandard8PixelType.PixelTypeID, height, width, depth, 1, 1, 1, eQELTCSpacelRGB,
                             eQELTVarTypeUnsignedByteNorm, false);
    CQELTexture input(header, source);
    if (!input.saveFile(CQELTString(files.m_szKTX)))
        return 0;

    char blockSize[16];
    if (blockDepth == 1)
        std::snprintf(blockSize, sizeof(blockSize), "%dx%d", blockWidth, blockHeight);
    else
        std::snprintf(blockSize, sizeof(blockSize), "%dx%dx%d", blockWidth, blockHeight, blockDepth);
    const char* preset = (quality >= 0 && quality <= 4) ? qualityStrings[quality] : "-medium";
    const char* const arguments[] = {"-cl", files.m_szKTX, files.m_szASTC, blockSize, preset, nullptr};
    int exitCode = -1;
    if (!executeASTCEnc(arguments, &exitCode) || exitCode != 0)
        return 0;
    if (!readEncodedFile(files.m_szASTC, width, height, depth, blockWidth, blockHeight, blockDepth,
                         destination, size))
        return 0;
    return static_cast<uint32_t>(size);
}

uint32_t ASTCDecompress(const unsigned char* source, unsigned char* destination, uint32_t width,
                        uint32_t height, uint32_t depth, uint32_t format)
{
    uint8_t bx = 0, by = 0, bz = 0;
    if (source == nullptr || destination == nullptr || !getASTCBlockSize(format, bx, by, bz))
        return 0;
    const uint64_t outputSize = static_cast<uint64_t>(width) * height * depth * 4u;
    if (astcLevelSize(width, height, depth, bx, by, bz) == 0 || outputSize > 0xFFFFFFFFull)
        return 0;
    CASTCWorkFiles files;
    if (!files.create())
        return 0;

    CQELTextureHeader header(format, height, width, depth, 1, 1, 1, eQELTCSpacelRGB,
                             eQELTVarTypeUnsignedByteNorm, false);
    CQELTexture input(header, source);
    if (!input.saveASTCFile(CQELTString(files.m_szASTC)))
        return 0;

    const char* const arguments[] = {"-dl", files.m_szASTC, files.m_szKTX, nullptr};
    int exitCode = -1;
    if (!executeASTCEnc(arguments, &exitCode) || exitCode != 0)
        return 0;
    if (!readDecodedFile(files.m_szKTX, width, height, depth, destination))
        return 0;
    return static_cast<uint32_t>(outputSize);
}

} // namespace qeltexture
