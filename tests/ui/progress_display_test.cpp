// The progress display: what the bars and the rate label show tick by tick.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_font.h"
#include "engine/run_values.h"
#include "ui/main_window.h"
#include "ui/main_window_texts.h"
#include "ui/progress_bar.h"

namespace quarnel {

namespace text = main_window_text;

// Drives the main window's progress display through TForm1 and checks what its two ProgressBar
// members and its rate label end up showing. Most slots call AKTUALISIERE with a file name, the
// two percentages and a rate, as one tick would. The timer slots instead fill the shared Quarn run
// values and call Form1OnTimer, then zero those values again because they outlive each test. init
// builds a fresh window on an INI path inside a new temporary directory before every slot.
// Data-driven slots pair each list of inputs with the state expected after every step.
class ProgressDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void barsMoveOnlyWhenTheirValueRose_data();
    void barsMoveOnlyWhenTheirValueRose();
    void fileNameShownOnlyWhenItChanged_data();
    void fileNameShownOnlyWhenItChanged();
    void longFileNameLosesItsMiddle_data();
    void longFileNameLosesItsMiddle();
    void rateLabelKeepsItsTextWhileTheRateIsZero();
    void rateLabelShowsTheTimeLeft_data();
    void rateLabelShowsTheTimeLeft();
    void timerTickShowsTheRunValues();
    void barsPaintTheirPartsAndInverseText();
    void positionsOutsideTheRangeShowAsTheEnds_data();
    void positionsOutsideTheRangeShowAsTheEnds();
    void percentIsNeverShortened_data();
    void percentIsNeverShortened();

private:
    // cleanup resets window_ before this, so the window is gone before its folder is removed.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TForm1> window_;
};

void ProgressDisplayTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    window_ = std::make_unique<TForm1>(dir_->filePath("quarnel.INI").toStdString());
}

void ProgressDisplayTest::cleanup() {
    window_.reset();
    dir_.reset();
}

using Percents = QList<int>;

// A bar moves when its new value is above the value it was last given, not above its position: in
// falls_then_rises the drop to 5 leaves 90 shown, and the rise from 5 to 20 moves the bar down to
// 20.
void ProgressDisplayTest::barsMoveOnlyWhenTheirValueRose_data() {
    QTest::addColumn<Percents>("values");
    QTest::addColumn<Percents>("shown");
    QTest::newRow("falls_then_rises")
        << Percents{10, 40, 90, 5, 20} << Percents{10, 40, 90, 90, 20};
    QTest::newRow("first_tick_at_zero") << Percents{0, 0} << Percents{0, 0};
    QTest::newRow("same_value_twice") << Percents{30, 30, 31} << Percents{30, 30, 31};
    // A second run after one that ended at 100 starts at 0 again.
    QTest::newRow("second_run_after_100")
        << Percents{60, 100, 0, 0, 7} << Percents{60, 100, 100, 100, 7};
    // 2 and 1 each fall from the value before, so 80 stays; 3 rises from 1 and is shown although
    // it lies below 80.
    QTest::newRow("rise_below_position") << Percents{80, 2, 1, 3} << Percents{80, 80, 80, 3};
}

void ProgressDisplayTest::barsMoveOnlyWhenTheirValueRose() {
    QFETCH(Percents, values);
    QFETCH(Percents, shown);
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Every percentage in the rows lies in 0..100, so the cast to std::uint8_t loses nothing.
        const auto value = static_cast<std::uint8_t>(values[i]);
        // Both bars follow the same rule, each on its own value.
        window_->AKTUALISIERE("", value, value, 0);
        QCOMPARE(window_->AktFile->Position(), shown[i]);
        QCOMPARE(window_->Gesamt->Position(), shown[i]);
    }
    // A last tick with a file value of 0 falls for the file bar, which keeps its last position,
    // while 50 lies above every row's last value, so the total bar moves to 50.
    window_->AKTUALISIERE("", 0, 50, 0);
    QCOMPARE(window_->AktFile->Position(), shown.back());
    QCOMPARE(window_->Gesamt->Position(), 50);
}

void ProgressDisplayTest::fileNameShownOnlyWhenItChanged_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("shown");
    // An empty name on the first tick counts as no change, so the bar keeps its starting caption.
    QTest::newRow("first_tick_empty_name") << QStringList{""} << QStringList{"Dateiname"};
    QTest::newRow("new_file") << QStringList{"", "D:\\MAIL\\A.SQD", "D:\\MAIL\\B.JDT"}
                              << QStringList{"Dateiname", "D:\\MAIL\\A.SQD", "D:\\MAIL\\B.JDT"};
    // Names are compared case-sensitively, so a change of case alone is written.
    QTest::newRow("case_only_change")
        << QStringList{"/mail/a.sqd", "/mail/A.SQD"} << QStringList{"/mail/a.sqd", "/mail/A.SQD"};
    QTest::newRow("name_kept_after_run")
        << QStringList{"X.MSG", "X.MSG", "X.MSG"} << QStringList{"X.MSG", "X.MSG", "X.MSG"};
}

void ProgressDisplayTest::fileNameShownOnlyWhenItChanged() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, shown);
    for (qsizetype i = 0; i < names.size(); ++i) {
        window_->AKTUALISIERE(names[i].toStdString(), 0, 0, 0);
        QCOMPARE(window_->AktFile->Caption(), shown[i]);
        QCOMPARE(window_->AktFile->DisplayText(), shown[i]);
    }
    // The same name again does not write the text anew.
    window_->AktFile->SetCaption("anders");
    window_->AKTUALISIERE(names.back().toStdString(), 0, 0, 0);
    QCOMPARE(window_->AktFile->Caption(), QString("anders"));
}

// The file bar names the file as it is on disk; a name too long for the bar keeps its start
// and its file name, with an ellipsis between.
void ProgressDisplayTest::longFileNameLosesItsMiddle_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("fits") << "/srv/fido/Area_0001.sqd" << false;
    QTest::newRow("deep folder")
        << "/var/spool/fido/echomail/zone2/net240/node1/squish/some_more/and_more/folders/"
           "Linux_Users.SQD"
        << true;
    QTest::newRow("long file name") << "/srv/" + QString(200, u'x') + "_Last_Part.jdt" << true;
}

void ProgressDisplayTest::longFileNameLosesItsMiddle() {
    QFETCH(QString, name);
    QFETCH(bool, shortened);
    // The name goes in as file-system bytes through QFile::encodeName, and the caption must decode
    // back to the same QString.
    window_->AKTUALISIERE(QFile::encodeName(name).toStdString(), 0, 0, 0);
    QCOMPARE(window_->AktFile->Caption(), name);
    const QString shown = window_->AktFile->ShownText();
    // The test takes the bar's width less two pixels as the room for text, and the shown text must
    // fit it.
    const int room = window_->AktFile->width() - 2;
    QVERIFY2(window_->AktFile->fontMetrics().horizontalAdvance(shown) <= room, qPrintable(shown));
    if (!shortened) {
        QCOMPARE(shown, name);
        return;
    }
    // The shortened text must hold a U+2026 ellipsis with more than four characters of the path
    // before it and more than eight after it, matching the full name's start and end.
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    QVERIFY2(cut > 4, qPrintable(shown));
    QVERIFY2(name.startsWith(shown.left(cut)), qPrintable(shown));
    const QString end = shown.mid(cut + 1);
    QVERIFY2(name.endsWith(end), qPrintable(shown));
    QVERIFY2(end.size() > 8, qPrintable(shown));
}

void ProgressDisplayTest::rateLabelKeepsItsTextWhileTheRateIsZero() {
    QLabel* label = window_->KBSLabel;
    // A rate of 0 leaves the label as it was: the first tick keeps its starting text, and the
    // zeros after 1500 keep 1500. Any other value, negative or the largest int32, is written as it
    // comes.
    const std::int32_t rates[] = {0, 1500, 0, 0, -3, 2147483647};
    const char* shown[] = {"KBSLabel",  "1500 KB/s", "1500 KB/s",
                           "1500 KB/s", "-3 KB/s",   "2147483647 KB/s"};
    for (std::size_t i = 0; i < std::size(rates); ++i) {
        window_->AKTUALISIERE("", 0, 0, rates[i]);
        QCOMPARE(label->text(), QString(shown[i]));
    }
    // Written while hidden; showing is the KBSek command's business.
    QVERIFY(label->isHidden());
}

// Once the rest of the run can be estimated (a rate, bytes read and bytes still to read), the
// rate label shows the time left beside the rate; at the run's end the rate stays alone.
void ProgressDisplayTest::rateLabelShowsTheTimeLeft_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("read");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("shown");
    // 10 MiB total less 1 MiB read leaves 9216 KB, which at 1024 KB/s takes 9 s, shown as 0:09.
    QTest::newRow("nine seconds") << qint64(10 << 20) << qint64(1 << 20) << 1024
                                  << "1024 KB/s, noch 0:09";
    // 999 bytes at 1 KB/s take just under a second; the expected 0:01 shows that the time is
    // rounded up.
    QTest::newRow("rounded up") << qint64(1000) << qint64(1) << 1 << "1 KB/s, noch 0:01";
    QTest::newRow("over a minute")
        << qint64(65 << 20) << qint64(1) << 1024 << "1024 KB/s, noch 1:05";
    // 3725 MiB less one byte at 1024 KB/s rounds up to 3725 s, that is 1 hour, 2 minutes and 5
    // seconds; past an hour the text gains an hours field.
    QTest::newRow("over an hour") << qint64(3725LL << 20) << qint64(1) << 1024
                                  << "1024 KB/s, noch 1:02:05";
    // With nothing read, nothing left or no total size, no estimate is made and only the rate
    // shows; a zero rate leaves the label's starting text.
    QTest::newRow("nothing read yet") << qint64(1 << 20) << qint64(0) << 1024 << "1024 KB/s";
    QTest::newRow("all read") << qint64(1 << 20) << qint64(1 << 20) << 1024 << "1024 KB/s";
    QTest::newRow("no size known") << qint64(0) << qint64(5) << 1024 << "1024 KB/s";
    QTest::newRow("no rate yet") << qint64(1 << 20) << qint64(5) << 0 << "KBSLabel";
}

void ProgressDisplayTest::rateLabelShowsTheTimeLeft() {
    QFETCH(qint64, total);
    QFETCH(qint64, read);
    QFETCH(int, rate);
    QFETCH(QString, shown);
    // Quarn holds the run values the timer tick reads; they are shared between tests, so they are
    // zeroed at the end.
    Quarn.BytesTotal = total;
    Quarn.BytesRead = read;
    Quarn.KBPerSec = rate;
    window_->Form1OnTimer();
    QCOMPARE(window_->KBSLabel->text(), shown);
    // The label must be at least as wide as its text, so the time left is not clipped.
    QVERIFY(window_->KBSLabel->width() >=
            window_->KBSLabel->fontMetrics().horizontalAdvance(window_->KBSLabel->text()));
    // A clean run end drops the time left and leaves only the rate, or the starting text when no
    // rate was ever written.
    RunReport clean;
    clean.origin_file_written = true;
    window_->RunEnded(clean);
    QCOMPARE(window_->KBSLabel->text(),
             rate == 0 ? QString("KBSLabel") : QString("%1 KB/s").arg(rate));
    Quarn.BytesTotal = 0;
    Quarn.BytesRead = 0;
    Quarn.KBPerSec = 0;
}

void ProgressDisplayTest::timerTickShowsTheRunValues() {
    Quarn.CurrentFile.Set("/MAIL/\xc4REA.SQD");  // a Latin-1 byte, as a file system may give it
    Quarn.FilePercent = 30;
    Quarn.TotalPercent = 12;
    Quarn.KBPerSec = 777;
    window_->Form1OnTimer();
    // The caption is the raw name bytes decoded with QFile::decodeName.
    QCOMPARE(window_->AktFile->Caption(), QFile::decodeName(QByteArray("/MAIL/\xc4REA.SQD")));
    QCOMPARE(window_->AktFile->Position(), 30);
    QCOMPARE(window_->Gesamt->Position(), 12);
    // The total bar's text is the percentage, a space and a percent sign.
    QCOMPARE(window_->Gesamt->DisplayText(), QString("12 %"));
    QCOMPARE(window_->KBSLabel->text(), QString("777 KB/s"));
    Quarn.CurrentFile.Set("");
    Quarn.FilePercent = 0;
    Quarn.TotalPercent = 0;
    Quarn.KBPerSec = 0;
}

namespace {

// Returns true at the first pixel in the inclusive area whose colour matches exactly.
bool Has(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

}  // namespace

void ProgressDisplayTest::barsPaintTheirPartsAndInverseText() {
    const QColor blue(0, 0, 255), cyan(0, 255, 255), yellow(255, 255, 0);

    // AktFile at 40 %: yellow from the left, blue to the right.
    window_->AKTUALISIERE("", 40, 50, 0);
    const QImage file = window_->AktFile->grab().toImage();
    const int inner_width = window_->AktFile->width() - 2;
    // The filled width is 40 % of the inner width rounded to nearest: with an inner width of 198
    // it is (198 * 40 + 50) / 100 = 79 pixels.
    QCOMPARE(window_->AktFile->FilledRect().width(), (inner_width * 40 + 50) / 100);
    QCOMPARE(file.pixelColor(5, 5), yellow);
    QCOMPARE(file.pixelColor(inner_width - 8, 5), blue);

    // Gesamt at 50 %: blue from the bottom, cyan above; "50 %" sits across the border and is
    // drawn cyan on the blue part and blue on the cyan part.
    const QImage total = window_->Gesamt->grab().toImage();
    const QRect filled = window_->Gesamt->FilledRect();
    // The total bar fills upwards: its filled part ends on the row above the bottom border, and
    // its height is rounded the same way.
    QCOMPARE(filled.bottom(), window_->Gesamt->height() - 2);
    QCOMPARE(filled.height(), ((window_->Gesamt->height() - 2) * 50 + 50) / 100);
    QCOMPARE(total.pixelColor(4, window_->Gesamt->height() - 4), blue);
    QCOMPARE(total.pixelColor(4, 4), cyan);
    // The strips six rows above and below the fill's top edge, at x 8 to 39, must each hold text
    // in the colour opposite to the background there.
    const int middle = filled.top();
    const QRect text_above(8, middle - 6, 32, 6);
    const QRect text_below(8, middle, 32, 6);
    QVERIFY(Has(total, text_above, blue));
    QVERIFY(Has(total, text_below, cyan));
}

void ProgressDisplayTest::positionsOutsideTheRangeShowAsTheEnds_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("full");
    QTest::newRow("below_0") << -5 << "0 %" << false;
    QTest::newRow("0") << 0 << "0 %" << false;
    QTest::newRow("100") << 100 << "100 %" << true;
    QTest::newRow("above_100") << 250 << "100 %" << true;
}

void ProgressDisplayTest::positionsOutsideTheRangeShowAsTheEnds() {
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(bool, full);
    window_->Gesamt->SetPosition(position);
    // Position keeps the value as given; only the text and the fill clamp it to 0..100.
    QCOMPARE(window_->Gesamt->Position(), position);
    QCOMPARE(window_->Gesamt->DisplayText(), text);
    // Below the range nothing is filled; above it the fill takes the whole inner height.
    QCOMPARE(window_->Gesamt->FilledRect().height(), full ? window_->Gesamt->height() - 2 : 0);
}

// A percentage is drawn whole: at the window's own size it fits at any desktop font, and a
// bar made too narrow for it draws it smaller rather than cut.
void ProgressDisplayTest::percentIsNeverShortened_data() {
    QTest::addColumn<int>("point_size");
    QTest::addColumn<int>("bar_width");  // 0: as the window lays it out
    QTest::newRow("default font") << 0 << 0;
    QTest::newRow("11 pt") << 11 << 0;
    QTest::newRow("12 pt") << 12 << 0;
    QTest::newRow("20 pt") << 20 << 0;
    QTest::newRow("11 pt, bar of 30") << 11 << 30;
    QTest::newRow("20 pt, bar of 12") << 20 << 12;
}

void ProgressDisplayTest::percentIsNeverShortened() {
    QFETCH(int, point_size);
    QFETCH(int, bar_width);
    // The font size is set before the window is rebuilt, so the new window lays itself out with
    // that font.
    const test::AppFontSize font_size(point_size);
    const QFont font = QApplication::font();
    window_.reset();
    window_ = std::make_unique<TForm1>(dir_->filePath("quarnel.INI").toStdString());
    ProgressBar* bar = window_->Gesamt;
    // A forced narrow width leaves the bar too small for the text in its own font, so TextFont
    // must shrink instead.
    if (bar_width > 0) bar->resize(bar_width, bar->height());
    bar->SetPosition(100);
    // 100 % is the widest percentage, and it must appear whole, not elided.
    QCOMPARE(bar->ShownText(), QString("100 %"));
    const int room = bar->width() - 2;
    QVERIFY2(QFontMetrics(bar->TextFont()).horizontalAdvance(bar->ShownText()) <= room,
             qPrintable(QString::number(room)));
    // At the width the layout chose, the text fits without shrinking, so TextFont is the bar's own
    // font.
    if (bar_width == 0) QCOMPARE(bar->TextFont(), bar->font());  // laid out to fit as it is
}

}  // namespace quarnel

QTEST_MAIN(quarnel::ProgressDisplayTest)
#include "progress_display_test.moc"
