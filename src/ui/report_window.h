#pragma once

#include <QDialog>
#include <QString>

#include "ui/run_report.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quarnel {

// The report of the last run, opened from status line 1 (a click) or the menu: the outcome
// first (written or not, and why), then how many warnings the run met, then each warning
// naming its file, one per line. Every text may be selected and copied; "Copy all" puts the
// whole report on the clipboard. Not modal: the main window goes on meanwhile. Owned by the
// main window, which fills it anew for each run. Window thread only.
class ReportWindow : public QDialog {
    Q_OBJECT

public:
    explicit ReportWindow(QWidget* parent = nullptr);

    // Fills the window from a run's report; stopped: the user stopped the run before it
    // wrote.
    void SetReport(const RunReport& report, bool stopped);
    // The whole report as plain text: the outcome, the count, the warnings.
    QString AllText() const;

    QLabel* Outcome;
    QLabel* Count;
    QPlainTextEdit* Warnings;
    QPushButton* CopyBtn;
    QPushButton* CloseBtn;
};

}  // namespace quarnel
