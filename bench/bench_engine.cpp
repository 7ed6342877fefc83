// Bounds-finding and copy throughput, each next to a plain memcpy of the same bytes, in one run.
#include "crop/ContentBounds.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace trimora;

// A 6000 × 4000 picture with margins of 600 and 400 pixels on each side.
constexpr int Width = 6000;
constexpr int Height = 4000;
constexpr int MarginX = Width / 10;
constexpr int MarginY = Height / 10;

const QImage &photo()
{
    // Built once, on the first call, and shared by every benchmark. At 4 bytes a pixel it holds
    // 96,000,000 bytes.
    static const QImage image = [] {
        QImage picture(Width, Height, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // Photo-like content: a gradient, no blank pixel in it.
        for (int y = MarginY; y < Height - MarginY; ++y) {
            // RGB32 stores one 32-bit QRgb per pixel, so a scan line can be written as an array of
            // them.
            auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = MarginX; x < Width - MarginX; ++x)
                row[x] = qRgb(x & 0xFF, y & 0xFF, 128);
        }
        return picture;
    }();
    return image;
}

// The bytes the scans read: the full top and bottom margin rows, and the side margins of the rows between
// them up to the first content pixel on each side.
qint64 examinedBytes()
{
    // With these sizes: 2 × 400 × 6000 = 4,800,000 pixels of full rows and 3200 × 1202 = 3,846,400
    // pixels of side rows. (8,646,400 + 2) × 4 gives 34,585,608 bytes.
    const qint64 fullRows = 2LL * MarginY * Width;
    const qint64 sideRows = qint64(Height - 2 * MarginY) * (2LL * MarginX + 2);
    return (fullRows + sideRows + 2) * 4;
}

void FindBounds(benchmark::State &state)
{
    const QImage &image = photo();
    for (auto _ : state) {
        // The blank colour passed is the value the white margins hold in this format. No gradient
        // pixel equals it, because their blue is always 128.
        const ContentBounds bounds = findContentBounds(image, 0xFFFFFFFF);
        benchmark::DoNotOptimize(bounds);
    }
    // Counted in examined bytes, so the rate reads directly against MemcpyOfExaminedBytes.
    state.SetBytesProcessed(state.iterations() * examinedBytes());
}

void MemcpyOfExaminedBytes(benchmark::State &state)
{
    const size_t bytes = size_t(examinedBytes());
    // Both buffers are made once, outside the timed loop. ClobberMemory keeps the copy from being
    // optimised away.
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * qint64(bytes));
}

void CopyContent(benchmark::State &state)
{
    const QImage &image = photo();
    // Exactly the gradient: 4800 × 3200 pixels starting at (600, 400).
    const QRect rect(MarginX, MarginY, Width - 2 * MarginX, Height - 2 * MarginY);
    for (auto _ : state) {
        QImage copy = image.copy(rect);
        benchmark::DoNotOptimize(copy.constBits());
    }
    // 4800 × 3200 × 4 = 61,440,000 bytes per copy.
    state.SetBytesProcessed(state.iterations() * qint64(rect.width()) * rect.height() * 4);
}

void MemcpyOfContent(benchmark::State &state)
{
    const size_t bytes = size_t(Width - 2 * MarginX) * size_t(Height - 2 * MarginY) * 4;
    std::vector<char> from(bytes, 1);
    for (auto _ : state) {
        // Allocated inside the loop, as image.copy allocates a new image each time, so both sides
        // pay for allocation.
        std::vector<char> to(bytes);
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * qint64(bytes));
}

void TrimTransparentMargins(benchmark::State &state)
{
    static const QImage image = [] {
        // ARGB32 stores alpha, which the zeroed margins need.
        QImage picture = photo().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < Height; ++y) {
            auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < Width; ++x)
                if (row[x] == 0xFFFFFFFF)
                    row[x] = 0x00000000;
        }
        return picture;
    }();
    for (auto _ : state) {
        // Still passes white as the blank colour, while the margins now hold transparent zero.
        const ContentBounds bounds = findContentBounds(image, 0xFFFFFFFF);
        benchmark::DoNotOptimize(bounds);
    }
    state.SetBytesProcessed(state.iterations() * examinedBytes());
}

void FindBoundsWithTolerance(benchmark::State &state)
{
    const QImage &image = photo();
    TrimOptions options;
    options.tolerancePercent = 8;
    for (auto _ : state) {
        const ContentBounds bounds = findContentBounds(image, 0xFFFFFFFF, options);
        benchmark::DoNotOptimize(bounds);
    }
    state.SetBytesProcessed(state.iterations() * examinedBytes());
}

// Dust needs every pixel of the picture examined (the 3 x 3 rule runs over the content rows too).
void FindBoundsWithToleranceAndDust(benchmark::State &state)
{
    const QImage &image = photo();
    TrimOptions options;
    options.tolerancePercent = 8;
    options.dust = TrimOptions::Dust::Isolated;
    for (auto _ : state) {
        const ContentBounds bounds = findContentBounds(image, 0xFFFFFFFF, options);
        benchmark::DoNotOptimize(bounds);
    }
    // Counts every pixel: 6000 × 4000 × 4 = 96,000,000 bytes, the same as MemcpyOfPicture.
    state.SetBytesProcessed(state.iterations() * qint64(Width) * Height * 4);
}

void MemcpyOfPicture(benchmark::State &state)
{
    const size_t bytes = size_t(Width) * Height * 4;
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * qint64(bytes));
}

} // namespace

// Registration order is the run order. Each result is reported in milliseconds.
BENCHMARK(FindBoundsWithTolerance)->Unit(benchmark::kMillisecond);
BENCHMARK(FindBoundsWithToleranceAndDust)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyOfPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(FindBounds)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyOfExaminedBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyContent)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyOfContent)->Unit(benchmark::kMillisecond);
BENCHMARK(TrimTransparentMargins)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
