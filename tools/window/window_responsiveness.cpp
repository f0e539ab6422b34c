// Measures how steadily the window thread delivers the progress display's ticks while a
// harvest runs flat out (all pauses 0): the gaps between successive ticks of the 100 ms
// timer. The target: no tick more than 50 ms late, so no gap above 150 ms; the exit status
// is 1 when it is missed.
//
//   QT_QPA_PLATFORM=offscreen build/tools/window/window_responsiveness --size 1G
//   ... --corpus DIR        a corpus made earlier with make_msgbase (its ORIGL.CFG)
//   ... --make-msgbase PATH another generator than the one built beside this tool

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "settings/settings.h"
#include "ui/main_window.h"
#include "ui/setup/message_boxes.h"

namespace {

constexpr qint64 kIntervalMs = 100;
constexpr qint64 kTargetLatenessMs = 50;

QString Option(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quarnel;
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString size = Option(args, "--size", "1G");
    QString corpus = Option(args, "--corpus");
    const QString tool = Option(args, "--make-msgbase", QFile::decodeName(QUARNEL_MAKE_MSGBASE));

    QTemporaryDir sem_dir;
    if (qEnvironmentVariableIsEmpty("QUARNEL_SEM_DIR"))
        qputenv("QUARNEL_SEM_DIR", QFile::encodeName(sem_dir.path()));
    QTemporaryDir work;
    if (corpus.isEmpty()) {
        corpus = work.filePath("corpus");
        QElapsedTimer made;
        made.start();
        QProcess generator;
        generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        generator.start(tool, {"--size", size, "-q", corpus});
        if (!generator.waitForFinished(-1) || generator.exitCode() != 0) {
            std::fprintf(stderr, "make_msgbase failed\n");
            return 2;
        }
        std::printf("corpus of %s made in %.1f s\n", qPrintable(size),
                    static_cast<double>(made.elapsed()) / 1000);
    }

    const std::string profile = work.filePath("quarnel.INI").toStdString();
    if (!OpenSettings(profile).empty()) return 2;
    TSettingsRec rec;
    rec.SysDir = work.path().toStdString();
    rec.OrigSave = work.filePath("ORIGIN.TXT").toStdString();
    rec.ConfName = QDir(corpus).filePath("ORIGL.CFG").toStdString();
    rec.ExcludeName = work.filePath("ORIGIN.EXC").toStdString();
    rec.Main = rec.Read = rec.Quarn = rec.Event = 0;
    if (!WriteSettings(rec).empty()) return 2;
    CloseSettings();
    SetMessageBoxHook([](const BoxCall& call) {
        std::fprintf(stderr, "box %s: %s\n", qPrintable(call.title), qPrintable(call.text));
        return QMessageBox::Ok;
    });

    TForm1 window(profile);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 2;
    window.SETKBSECSTATE();  // the rate too, as a user watching the run would have it

    auto* timer = window.findChild<QTimer*>("TickTimer");
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> ticks;  // ms since the start, one per tick
    ticks.reserve(100000);
    QObject::connect(timer, &QTimer::timeout, [&] { ticks.push_back(clock.elapsed()); });

    window.Form1OnCommand(kCommandStart);
    if (!QTest::qWaitFor([&] { return window.HANDLETHREAD->Terminated(); }, 30 * 60 * 1000)) {
        std::fprintf(stderr, "the run did not end within 30 minutes\n");
        return 2;
    }
    const qint64 run_ms = clock.elapsed();
    QTest::qWait(200);
    if (ticks.size() < 2) {
        std::fprintf(stderr, "the run ended before its second tick\n");
        return 2;
    }
    std::vector<qint64> gaps;
    for (std::size_t i = 1; i < ticks.size(); ++i) gaps.push_back(ticks[i] - ticks[i - 1]);
    std::vector<qint64> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const qint64 longest = sorted.back();
    const auto late = std::count_if(gaps.begin(), gaps.end(),
                                    [](qint64 g) { return g > kIntervalMs + kTargetLatenessMs; });
    std::printf("run %.1f s, %zu ticks, %s\n", static_cast<double>(run_ms) / 1000, ticks.size(),
                qPrintable(window.ToolBar1->StatusInfo1->text()));
    std::printf(
        "tick gaps: median %lld ms, 99th percentile %lld ms, longest %lld ms; %lld gaps above "
        "%lld ms\n",
        sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], longest,
        static_cast<long long>(late), kIntervalMs + kTargetLatenessMs);
    return longest <= kIntervalMs + kTargetLatenessMs ? 0 : 1;
}
