/*
 * Builds the origins window and its dialog for excluding by a part of a text, and keeps what it
 * shows in step with three files: the origin file, the last harvest's report and the exclusion
 * list. Reload reads all three into an OriginsModel, and RefreshExclusions reads only the
 * exclusion list again. Both set up the file watch anew afterward. File-change events are gathered
 * by a single-shot timer, and exclusions_only_ records whether anything but the exclusion list
 * changed, so the cheaper refresh is chosen when it is enough. Every change to the list goes
 * through Edit, which writes it, records what undo takes out and then refreshes the
 * strike-throughs.
 */
#include "ui/origins_window.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "engine/cp437.h"
#include "engine/exclusion_edit.h"
#include "engine/exclusion_matcher.h"
#include "engine/file_errors.h"
#include "engine/list_edits.h"
#include "engine/origin_texts.h"
#include "engine/run_report.h"
#include "ui/engine_text.h"
#include "ui/origins_model.h"
#include "ui/origins_texts.h"
#include "ui/program_icon.h"
#include "ui/setup/message_boxes.h"

namespace quarnel {

namespace {

namespace text = origins_text;

// A burst of changes (a harvest replaces the origin file, then writes its report) is read
// once.
constexpr int kReloadDelayMs = 300;

// Paths go through this both for display and for the watcher, so the watcher reports them in the
// same form that the changed handler compares with.
QString FileName(const std::string& name) { return FromEngine(name, EngineText::kFileName); }

QString Number(std::size_t n) { return QString::number(static_cast<qulonglong>(n)); }

// An empty path counts as absent; any stat failure counts as absent too.
bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Only a list that is not there is no list; one that cannot be reached (a link loop, a
// folder that may not be searched) is read, so that the reason is shown.
bool Missing(const std::string& path) {
    // Example: EACCES on a folder is not ENOENT or ENOTDIR, so the list counts as present, and
    // ReadExclusionFile then gives the error that is shown as a note.
    struct stat st {};
    return path.empty() || (stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR));
}

}  // namespace

ContainingDialog::ContainingDialog(const QString& part,
                                   std::function<QString(const QString&)> preview, QWidget* parent)
    : QDialog(parent), preview_(std::move(preview)) {
    setObjectName("ContainingDialog");
    setWindowTitle(UiText(text::kContainingTitle));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(UiText(text::kContainingLabel), this));
    Part = new QLineEdit(part, this);
    Part->setObjectName("Part");
    Part->setMaxLength(255);
    layout->addWidget(Part);
    Preview = new QLabel(this);
    Preview->setObjectName("Preview");
    layout->addWidget(Preview);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Runs on every keystroke: the preview line follows the typed part, and OK stays off while the
    // part is empty, so accept never passes an empty part.
    const auto update = [this, ok] {
        Preview->setText(preview_(Part->text()));
        ok->setEnabled(!Part->text().isEmpty());
    };
    connect(Part, &QLineEdit::textChanged, this, update);
    // Called once here so that the prefilled part has its preview before any edit.
    update();
    // At least 480 pixels wide, so a long preview line has room.
    resize(std::max(sizeHint().width(), 480), sizeHint().height());
}

OriginsWindow::OriginsWindow(Files files, QWidget* parent)
    : QWidget(parent, Qt::Window), files_(std::move(files)) {
    setObjectName("OriginsWindow");
    setWindowTitle(UiText(text::kTitle, {{"file", FileName(files_.origin_file)}}));
    setWindowIcon(ProgramIcon());

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* filter_label = new QLabel(UiText(text::kFilterLabel), this);
    Filter = new QLineEdit(this);
    Filter->setObjectName("Filter");
    Filter->setPlaceholderText(UiText(text::kFilterHint));
    Filter->setClearButtonEnabled(true);
    filter_label->setBuddy(Filter);
    OnlyNew = new QCheckBox(UiText(text::kOnlyNew), this);
    OnlyNew->setObjectName("OnlyNew");
    top->addWidget(filter_label);
    top->addWidget(Filter, 1);
    top->addWidget(OnlyNew);
    layout->addLayout(top);

    model_ = new OriginsModel(this);
    List = new QListView(this);
    List->setObjectName("List");
    // With a million rows the view must not measure each one.
    List->setUniformItemSizes(true);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setModel(model_);
    layout->addWidget(List, 1);

    Counts = new QLabel(this);
    Counts->setObjectName("Counts");
    layout->addWidget(Counts);
    Status = new QLabel(this);
    Status->setObjectName("Status");
    Status->setWordWrap(true);
    layout->addWidget(Status);

    auto* buttons = new QHBoxLayout;
    // Makes a captioned, named push button, adds it to the button row in call order, and returns
    // it.
    const auto button = [this, buttons](const char* name, Msg caption) {
        auto* b = new QPushButton(UiText(caption), this);
        b->setObjectName(name);
        buttons->addWidget(b);
        return b;
    };
    ExcludeButton = button("Exclude", text::kExclude);
    ContainingButton = button("ExcludeContaining", text::kExcludeContaining);
    UndoButton = button("Undo", text::kUndo);
    buttons->addStretch(1);
    ReloadButton = button("Reload", text::kReload);
    layout->addLayout(buttons);

    // Delete only starts ExcludeSelected, which still asks before anything is written.
    ExcludeButton->setShortcut(QKeySequence::Delete);
    UndoButton->setShortcut(QKeySequence::Undo);
    ReloadButton->setShortcut(QKeySequence::Refresh);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        Filter->setFocus();
        Filter->selectAll();
    });
    auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close_key, &QShortcut::activated, this, &QWidget::close);

    // A new filter changes rowCount, so the counts line is written again after each refilter.
    const auto refilter = [this] {
        model_->SetFilter(Filter->text(), OnlyNew->isChecked());
        UpdateCounts();
    };
    connect(Filter, &QLineEdit::textChanged, this, refilter);
    connect(OnlyNew, &QCheckBox::toggled, this, refilter);
    connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &OriginsWindow::UpdateButtons);
    // A refilter resets the model and drops the selection, so the buttons are updated then as
    // well.
    connect(model_, &QAbstractItemModel::modelReset, this, &OriginsWindow::UpdateButtons);
    connect(ExcludeButton, &QPushButton::clicked, this, [this] { ExcludeSelected(); });
    connect(ContainingButton, &QPushButton::clicked, this, &OriginsWindow::OpenContainingDialog);
    connect(UndoButton, &QPushButton::clicked, this, [this] { UndoLastExclusion(); });
    connect(ReloadButton, &QPushButton::clicked, this, &OriginsWindow::Reload);

    watcher_ = new QFileSystemWatcher(this);
    reload_timer_ = new QTimer(this);
    reload_timer_->setSingleShot(true);
    reload_timer_->setInterval(kReloadDelayMs);
    // Reloads everything if any watched path other than the exclusion list changed during the
    // burst, and otherwise only the strike-throughs; the flag is then set back for the next burst.
    connect(reload_timer_, &QTimer::timeout, this, [this] {
        exclusions_only_ ? RefreshExclusions() : Reload();
        exclusions_only_ = true;
    });
    const auto changed = [this](const QString& path) {
        // Each event restarts the 300 ms timer. Example: a harvest replaces the origin file and
        // then writes its report 100 ms later; both events clear exclusions_only_, and one full
        // Reload runs 300 ms after the last of them.
        if (path != FileName(files_.exclusion_file)) exclusions_only_ = false;
        reload_timer_->start();
    };
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);

    // The first read happens only after the model, the labels, the watcher and the timer exist,
    // since Reload uses all of them.
    resize(640, 480);
    Reload();
    Filter->setFocus();
}

OriginsWindow::~OriginsWindow() = default;

void OriginsWindow::SetFiles(Files files) {
    // For the same files nothing happens, so the undo entries and the pending reload are kept.
    if (files == files_) return;
    files_ = std::move(files);
    setWindowTitle(UiText(text::kTitle, {{"file", FileName(files_.origin_file)}}));
    // The undo entries belong to the old list, so undo is turned off for the new one.
    last_added_.clear();
    action_.clear();
    // Reload reads everything now, so a pending timer would only read again.
    reload_timer_->stop();
    exclusions_only_ = true;
    Reload();
    UpdateButtons();
}

void OriginsWindow::Watch() {
    // A file replaced by a rename is a new file: the watch goes on the name again.
    if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
    // All paths are removed and then only the existing ones are added back, so a file that
    // appeared since the last call is picked up.
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    QStringList paths;
    // The reports' folder, or before the first report the folder it will be made in.
    std::string folder;
    // The report folder is watched if it exists, otherwise its parent, so that the folder's
    // creation triggers a reload.
    if (!ReportFolder(false, &folder)) {
        const std::string parent = folder.substr(0, folder.rfind('/'));
        if (Exists(folder)) {
            paths << FileName(folder);
        } else if (Exists(parent)) {
            paths << FileName(parent);
        }
    }
    for (const std::string& file : {files_.origin_file, files_.exclusion_file}) {
        if (Exists(file)) paths << FileName(file);
    }
    // Checking for an empty list first avoids calling addPaths with nothing to add.
    if (!paths.isEmpty()) watcher_->addPaths(paths);
}

// Sets exclusion_notes_ anew on each call. A missing list means no marks and no note; an
// unreadable one means no marks and its error as a note; a cut list adds a note, and the marks
// come from the entries AppliedExclusions gives back.
std::vector<char> OriginsWindow::ExcludedMarks() {
    const OriginTexts& texts = model_->Texts();
    exclusion_notes_.clear();
    if (Missing(files_.exclusion_file)) return std::vector<char>(texts.Count(), 0);
    const ExclusionFileContents contents = ReadExclusionFile(files_.exclusion_file);
    if (contents.error) {
        exclusion_notes_ << FromEngine(ErrorText(*contents.error), EngineText::kStatus);
        return std::vector<char>(texts.Count(), 0);
    }
    bool cut = false;
    const std::vector<ExclusionEntry> rules = AppliedExclusions(contents, &cut);
    if (cut) {
        exclusion_notes_ << UiText(text::kCutExclusionList,
                                   {{"file", FileName(files_.exclusion_file)}});
    }
    return texts.MarkExcluded(ExclusionMatcher(rules));
}

void OriginsWindow::Reload() {
    // Paired with the restore at the end; no path in between returns early.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    load_notes_.clear();
    OriginTexts texts;
    // A failed load is only noted: the window still goes on with the report and the exclusion
    // list.
    if (std::optional<FileError> error = texts.Load(files_.origin_file)) {
        load_notes_ << FromEngine(ErrorText({FileStep::kReadOriginFile, std::move(*error)}),
                                  EngineText::kStatus);
    }
    std::vector<char> is_new;
    // New marks need a readable report with a replacing run that has changes. An unreadable report
    // and the lack of such a run each add a note, while a run without changes marks nothing and
    // adds no note.
    const RunRecords records = ReadRunRecords(files_.origin_file);
    if (records.error) {
        load_notes_ << UiText(
            text::kReportUnreadable,
            {{"file", FileName(records.error->file)},
             {"reason", FromEngine(records.error->reason.Shown(), EngineText::kStatus)}});
    } else if (const RunRecord* run = LastReplacingRun(records); run == nullptr) {
        load_notes_ << UiText(text::kNoReport);
    } else if (run->changes) {
        is_new = texts.MarkEqual(run->changes->added_texts);
    }
    // ExcludedMarks matches against model_->Texts(), so the texts must be in the model before the
    // exclusion marks are computed.
    model_->SetTexts(std::move(texts), std::move(is_new), {});
    model_->SetExcluded(ExcludedMarks());
    // Watched again after every read, because a file replaced since the last read is a new file.
    Watch();
    UpdateCounts();
    ShowNotes();
    QApplication::restoreOverrideCursor();
}

void OriginsWindow::RefreshExclusions() {
    model_->SetExcluded(ExcludedMarks());
    Watch();
    UpdateCounts();
    ShowNotes();
}

void OriginsWindow::UpdateCounts() {
    Counts->setText(
        UiText(text::kCounts, {{"shown", Number(static_cast<std::size_t>(model_->rowCount()))},
                               {"total", Number(model_->Texts().Count())},
                               {"new", Number(model_->NewCount())},
                               {"excluded", Number(model_->ExcludedCount())}}));
}

void OriginsWindow::UpdateButtons() {
    const bool selected = List->selectionModel()->hasSelection();
    ExcludeButton->setEnabled(selected);
    ContainingButton->setEnabled(selected);
    UndoButton->setEnabled(!last_added_.empty());
}

void OriginsWindow::ShowNotes() {
    // Status order: the last action first, then the load notes, then the exclusion notes; an empty
    // list hides the line.
    QStringList lines = load_notes_ + exclusion_notes_;
    if (!action_.isEmpty()) lines.prepend(action_);
    Status->setText(lines.join(u'\n'));
    Status->setVisible(!lines.isEmpty());
}

std::size_t OriginsWindow::PreviewRemoved(const std::vector<ExclusionEntry>& entries) const {
    // Counts only texts that the entries would strike and that are not struck yet. Example: marks
    // 1,1,0 against excluded 1,0,0 gives 1.
    const std::vector<char> marks = model_->Texts().MarkExcluded(ExclusionMatcher(entries));
    const std::vector<char>& excluded = model_->Excluded();
    std::size_t removed = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) removed += marks[i] != 0 && excluded[i] == 0;
    return removed;
}

bool OriginsWindow::Edit(bool add, const std::vector<ExclusionEntry>& entries) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Shown while the list commands wait for another program. The event loop does not run during
    // the wait, so the label is repainted at once.
    const auto waiting = [this] {
        Status->setText(UiText(text::kWaiting, {{"file", FileName(files_.exclusion_file)}}));
        Status->setVisible(true);
        Status->repaint();
    };
    const ExclusionEdit edit =
        add ? AddExclusionEntries(files_.exclusion_file, files_.others, entries, waiting)
            : RemoveExclusionEntries(files_.exclusion_file, files_.others, entries, waiting);
    QApplication::restoreOverrideCursor();
    // ShowNotes restores the status line that the waiting text replaced; a failed edit leaves the
    // undo entries as they were.
    if (!edit.error.empty()) {
        ShowNotes();
        ErrorBox(this, FromEngine(edit.error, EngineText::kStatus));
        return false;
    }
    const auto count = static_cast<std::int64_t>(edit.changed.size());
    // Chooses the text for nothing changed or the singular/plural text for the count. The raw file
    // path is filled into the engine text before the whole line is converted.
    const auto told = [&](MsgN done, Msg nothing) {
        if (edit.changed.empty()) return UiText(nothing);
        return FromEngine(Fill(Tr(done, count),
                               {{"count", std::to_string(count)}, {"file", files_.exclusion_file}}),
                          EngineText::kStatus);
    };
    if (add) {
        // Only entries that were actually added are recorded. If all were listed already, the
        // previous undo set stays.
        if (!edit.changed.empty()) last_added_ = edit.changed;
        action_ = told(text::kExcluded, text::kAlreadyListed);
    } else {
        // Any removal ends the undo, so one exclusion can be undone only once.
        last_added_.clear();
        action_ = told(text::kUndone, text::kNothingToUndo);
    }
    if (!edit.warning.empty()) action_ += u'\n' + FromEngine(edit.warning, EngineText::kStatus);
    // The strike-throughs are read back from the written list, not derived from entries.
    RefreshExclusions();
    UpdateButtons();
    return !edit.changed.empty();
}

bool OriginsWindow::ExcludeSelected() {
    // The set drops duplicate rows and orders the entries by text index, which is file order.
    std::set<std::size_t> chosen;
    for (const QModelIndex& index : List->selectionModel()->selectedIndexes()) {
        chosen.insert(model_->TextAt(index.row()));
    }
    if (chosen.empty()) return false;
    std::vector<ExclusionEntry> entries;
    for (const std::size_t i : chosen)
        entries.push_back({std::string(model_->Texts()[i]), kWholeState});
    const auto count = static_cast<std::int64_t>(entries.size());
    const QString question = FromEngine(
        Fill(Tr(text::kAskExclude, count), {{"count", std::to_string(count)},
                                            {"removed", std::to_string(PreviewRemoved(entries))}}),
        EngineText::kStatus);
    // Declining writes nothing and returns false.
    if (!AskYesNo(this, question)) return false;
    return Edit(true, entries);
}

bool OriginsWindow::ExcludeContaining(const QString& part) {
    ExclusionEntry entry{{}, kContainedState};
    // The part is stored in code page 437 with letter case as typed; a character outside that code
    // page stops here with an error box.
    if (!Utf8ToCp437(part.toStdString(), &entry.text)) {
        ErrorBox(this, UiText(text::kNotCp437, {{"text", part}}));
        return false;
    }
    return Edit(true, {entry});
}

void OriginsWindow::OpenContainingDialog() {
    const QModelIndexList selected = List->selectionModel()->selectedIndexes();
    QString part;
    if (!selected.isEmpty()) {
        // The lowest selected row is the earliest selected text, since rows keep file order.
        const QModelIndex first = *std::min_element(
            selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        // The dialog is prefilled with the shown Unicode text; ExcludeContaining converts it back
        // to code page 437.
        part = OriginsModel::Shown(model_->Texts()[model_->TextAt(first.row())]);
    }
    ContainingDialog dialog(
        part,
        [this](const QString& typed) {
            ExclusionEntry entry{{}, kContainedState};
            if (!Utf8ToCp437(typed.toStdString(), &entry.text)) {
                return UiText(text::kNotCp437, {{"text", typed}});
            }
            return UiText(text::kPreview, {{"removed", Number(PreviewRemoved({entry}))}});
        },
        this);
    // Only an accepted dialog edits the list; the part is converted again there.
    if (dialog.exec() == QDialog::Accepted) ExcludeContaining(dialog.Part->text());
}

bool OriginsWindow::UndoLastExclusion() {
    if (last_added_.empty()) return false;
    return Edit(false, last_added_);
}

}  // namespace quarnel
