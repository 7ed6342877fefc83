// trimora-wmf: renders one Windows Metafile for Trimora, in a process of its own. libwmf is old and can crash
// or stall on hostile files; here that ends this process only, and Trimora reports the one file.
//
// Reads the metafile from standard input. On success writes "TWMF", the width and the height (32-bit little
// endian) and the pixels (ARGB32, rows top-down) to standard output and exits 0; otherwise writes one line
// saying why to standard error and exits 2.
// Options: --max-pixels N (the largest canvas it allocates), --memory-mb N, --seconds N (its own limits).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef __unix__
#include <sys/resource.h>
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

extern "C" {
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

namespace {

int fail(const char *why)
{
    std::fprintf(stderr, "%s\n", why);
    return 2;
}

void limitSelf(unsigned long long memoryMb, unsigned long long seconds)
{
#ifdef __unix__
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space; an address-space limit would stop it at once.
    const rlim_t bytes = rlim_t(memoryMb) * 1024 * 1024;
    const rlimit memory{bytes, bytes};
    setrlimit(RLIMIT_AS, &memory);
#else
    (void)memoryMb;
#endif
    const rlimit cpu{rlim_t(seconds), rlim_t(seconds) + 1};
    setrlimit(RLIMIT_CPU, &cpu);
#else
    (void)memoryMb;
    (void)seconds;
#endif
}

void writeLittleEndian(unsigned char *out, unsigned int value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

} // namespace

int main(int argc, char *argv[])
{
    unsigned long long maxPixels = 64ull * 1024 * 1024;
    unsigned long long memoryMb = 1536;
    unsigned long long seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const unsigned long long value = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--max-pixels") == 0)
            maxPixels = value;
        else if (std::strcmp(argv[i], "--memory-mb") == 0)
            memoryMb = value;
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = value;
    }
    limitSelf(memoryMb, seconds);
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif

    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.empty())
        return fail("The file is empty.");

    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI *api = nullptr;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None)
        return fail("The metafile renderer could not start.");

    auto *device = WMF_GD_GetData(api);
    device->type = wmf_gd_image;
    if (wmf_mem_open(api, bytes.data(), long(bytes.size())) != wmf_E_None)
        return fail("The file is not a readable Windows Metafile.");

    wmfD_Rect bbox{};
    unsigned int width = 0;
    unsigned int height = 0;
    if (wmf_scan(api, 0, &bbox) != wmf_E_None || wmf_display_size(api, &width, &height, 96.0, 96.0) != wmf_E_None
        || width == 0 || height == 0)
        return fail("The Windows Metafile is damaged or has no drawing.");
    // The canvas is checked before it is made.
    if (static_cast<unsigned long long>(width) * height > maxPixels) {
        const std::string why = "The Windows Metafile draws on " + std::to_string(width) + " x "
                                + std::to_string(height) + " pixels, more than Trimora renders ("
                                + std::to_string(maxPixels / 1000000) + " megapixels).";
        return fail(why.c_str());
    }

    device->bbox = bbox;
    device->width = width;
    device->height = height;
    const bool played = wmf_play(api, 0, &bbox) == wmf_E_None;
    const int *pixels = device->gd_image ? wmf_gd_image_pixels(device->gd_image) : nullptr;
    if (!played || !pixels)
        return fail("The Windows Metafile could not be rendered.");

    unsigned char header[12];
    std::memcpy(header, "TWMF", 4);
    writeLittleEndian(header + 4, width);
    writeLittleEndian(header + 8, height);
    std::fwrite(header, 1, sizeof header, stdout);
    std::vector<unsigned char> row(size_t(width) * 4);
    for (unsigned int y = 0; y < height; ++y) {
        const int *in = pixels + size_t(y) * width;
        for (unsigned int x = 0; x < width; ++x) {
            // gd's true-colour pixel: 7-bit alpha (0 opaque .. 127 transparent), then red, green, blue.
            const auto p = static_cast<unsigned int>(in[x]);
            const unsigned int gdAlpha = (p >> 24) & 0x7F;
            const unsigned int alpha = gdAlpha == 0 ? 255u : 255u - ((gdAlpha * 255u + 63u) / 127u);
            writeLittleEndian(row.data() + size_t(x) * 4, (alpha << 24) | (p & 0x00FFFFFFu));
        }
        if (std::fwrite(row.data(), 1, row.size(), stdout) != row.size())
            return fail("The rendered picture could not be handed over.");
    }
    std::fflush(stdout);
    wmf_mem_close(api);
    wmf_api_destroy(api);
    return 0;
}
