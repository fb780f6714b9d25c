// Scenes drawn by the pgl-draw program, compared pixel for pixel with golden
// images that a person has looked at. To remake one after a deliberate
// change: pgl-draw tests/data/pgl/NAME.pgl tests/data/pgl/NAME.png, look at
// the result, and commit it with the change.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <string>

#include "src/lib/pgl/tests/pgl_calls_support.h"

namespace {

const QString kDataDir = QStringLiteral(ZEL_TEST_DATA_DIR "/data/pgl/");

// The program runs as a separate process, so a crash in it shows up as a failed run and does not
// end the tests.
QString drawProgram()
{
    return QStringLiteral(ZEL_BINARY_DIR "/tools/pgl-draw/pgl-draw");
}

// An exit code of -1 means that the program did not start, did not finish in time or crashed. The
// codes expected below are 0 for a script without errors, 3 when lines were reported, and 2 for
// wrong usage or a script that cannot be found.
struct DrawRun {
    int exit_code = -1;
    QString errors;
};

DrawRun runDraw(const QString &script, const QString &out)
{
    QProcess process;
    process.start(drawProgram(), {script, out});
    DrawRun run;
    // Also false when the program could not be started. After a timeout the process is killed and
    // waited for, so that the QProcess object is not destroyed while its child still runs.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // After a crash exitCode() has no meaning, so -1 is kept.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// First differing pixel, as text; empty when the images are the same.
std::string difference(const QImage &got, const QImage &want)
{
    // The sizes must agree before the loop, which uses the bounds of one image to read both.
    if (got.size() != want.size())
        return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + " instead of " +
            std::to_string(want.width()) + "x" + std::to_string(want.height());
    // One common format, so that a PNG stored in another pixel format does not count as a
    // difference.
    const QImage a = got.convertToFormat(QImage::Format_ARGB32);
    const QImage b = want.convertToFormat(QImage::Format_ARGB32);
    // Goes row by row, so the pixel reported is the leftmost one in the topmost row that differs.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is %08x instead of %08x", x, y, a.pixel(x, y),
                              b.pixel(x, y));
                return text;
            }
    return {};
}

TEST(PglDrawScenes, MatchGoldenImages)
{
    ASSERT_TRUE(QFileInfo::exists(drawProgram())) << "build the pgl-draw target first";
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    for (const char *scene : {"text_cells", "shapes", "scroll_clip_caret"}) {
        SCOPED_TRACE(scene);
        const QString name = QString::fromLatin1(scene);
        const QString produced = out.filePath(name + ".png");
        const DrawRun run = runDraw(kDataDir + name + ".pgl", produced);
        // A reported script line gives exit code 3, so a scene also fails when its script has a
        // line the program cannot run.
        ASSERT_EQ(run.exit_code, 0) << run.errors.toStdString();
        QImage got(produced), want(kDataDir + name + ".png");
        // Two images that failed to load are both null, have the same size and would compare as
        // equal, so both are checked first.
        ASSERT_FALSE(want.isNull());
        ASSERT_FALSE(got.isNull());
        EXPECT_EQ(difference(got, want), "");
    }
}

TEST(PglDrawScenes, BadLinesAreReportedAndSkipped)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString script = out.filePath("bad.pgl");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("size 16 8\n"
               "font DejaVuSansMono 8 5\n"
               "fill 0 0 8 16 0x0000FF\n"
               "fill 0 0 eight 16 0xFF0000\n"      // not a number
               "text 0 0 \"unterminated\n"         // no closing quote
               "text 0 0 \"\\uZZ12\"\n"            // bad escape
               "size 99999999 2\n"                 // too large, and after drawing
               "wobble 1 2\n"                      // no such command
               "scroll 0 -1 0 0 99999999999 16\n"  // beyond any frame
               "fill 0 0 8 4000000000 0x00FF00\n"  // a colour-sized coordinate
               "text 0 4294967295 \"x\"\n");
    file.close();
    const QString produced = out.filePath("bad.png");
    const DrawRun run = runDraw(script, produced);
    EXPECT_EQ(run.exit_code, 3);
    // The colons on both sides keep a line number from matching as part of a longer one.
    for (int line : {4, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_TRUE(run.errors.contains(QStringLiteral(":%1:").arg(line))) << line;
    EXPECT_FALSE(run.errors.contains(QStringLiteral(":3:")));
    // The lines that could be read were drawn.
    QImage got(produced);
    ASSERT_EQ(got.size(), QSize(16, 8));
    EXPECT_EQ(got.pixel(15, 7), 0xFFFF0000u);
}

// Random commands with numbers from every range, and random bytes in the
// texts: the program reports what it cannot run and never crashes.
TEST(PglDrawScenes, RandomScriptsRunToTheEnd)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const char *commands[] = {"font",  "colors", "clip",   "text",   "texta", "textout", "fill",
                              "brush", "line",   "invert", "scroll", "caret", "size",    "nonsense"};
    const long numbers[] = {0, 1, -1, 7, 18, 9, 100, -100, 4096, 100000, -100000, 2147483647, 0xFFFFFF};
    // A fixed seed gives the same script on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps, so the result is taken
        // from bit 8 upwards.
        return (seed >> 8) & 0xFFFF;
    };
    std::string script = "size 64 32\nfont DejaVuSansMono 10 6\n";
    for (int i = 0; i < 1500; ++i) {
        script += commands[next() % (sizeof commands / sizeof *commands)];
        const int words = static_cast<int>(next() % 8);
        for (int k = 0; k < words; ++k)
            script += " " + std::to_string(numbers[next() % (sizeof numbers / sizeof *numbers)]);
        if (next() % 3 == 0) {
            script += " \"";
            const int length = static_cast<int>(next() % 12);
            for (int k = 0; k < length; ++k) {
                // Good and broken escapes, a raw two-byte UTF-8 character and a lone backslash,
                // which can join with the next piece or with the closing quote.
                static const char pieces[][8] = {"a",  "\\u4E00", "\\x",      "\\xC4", "\\u0301",
                                                 "\\", "\\\"",    "\xC3\xA9", " "};
                script += pieces[next() % (sizeof pieces / sizeof *pieces)];
            }
            // About one text in four is left without its closing quote.
            if (next() % 4)
                script += "\"";
        }
        script += "\n";
    }
    const QString path = out.filePath("random.pgl");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.data(), static_cast<qint64>(script.size()));
    file.close();
    const DrawRun run = runDraw(path, out.filePath("random.png"));
    // Either code is right for a random script; a crash or a timeout would give -1. The error text
    // is cut because there can be an error for almost any line.
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 3) << run.exit_code << run.errors.toStdString().substr(0, 2000);
    EXPECT_TRUE(QFileInfo::exists(out.filePath("random.png")));
}

TEST(PglDrawScenes, UsageAndMissingScript)
{
    QProcess process;
    // No arguments at all is a usage error, and it shares exit code 2 with a missing script.
    process.start(drawProgram(), {});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_EQ(runDraw(QStringLiteral("/nonexistent/scene.pgl"), QStringLiteral("/tmp/x.png")).exit_code, 2);
}

}  // namespace
