/*
 * Turns the command line into an Options value. commandLine decodes argv first, and replaces each
 * argument whose bytes isOpenableName rejects with a key, keeping its bytes in
 * Options::rawArguments. parseArguments then runs an ArgumentParser through parse and four further
 * steps that fill the same Options in a fixed order. A step returns an exit status to end the
 * program (0 after --help or --version, 2 through usageError for a refused argument), or nothing
 * so the next step runs. The help is held as two translatable texts printed one after the other.
 */
#include "Arguments.h"

#include "batch/CropJob.h"
#include "crop/BlankColour.h"
#include "settings/TrimSettings.h"
#include "util/Paths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace trimora::cli {

namespace {

// QT_TRANSLATE_NOOP only marks the text for translation in the "trimora-cli" context; it is
// translated when printed in parse(), so the same context string must be used there.
const char *const Usage = QT_TRANSLATE_NOOP(
    "trimora-cli",
    "Usage: trimora-cli [OPTIONS] --output DIR PATH...\n"
    "  or:  trimora-cli [OPTIONS] --output DIR --files-from FILE [-0]\n"
    "Trims the blank border off pictures and writes each result into DIR under the picture's own base\n"
    "name, in its format. A PATH that is a folder adds every file of its tree (names starting with\n"
    "\"~\", hidden entries, linked folders and DIR itself skipped; broken and looping links reported and\n"
    "passed over). A file given twice is one picture. An existing file is never replaced, not even one\n"
    "that another run beside this one writes meanwhile: it is kept, and the picture reported as kept.\n"
    "\n"
    "Formats read: JPEG (grey, RGB, CMYK), PNG, GIF (animated), TIFF (many pages), BMP, ICO, CUR, WMF,\n"
    "WebP, HEIC/HEIF, AVIF, JPEG XL. Written in kind, by the source's extension: .jpg .jpeg .jpe .jfif ->\n"
    "JPEG coded like the source; .png; .gif with every frame; .tif .tiff with every page; .ico and .cur\n"
    "with every entry; .webp with every frame; .heic .heif .hif -> HEIC; .avif; .jxl; else -> BMP.\n"
    "\n"
    "  --output DIR     folder for the results (required, once; must exist and be writable)\n"
    "  --color COLOUR   blank colour: #RGB, #RGBA, #RRGGBB, #RRGGBBAA (alpha last, as in CSS), RRGGBB, a\n"
    "                   colour name, none (as transparent), or auto for the median of each picture's\n"
    "                   outermost pixels (default white)\n"
    "  --tolerance P    a pixel is blank while no channel differs from the blank colour by more than\n"
    "                   P % of full scale, 0 to 100, and no further than the margin's own colour and\n"
    "                   noise need (default 0: exactly; also --fuzz, P or P%)\n"
    "  --dust MODE      specks in the margin passed over: off, isolated (single pixels and pairs; lines\n"
    "                   of one pixel stay) or N (also islands up to N pixels thick, apart from the\n"
    "                   content) (default off)\n"
    "  --shading        compare each row and column with its own edge pixels (pages lit unevenly,\n"
    "                   shaded frames)\n"
    "  --scanner-edges  thin bands along the border apart from the content (scanner bars, page edges,\n"
    "                   dotted lines) count as margin; it can trim too much\n"
    "  --margin N       pixels kept around the content, within the picture (default 0)\n"
    "  --edges LIST     the sides trimmed, any of top,right,bottom,left, or all (default all)\n"
    "  --lossless-jpeg  JPEG results are cut from the source's coded blocks, never coded again: their\n"
    "                   left and top move out to the block grid (8 or 16 pixels), so up to 15 pixels of\n"
    "                   margin may stay there (without it, a JPEG whose part kept starts on the grid is\n"
    "                   cut that way anyway)\n"
    "  --jobs N         pictures trimmed at once (default: the number of cores)\n"
    "  --files-from FILE  take the paths from FILE (- for standard input), one per line; a list holding\n"
    "                   NUL bytes needs -0\n"
    "  -0, --null       the paths of --files-from end with a NUL byte, as find -print0 writes them\n"
    "  --report FILE    a JSON object per picture, one per line, as each finishes (- for standard\n"
    "                   output, which then carries nothing else); its fields are listed below\n"
    "  --dry-run        find and report every rectangle; write nothing\n"
    "  --skip-existing  a result already in DIR counts as done (reported as kept, exit status 0), so an\n"
    "                   interrupted run is resumed by running the same command again\n"
    "  --shard K/N      take only the K-th of N parts of the pictures (1 <= K <= N), chosen by a hash of\n"
    "                   each picture's result name (letter case folded where the file system folds it):\n"
    "                   pictures that would share a result name are in one part, where the first in the\n"
    "                   list gets it, as in a single run; a part does not change when the list is reordered\n"
    "  --quiet          no progress line and no summary\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Each result is printed on standard output as SOURCE -> RESULT WIDTHxHEIGHT+X+Y (X and Y: where\n"
    "the part kept starts in the source, upright), each failure on standard error as SOURCE: reason,\n"
    "in the order they finish.\n"
    "Every path given gets one line (and one line in the report) and one count in the summary.\n"
    "Exit status: 0 when every picture was written (or, with --skip-existing, found done); 1 when any\n"
    "failed or was not written (a name taken by an earlier picture, a disk full, an output folder lost);\n"
    "3 when none failed but some results were kept because a file of their name was already in DIR\n"
    "(nothing replaced, nothing new written for them); 2 for a usage error; 130 when interrupted.\n"
    "\n"
    "Report fields (--report): source, result (null when none), verdict (written, planned in a dry run,\n"
    "kept, name-taken, not-a-picture, read-failed, write-failed, stopped), passed_over (a non-picture met\n"
    "in a folder), source_width, source_height, result_width, result_height (0 when unknown), kept\n"
    "({x, y, width, height} of the source kept, upright; null when none), exact (the same for the part\n"
    "the exact trim keeps, when a JPEG was cut on its block grid; null otherwise), frames (frames, pages or\n"
    "entries), all_blank, message (empty when written), seconds (time taken). Bytes of a path that are\n"
    "not UTF-8 are written as \\xHH.\n");

// The automatic preset, a section of its own after the help.
const char *const PresetUsage = QT_TRANSLATE_NOOP(
    "trimora-cli",
    "\n"
    "--preset auto: each picture is classified from cheap statistics (the colours of its edges, transparency,\n"
    "noise, how much ink, a dark band) as a scan or page, a photo on a plain background, a graphic on\n"
    "transparency, a screenshot or line art, and trimmed by the method that fits it: the blank colour,\n"
    "tolerance, dust, shading and scanner edges are chosen per picture (so --tolerance, --dust, --shading\n"
    "and --scanner-edges are refused with it); --color is the colour behind transparency, --margin and\n"
    "--edges apply as usual. A page lying on a scanner's dark bed, straight or skewed, is trimmed to what\n"
    "its paper holds, and in a JPEG the compression's ringing beside an edge counts as margin. The report\n"
    "then also gives class (scan, photo, graphic, screenshot, line-art) and confidence (0 to 1); the\n"
    "result lines stay the same.\n");

} // namespace

// Every refusal goes through here, and callers return its value as it is, so a std::optional<int>
// holding 2 is what ends the run with a usage error.
int usageError(const QString &why)
{
    // qPrintable gives a temporary local 8-bit copy, which lives only until the end of this call;
    // that is why both texts are converted inside the fprintf arguments.
    std::fprintf(
        stderr, "trimora-cli: %s\n%s\n", qPrintable(why),
        qPrintable(QCoreApplication::translate("trimora-cli", "Try 'trimora-cli --help' for more information.")));
    return 2;
}

namespace {

// The command line's options and what each sets; each step returns an exit status when the program should end.
class ArgumentParser
{
public:
    // The body runs after every QCommandLineOption field below has been built by its default
    // member initializer, so addOptions sees complete options even though they are declared after
    // parser.
    explicit ArgumentParser(Options &target)
        : options(target)
    {
        // A single dash followed by letters is read as several one-letter options, so "-q0" sets
        // both --quiet and --null; long names need two dashes.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        parser.addOptions({output,  color,        jobs,         tolerance,    dust,  margin,  edges,
                           shading, scannerEdges, losslessJpeg, quiet,        help,  version, filesFrom,
                           nul,     report,       dryRun,       skipExisting, shard, preset});
    }

    // Parses; --help and --version end the program here.
    std::optional<int> parse(const QStringList &args)
    {
        // QCommandLineParser::parse treats the first element as the program name, so one is put in
        // front; without it the first real argument would be swallowed.
        if (!parser.parse(QStringList{QStringLiteral("trimora-cli")} + args))
            return usageError(parser.errorText());
        // Our own texts rather than the parser's, so that --help reads as it always has.
        if (parser.isSet(help)) {
            // toLocal8Bit converts to the terminal's encoding; the preset section is printed
            // straight after, as its own trailing section.
            std::fputs(QCoreApplication::translate("trimora-cli", Usage).toLocal8Bit().constData(), stdout);
            std::fputs(QCoreApplication::translate("trimora-cli", PresetUsage).toLocal8Bit().constData(), stdout);
            return 0;
        }
        if (parser.isSet(version)) {
            std::printf("trimora-cli %s\n", TRIMORA_VERSION);
            return 0;
        }
        // No exit status: parseArguments goes on to the remaining steps.
        return std::nullopt;
    }

    // The output folder, the flags, and the names of files given with options.
    std::optional<int> outputAndNames()
    {
        options.quiet = parser.isSet(quiet);
        options.trim.shading = parser.isSet(shading);
        options.trim.scannerEdges = parser.isSet(scannerEdges);
        // values() lists every occurrence while value() would quietly take the last one, so a
        // repeated --output is refused rather than guessed.
        if (parser.values(output).size() > 1)
            return usageError(QCoreApplication::translate("trimora-cli", "--output is given more than once"));
        // If the value of --output, --files-from or --report is one of the keys commandLine made,
        // that name's bytes could not be opened through Qt. It is refused here, and the message
        // shows the original bytes through shownPath rather than the key.
        for (const QCommandLineOption *named : {&output, &filesFrom, &report})
            if (options.rawArguments.contains(parser.value(*named)))
                return usageError(
                    QCoreApplication::translate("trimora-cli",
                                                "--%1 %2: the name is not valid UTF-8, which cannot be opened")
                        .arg(named->names().constFirst(), shownPath(options.rawArguments.value(parser.value(*named)))));
        options.trim.losslessJpeg = parser.isSet(losslessJpeg);
        // "--output=" sets the option with an empty value and is refused here; an --output that is
        // never given leaves outputFolder empty, and positionalAndChecks reports that case with
        // its own message.
        if (parser.isSet(output)) {
            options.outputFolder = parser.value(output);
            if (options.outputFolder.isEmpty())
                return usageError(QCoreApplication::translate("trimora-cli", "--output needs a folder"));
        }
        return std::nullopt;
    }

    // The colour and the trim options.
    std::optional<int> trimOptions()
    {
        // "auto" in any letter case sets autoBlank and leaves options.blank at its white default;
        // any other value must parse as a colour.
        if (parser.isSet(color)) {
            if (parser.value(color).compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
                options.trim.autoBlank = true;
            } else {
                const auto colour = parseColorArgument(parser.value(color));
                if (!colour)
                    return usageError(QCoreApplication::translate(
                        "trimora-cli",
                        "--color needs #RGB, #RGBA, #RRGGBB, #RRGGBBAA, RRGGBB, a colour name, none or auto"));
                options.blank = *colour;
            }
        }
        if (parser.isSet(tolerance)) {
            const auto percent = parseTolerance(parser.value(tolerance));
            if (!percent)
                return usageError(
                    QCoreApplication::translate("trimora-cli", "--tolerance needs a percentage from 0 to 100"));
            options.trim.tolerancePercent = *percent;
        }
        if (parser.isSet(dust)) {
            const auto mode = parseDust(parser.value(dust));
            if (!mode)
                return usageError(QCoreApplication::translate(
                    "trimora-cli", "--dust needs off, isolated or a size in pixels from 1 to 10000"));
            options.trim.dust = mode->first;
            // dustSize is set only for the size mode, so "off" or "isolated" leaves it as
            // TrimOptions had it.
            if (mode->first == TrimOptions::Dust::UpTo)
                options.trim.dustSize = mode->second;
        }
        // The name is trimmed and compared without case, so " Auto " is accepted. The conflict
        // check relies on autoBlank having been set above in this same step, which is why --color
        // auto is caught. A bad --tolerance or --dust value is reported by its own check before
        // this conflict is.
        if (parser.isSet(preset)) {
            if (parser.value(preset).trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0)
                return usageError(QCoreApplication::translate("trimora-cli", "--preset needs auto"));
            // A plain --color stays allowed with the preset; only the options the preset chooses
            // for itself are refused.
            if (parser.isSet(tolerance) || parser.isSet(dust) || parser.isSet(shading) || parser.isSet(scannerEdges)
                || options.trim.autoBlank)
                return usageError(QCoreApplication::translate(
                    "trimora-cli", "--preset auto chooses the blank colour, tolerance, dust, shading and scanner edges "
                                   "itself"));
            options.trim.automatic = true;
        }
        if (parser.isSet(margin)) {
            const auto pixels = parseMargin(parser.value(margin));
            if (!pixels)
                return usageError(
                    QCoreApplication::translate("trimora-cli", "--margin needs a number of pixels from 0 to 100000"));
            options.trim.margin = *pixels;
        }
        if (parser.isSet(edges)) {
            const auto chosen = parseEdges(parser.value(edges));
            if (!chosen)
                return usageError(QCoreApplication::translate("trimora-cli",
                                                              "--edges needs all, or a list of top, right, bottom and "
                                                              "left, separated by commas"));
            // A list that parses but selects no side, giving 0, is refused separately so the
            // message can say that one side is needed.
            if (*chosen == 0)
                return usageError(QCoreApplication::translate(
                    "trimora-cli", "--edges needs at least one of top, right, bottom and left"));
            options.trim.edges = *chosen;
        }
        return std::nullopt;
    }

    // How the run goes: workers, the list and report files, the part of a split list.
    std::optional<int> runOptions()
    {
        if (parser.isSet(jobs)) {
            bool ok = false;
            // toInt fails on anything other than a whole number, so "4x" and "" both give ok ==
            // false and are refused together with 0 and 257.
            const int n = parser.value(jobs).toInt(&ok);
            if (!ok || n < 1 || n > 256)
                return usageError(QCoreApplication::translate("trimora-cli", "--jobs needs a number from 1 to 256"));
            options.jobs = n;
        }
        // An unset option gives an empty value, which is how the rest of the program tells that no
        // list was asked for.
        options.filesFrom = parser.value(filesFrom);
        options.nulSeparated = parser.isSet(nul);
        // Order matters: -0 without --files-from is refused before the empty-value check that
        // follows, which only applies when --files-from is set.
        if (options.nulSeparated && !parser.isSet(filesFrom))
            return usageError(QCoreApplication::translate("trimora-cli", "-0 goes with --files-from"));
        if (parser.isSet(filesFrom) && options.filesFrom.isEmpty())
            return usageError(
                QCoreApplication::translate("trimora-cli", "--files-from needs a file, or - for standard input"));
        options.reportPath = parser.value(report);
        if (parser.isSet(report) && options.reportPath.isEmpty())
            return usageError(
                QCoreApplication::translate("trimora-cli", "--report needs a file, or - for standard output"));
        options.dryRun = parser.isSet(dryRun);
        options.skipExisting = parser.isSet(skipExisting);
        // Example: "2/5" splits into two parts, giving k = 2 and n = 5, which is accepted. "3" or
        // "1/2/3" does not give exactly two parts, so both ok flags stay false and the value is
        // refused. "6/5" is refused by k > n.
        if (parser.isSet(shard)) {
            const QStringList parts = parser.value(shard).split(u'/');
            bool okK = false;
            bool okN = false;
            const int k = parts.size() == 2 ? parts[0].toInt(&okK) : 0;
            const int n = parts.size() == 2 ? parts[1].toInt(&okN) : 0;
            if (!okK || !okN || n < 1 || k < 1 || k > n)
                return usageError(QCoreApplication::translate("trimora-cli", "--shard needs K/N with 1 <= K <= N"));
            options.shardIndex = k;
            options.shardCount = n;
        }
        return std::nullopt;
    }

    // The paths, and what must hold before any picture is read.
    std::optional<int> positionalAndChecks()
    {
        options.paths = parser.positionalArguments();
        // This runs after every other step, so a bad option value is reported before a missing
        // --output.
        if (options.outputFolder.isEmpty())
            return usageError(QCoreApplication::translate("trimora-cli", "--output DIR is required"));
        // isDir is false both for a path that does not exist and for one that is a file, and both
        // get this message.
        if (!QFileInfo(options.outputFolder).isDir())
            return usageError(QCoreApplication::translate("trimora-cli", "the output folder %1 does not exist")
                                  .arg(options.outputFolder));
        // Found before the run rather than at its first result: a folder that cannot be written to.
        if (!options.dryRun && !outputFolderUsable(options.outputFolder))
            return usageError(QCoreApplication::translate("trimora-cli",
                                                          "the output folder %1 cannot be written to (it is read-only)")
                                  .arg(options.outputFolder));
        // With --files-from no positional path is needed, because the list is read later and may
        // supply every picture.
        if (options.paths.isEmpty() && !parser.isSet(filesFrom))
            return usageError(QCoreApplication::translate("trimora-cli", "no picture or folder given"));
        return std::nullopt;
    }

private:
    // A reference to the caller's Options: every step writes into it, so it must outlive this
    // parser.
    Options &options;
    QCommandLineParser parser;
    const QCommandLineOption output{QStringLiteral("output"), QString(), QStringLiteral("DIR")};
    const QCommandLineOption color{QStringLiteral("color"), QString(), QStringLiteral("COLOUR")};
    const QCommandLineOption jobs{QStringLiteral("jobs"), QString(), QStringLiteral("N")};
    // --fuzz is a second name for the same option, so parser.isSet(tolerance) is true for either
    // spelling.
    const QCommandLineOption tolerance{QStringList{QStringLiteral("tolerance"), QStringLiteral("fuzz")}, QString(),
                                       QStringLiteral("P")};
    const QCommandLineOption dust{QStringLiteral("dust"), QString(), QStringLiteral("MODE")};
    const QCommandLineOption margin{QStringLiteral("margin"), QString(), QStringLiteral("N")};
    const QCommandLineOption shading{QStringLiteral("shading")};
    const QCommandLineOption scannerEdges{QStringLiteral("scanner-edges")};
    const QCommandLineOption preset{QStringLiteral("preset"), QString(), QStringLiteral("NAME")};
    const QCommandLineOption edges{QStringLiteral("edges"), QString(), QStringLiteral("LIST")};
    const QCommandLineOption losslessJpeg{QStringLiteral("lossless-jpeg")};
    const QCommandLineOption quiet{QStringList{QStringLiteral("q"), QStringLiteral("quiet")}};
    const QCommandLineOption filesFrom{QStringLiteral("files-from"), QString(), QStringLiteral("FILE")};
    // The one-letter name "0" is what makes "-0" work, together with the compacted short-option
    // mode set in the constructor.
    const QCommandLineOption nul{QStringList{QStringLiteral("0"), QStringLiteral("null")}};
    const QCommandLineOption report{QStringLiteral("report"), QString(), QStringLiteral("FILE")};
    const QCommandLineOption dryRun{QStringLiteral("dry-run")};
    const QCommandLineOption skipExisting{QStringLiteral("skip-existing")};
    const QCommandLineOption shard{QStringLiteral("shard"), QString(), QStringLiteral("K/N")};
    const QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
    const QCommandLineOption version{QStringLiteral("version")};
};

} // namespace

// The steps run strictly in the order listed, and the first one that returns an exit status ends
// parsing. Options may then be only partly filled, so callers must stop on any returned value.
std::optional<int> parseArguments(const QStringList &args, Options &options)
{
    ArgumentParser parser(options);
    if (const auto code = parser.parse(args))
        return code;
    // The list holds pointers to member functions, each called on the same parser object through
    // .*, so all of them share its parser state and the Options it fills.
    for (const auto step : {&ArgumentParser::outputAndNames, &ArgumentParser::trimOptions, &ArgumentParser::runOptions,
                            &ArgumentParser::positionalAndChecks})
        if (const auto code = (parser.*step)())
            return code;
    return std::nullopt;
}

// argv[0], the program's own name, is skipped. An argument whose bytes pass isOpenableName is
// decoded as a file name. Any other is replaced by a key and its bytes are kept, so that later
// code can look it up and report it instead of opening a mangled name.
QStringList commandLine(int argc, char *argv[], Options &options)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        if (isOpenableName(raw)) {
            arguments << QFile::decodeName(raw);
        } else {
            const QString standIn = QStringLiteral("\uFFFF%1").arg(i);
            options.rawArguments.insert(standIn, raw);
            arguments << standIn;
        }
    }
    return arguments;
}

} // namespace trimora::cli
