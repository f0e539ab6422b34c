// The status lines: texts from worker threads reach the edit field coalesced, latest first.

#include "ui/status_line.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <string>
#include <thread>

namespace quarnel {

class StatusLineTest : public QObject {
    Q_OBJECT

private slots:
    void burstWhileWindowThreadIsBusyGivesOneUpdate();
    void burstWhileWindowThreadRunsEndsWithLastText();
    void textsAreUtf8();
};

void StatusLineTest::burstWhileWindowThreadIsBusyGivesOneUpdate() {
    QLineEdit edit;
    StatusLine line(&edit);
    QSignalSpy changes(&edit, &QLineEdit::textChanged);

    // The window thread does not look at its queue while the worker writes.
    std::thread worker([&line] {
        for (int i = 1; i <= 10000; ++i) line.Show("Lese Origins aus " + std::to_string(i));
    });
    worker.join();
    QCOMPARE(changes.count(), 0);

    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(edit.text(), QString("Lese Origins aus 10000"));

    // Nothing more was queued.
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 1);
}

void StatusLineTest::burstWhileWindowThreadRunsEndsWithLastText() {
    QLineEdit edit;
    StatusLine line(&edit);
    QSignalSpy changes(&edit, &QLineEdit::textChanged);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= 10000; ++i) line.Show("Posts : " + std::to_string(i));
        done = true;
    });
    while (!done) QCoreApplication::processEvents();
    worker.join();
    QCoreApplication::processEvents();

    QCOMPARE(edit.text(), QString("Posts : 10000"));
    // Each update shows a text that is newer than the one before, and far fewer updates
    // than texts reach the field.
    QVERIFY2(changes.count() < 10000, qPrintable(QString::number(changes.count())));
    int previous = 0;
    for (const QList<QVariant>& change : changes) {
        const int number = change.at(0).toString().mid(8).toInt();
        QVERIFY2(number > previous, qPrintable(change.at(0).toString()));
        previous = number;
    }
}

void StatusLineTest::textsAreUtf8() {
    QLineEdit edit;
    StatusLine line(&edit);
    line.Show("L\xc3\xb6sche unerw\xc3\xbcnschte Origins ");
    QCoreApplication::processEvents();
    QCOMPARE(edit.text(), QString::fromUtf8("Lösche unerwünschte Origins "));
    QCOMPARE(edit.cursorPosition(), 0);
}

}  // namespace quarnel

QTEST_MAIN(quarnel::StatusLineTest)
#include "status_line_test.moc"
