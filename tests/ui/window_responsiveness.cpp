// Not a test: measures how steadily the window thread delivers the progress display's
// ticks while a harvest runs flat out (all pauses 0). Runs only when
// QUARNEL_RESPONSIVENESS_SIZE gives a corpus size for make-msgbase ("1G"), and skips
// otherwise. QUARNEL_RESPONSIVENESS_CORPUS may name a corpus made earlier instead;
// QUARNEL_MAKE_MSGBASE the generator, when it is not in its usual place.
//
//   QUARNEL_RESPONSIVENESS_SIZE=1G QT_QPA_PLATFORM=offscreen tests/window_responsiveness
//
// Reports the gaps between successive ticks of the 100 ms timer. The target: no tick more
// than 50 ms late, so no gap above 150 ms.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <vector>

#include "engine/run_values.h"
#include "settings/dialog/message_boxes.h"
#include "settings/settings.h"
#include "ui/main_window.h"

namespace quarnel {

class WindowResponsiveness : public QObject {
    Q_OBJECT

private slots:
    void ticksStayOnTimeDuringAFlatOutHarvest();
};

namespace {

constexpr qint64 kIntervalMs = 100;
constexpr qint64 kTargetLatenessMs = 50;

QString MakeMsgbase() {
    const QString given = qEnvironmentVariable("QUARNEL_MAKE_MSGBASE");
    if (!given.isEmpty()) return given;
    return QStringLiteral(QUARNEL_SOURCE_DIR "/../shared/tools/make-msgbase");
}

}  // namespace

void WindowResponsiveness::ticksStayOnTimeDuringAFlatOutHarvest() {
    const QString size = qEnvironmentVariable("QUARNEL_RESPONSIVENESS_SIZE");
    QString corpus = qEnvironmentVariable("QUARNEL_RESPONSIVENESS_CORPUS");
    if (size.isEmpty() && corpus.isEmpty())
        QSKIP("set QUARNEL_RESPONSIVENESS_SIZE (e.g. 1G) or QUARNEL_RESPONSIVENESS_CORPUS");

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
        generator.start("python3", {MakeMsgbase(), "--size", size, "-q", corpus});
        QVERIFY(generator.waitForFinished(-1));
        QCOMPARE(generator.exitCode(), 0);
        qInfo("corpus of %s made in %.1f s", qPrintable(size), double(made.elapsed()) / 1000);
    }

    const std::string profile = work.filePath("quarnel.INI").toStdString();
    QCOMPARE(OpenSettings(profile), std::string());
    TSettingsRec rec;
    rec.SysDir = work.path().toStdString();
    rec.OrigSave = work.filePath("ORIGIN.TXT").toStdString();
    rec.ConfName = QDir(corpus).filePath("ORIGL.CFG").toStdString();
    rec.ExcludeName = work.filePath("ORIGIN.EXC").toStdString();
    rec.Main = rec.Read = rec.Quarn = rec.Event = 0;
    QCOMPARE(WriteSettings(rec), std::string());
    CloseSettings();

    SetMessageBoxHook([](const BoxCall& call) {
        qWarning("box %s: %s", qPrintable(call.title), qPrintable(call.text));
        return QMessageBox::Ok;
    });

    TForm1 window(profile);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.SETKBSECSTATE();  // the rate too, as a user watching the run would have it

    auto* timer = window.findChild<QTimer*>("TickTimer");
    QVERIFY(timer != nullptr);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> ticks;  // ms since the start, one per tick
    ticks.reserve(100000);
    connect(timer, &QTimer::timeout, this, [&] { ticks.push_back(clock.elapsed()); });

    window.Form1OnCommand(kCommandStart);
    QVERIFY(QTest::qWaitFor([&] { return window.HANDLETHREAD->Terminated(); }, 30 * 60 * 1000));
    const qint64 run_ms = clock.elapsed();
    QTRY_VERIFY(window.ToolBar1->StatusInfo1->text().endsWith(" neue Origins gequarnt "));
    SetMessageBoxHook({});

    QVERIFY2(ticks.size() >= 2, "the run ended before its second tick");
    std::vector<qint64> gaps;
    for (std::size_t i = 1; i < ticks.size(); ++i) gaps.push_back(ticks[i] - ticks[i - 1]);
    std::vector<qint64> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const qint64 longest = sorted.back();
    const qint64 p99 = sorted[sorted.size() * 99 / 100];
    const qint64 late = std::count_if(gaps.begin(), gaps.end(),
                                      [](qint64 g) { return g > kIntervalMs + kTargetLatenessMs; });
    qInfo("run %.1f s, %zu ticks, %s", double(run_ms) / 1000, ticks.size(),
          qPrintable(window.ToolBar1->StatusInfo1->text()));
    qInfo(
        "tick gaps: median %lld ms, 99th percentile %lld ms, longest %lld ms; %lld gaps "
        "above %lld ms",
        sorted[sorted.size() / 2], p99, longest, late, kIntervalMs + kTargetLatenessMs);
    QVERIFY2(longest <= kIntervalMs + kTargetLatenessMs,
             qPrintable(QString("longest gap %1 ms").arg(longest)));
}

}  // namespace quarnel

QTEST_MAIN(quarnel::WindowResponsiveness)
#include "window_responsiveness.moc"
