// Runs a fuzz target over files and folders of files, without libFuzzer: the seeds and every file a fuzzer
// found stay tests in every build.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size);

int main(int argc, char *argv[])
{
    int files = 0;
    int taken = 0;
    for (int i = 1; i < argc; ++i) {
        QStringList paths;
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                paths << it.next();
            paths.sort();
        } else {
            paths << path;
        }
        for (const QString &file : std::as_const(paths)) {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QByteArray data = in.readAll();
            // -1: not of the target's format, as the reader's sniffing tells it.
            if (LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())) != -1)
                ++taken;
            ++files;
        }
    }
    std::printf("%d files run through the target without a fault, %d of them of its format\n", files, taken);
    // Seeds the reader does not hand to the target's handler would leave the fuzzer starting from nothing.
    return taken > 0 ? 0 : 1;
}
