/*
 * Builds the run report dialog: a bold outcome label, a warning count label, a read-only wrapping
 * list of warnings, and a button box with Close and Copy all. SetReport rewrites all three texts
 * for each run, so one window serves every run. AllText reads the texts back from the widgets, so
 * Copy all copies exactly what is shown.
 */
#include "ui/report_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "engine/file_errors.h"
#include "ui/engine_text.h"
#include "ui/report_window_texts.h"

namespace quarnel {

namespace {

namespace text = report_text;

// Room for a warning of a usual length on one line, and for ten before the list scrolls; a
// longer warning wraps, so each stays readable whole.
constexpr int kListColumns = 100;
// Together with kListColumns this sets the list's minimum size, measured from the list's own font
// (average character width and line spacing).
constexpr int kListRows = 10;

// Converts engine bytes into a displayable name through the file-name conversion of FromEngine.
QString FileName(const std::string& name) { return FromEngine(name, EngineText::kFileName); }

}  // namespace

ReportWindow::ReportWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReportWindow"));
    setWindowTitle(UiText(text::kTitle));

    Outcome = new QLabel(this);
    Outcome->setObjectName(QStringLiteral("Outcome"));
    Outcome->setWordWrap(true);
    // Plain text, so a file name holding "<" or "&" is shown literally and is not read as markup.
    Outcome->setTextFormat(Qt::PlainText);
    Outcome->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont bold = Outcome->font();
    bold.setBold(true);
    Outcome->setFont(bold);

    Count = new QLabel(this);
    Count->setObjectName(QStringLiteral("Count"));
    Count->setTextFormat(Qt::PlainText);

    Warnings = new QPlainTextEdit(this);
    Warnings->setObjectName(QStringLiteral("Warnings"));
    Warnings->setReadOnly(true);
    Warnings->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Warnings->setAccessibleName(UiText(text::kWarningsName));
    const QFontMetrics metrics(Warnings->font());
    Warnings->setMinimumSize(metrics.averageCharWidth() * kListColumns,
                             metrics.lineSpacing() * kListRows);
    Count->setBuddy(Warnings);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    CloseBtn = buttons->button(QDialogButtonBox::Close);
    CopyBtn = buttons->addButton(UiText(text::kCopyAll), QDialogButtonBox::ActionRole);
    CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
    CopyBtn->setToolTip(UiText(text::kCopyAllHint));
    connect(CopyBtn, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(AllText()); });
    // The Close button emits the box's rejected signal; close hides the dialog without giving a
    // result.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Outcome);
    layout->addWidget(Count);
    layout->addWidget(Warnings, 1);
    layout->addWidget(buttons);
}

void ReportWindow::SetReport(const RunReport& report, bool stopped) {
    const QString file = FileName(report.origin_file);
    // The checks are made in order: a written file wins even when stopped is true; an unwritten,
    // stopped run shows only the stopped line; any other unwritten run adds its error on a second
    // line.
    if (report.origin_file_written) {
        Outcome->setText(UiText(text::kWritten, {{"file", file}}) + u'\n' +
                         FromEngine(NewOriginsText(report.new_origins), EngineText::kStatus));
    } else if (stopped) {
        Outcome->setText(UiText(text::kStopped, {{"file", file}}));
    } else {
        Outcome->setText(UiText(text::kNotWritten, {{"file", file}}) + u'\n' +
                         FromEngine(report.error, EngineText::kStatus));
    }
    // The count includes omitted warnings, but the list holds only the kept lines: 101 kept lines
    // whose last one counts 400 omitted warnings give a count of 500 over a list of 101 lines.
    const std::size_t count = WarningCount(report);
    Count->setText(count == 0 ? UiText(text::kNoWarnings)
                              : UiCount(text::kWarningCount, static_cast<std::int64_t>(count)));
    QStringList lines;
    for (const std::string& warning : WarningsBesideTheError(report))
        lines.append(FromEngine(warning, EngineText::kStatus));
    Warnings->setPlainText(lines.join(u'\n'));
    // With nothing beside the error, the list is hidden rather than shown as an empty box.
    Warnings->setVisible(!lines.isEmpty());
}

QString ReportWindow::AllText() const {
    // The outcome may itself span two lines. Each part ends with a newline, and the warnings part
    // is added only when the list has text.
    QString all = Outcome->text() + u'\n' + Count->text() + u'\n';
    if (!Warnings->toPlainText().isEmpty()) all += Warnings->toPlainText() + u'\n';
    return all;
}

}  // namespace quarnel
