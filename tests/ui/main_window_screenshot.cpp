// Not a test: takes the picture of the main window during a run for the documentation when
// QUARNEL_SCREENSHOT_DIR names a directory (tools/screenshot-main.sh runs it under a real X
// server), and skips otherwise. The run harvests a corpus made with make-msgbase
// (QUARNEL_MAKE_MSGBASE names the generator when it is not in its usual place).

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/run_values.h"
#include "settings/dialog/message_boxes.h"
#include "settings/settings.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"

namespace quarnel {

class MainWindowScreenshot : public QObject {
    Q_OBJECT

private slots:
    void takePictureDuringARun();
};

void MainWindowScreenshot::takePictureDuringARun() {
    const QString out_dir = qEnvironmentVariable("QUARNEL_SCREENSHOT_DIR");
    if (out_dir.isEmpty()) QSKIP("QUARNEL_SCREENSHOT_DIR is not set");
    QVERIFY(QDir().mkpath(out_dir));

    QTemporaryDir sem_dir;
    if (qEnvironmentVariableIsEmpty("QUARNEL_SEM_DIR"))
        qputenv("QUARNEL_SEM_DIR", QFile::encodeName(sem_dir.path()));

    QTemporaryDir work;
    const QString corpus = work.filePath("fido");
    QString tool = qEnvironmentVariable("QUARNEL_MAKE_MSGBASE");
    if (tool.isEmpty()) tool = QStringLiteral(QUARNEL_SOURCE_DIR "/../shared/tools/make-msgbase");
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    generator.start("python3", {tool, "--size", "256M", "--files", "4", "-q", corpus});
    QVERIFY(generator.waitForFinished(-1));
    QCOMPARE(generator.exitCode(), 0);

    const std::string profile = work.filePath("quarnel.INI").toStdString();
    QCOMPARE(OpenSettings(profile), std::string());
    TSettingsRec rec;
    rec.SysDir = work.path().toStdString();
    rec.OrigSave = work.filePath("ORIGIN.TXT").toStdString();
    rec.ConfName = QDir(corpus).filePath("ORIGL.CFG").toStdString();
    rec.ExcludeName = work.filePath("ORIGIN.EXC").toStdString();
    rec.Main = rec.Read = rec.Event = 0;
    rec.Quarn = 1;  // a pause per batch of lines: a run of some seconds
    QCOMPARE(WriteSettings(rec), std::string());
    CloseSettings();
    SetMessageBoxHook([](const BoxCall&) { return QMessageBox::Ok; });

    TForm1 window(profile);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.SETKBSECSTATE();
    window.Form1OnCommand(kCommandStart);

    // Mid-run: both bars part-way, a file name and a rate on screen.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const int file = window.AktFile->Position();
            return window.Gesamt->Position() >= 40 && file >= 30 && file <= 70 &&
                   window.KBSLabel->text().endsWith(" KB/s");
        },
        60000));
    const QString path = QDir(out_dir).filePath("main-window.png");
    QVERIFY(window.grab().save(path));
    qInfo("%s", qPrintable(path));
    // Closing ends the run.
    window.close();
    SetMessageBoxHook({});
}

}  // namespace quarnel

QTEST_MAIN(quarnel::MainWindowScreenshot)
#include "main_window_screenshot.moc"
