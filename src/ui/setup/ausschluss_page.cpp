#include "ui/setup/ausschluss_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/line_reader.h"
#include "engine/list_edits.h"
#include "engine/origin_file_claim.h"
#include "ui/engine_text.h"
#include "ui/setup/bottom_layout.h"
#include "ui/setup/button_icons.h"
#include "ui/setup/cp437.h"
#include "ui/setup/design_units.h"
#include "ui/setup/file_chooser.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/setup_texts.h"

namespace quarnel {

namespace {

constexpr int kMaxEntry = 80;
constexpr int kButtonWidth = 32;
constexpr int kButtonHeight = 26;
// While DelSB pauses, the window is repainted at least this often.
constexpr qint64 kRepaintEveryMs = 50;

constexpr std::uint8_t kUnchecked = kWholeState;
constexpr std::uint8_t kChecked = kContainedState;
constexpr std::uint8_t kGrayed = kGrayedState;
// The state byte an entry was read with: an inactive one is saved as it came until the
// user changes the entry's mark.
constexpr int kReadStateRole = Qt::UserRole + 1;

// A button that shows only its icon: the tooltip, and the name a screen reader says.
QToolButton* MakeButton(QWidget* parent, const char* name, Msg hint, Msg accessible_name,
                        IconRole icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(UiText(hint));
    button->setAccessibleName(UiText(accessible_name));
    button->setIcon(ButtonIcon(icon, button));
    button->setIconSize(QSize(20, 20));
    return button;
}

std::string ItemBytes(const QListWidgetItem* item) {
    return item->data(Qt::UserRole).toByteArray().toStdString();
}

// An inactive entry acts as a grayed one does, not at all, and is shown so.
Qt::CheckState StateToCheck(std::uint8_t state) {
    switch (KindOfState(state)) {
        case ExclusionKind::kWhole:
            return Qt::Unchecked;
        case ExclusionKind::kContained:
            return Qt::Checked;
        case ExclusionKind::kGrayed:
        case ExclusionKind::kInactive:
            break;
    }
    return Qt::PartiallyChecked;
}

std::uint8_t CheckToState(Qt::CheckState check) {
    switch (check) {
        case Qt::Checked:
            return kChecked;
        case Qt::PartiallyChecked:
            return kGrayed;
        default:
            return kUnchecked;
    }
}

QListWidgetItem* MakeItem(const std::string& text, std::uint8_t state) {
    auto* item = new QListWidgetItem(DecodeCp437(text));
    item->setData(Qt::UserRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(StateToCheck(state));
    item->setData(kReadStateRole, static_cast<int>(state));
    return item;
}

// The state byte to save: the one read while the mark is as it was shown.
std::uint8_t ItemState(const QListWidgetItem* item) {
    const auto read = static_cast<std::uint8_t>(item->data(kReadStateRole).toInt());
    return item->checkState() == StateToCheck(read) ? read : CheckToState(item->checkState());
}

}  // namespace

TAusschluss_Page::TAusschluss_Page(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Ausschluss_Page"));
    using namespace setup_texts;

    LoadSB = MakeButton(this, "LoadSB", kLoadSBHint, kLoadSBName, IconRole::kOpenFile);
    DelSB = MakeButton(this, "DelSB", kDelSBHint, kDelSBName, IconRole::kRemove);
    AddSB = MakeButton(this, "AddSB", kAddSBHint, kAddSBName, IconRole::kAdd);

    Entry = new QLineEdit(this);
    Entry->setObjectName(QStringLiteral("Entry"));
    Entry->setMaxLength(kMaxEntry);
    Entry->setToolTip(UiText(kEntryHint));
    Entry->setAccessibleName(UiText(kEntryName));
    Entry->setValidator(new Cp437EntryValidator(Entry));

    ExcListBox = new QListWidget(this);
    ExcListBox->setObjectName(QStringLiteral("ExcListBox"));
    ExcListBox->setToolTip(UiText(kExcListBoxHint) + u'\n' + UiText(kMarksHint));
    ExcListBox->setAccessibleName(UiText(kExcListBoxName));
    ExcListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ExcListBox->setUniformItemSizes(true);

    MarksLabel = new QLabel(UiText(kMarksLine), this);
    MarksLabel->setObjectName(QStringLiteral("MarksLabel"));
    MarksLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // It explains the list's check marks.
    MarksLabel->setBuddy(ExcListBox);

    auto* layout = new BottomLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->SetUnits(DialogUnits(font()));
    layout->AddAt(LoadSB, 13, 224, kButtonWidth, kButtonHeight);
    layout->AddAt(MarksLabel, 50, 224, 297, 40);
    layout->AddAt(DelSB, 261, 197, kButtonWidth, kButtonHeight);
    layout->AddAt(AddSB, 296, 196, kButtonWidth, kButtonHeight);
    layout->AddAt(Entry, 8, 200, 249);
    layout->AddAt(ExcListBox, 8, 2, 339, 183);

    connect(LoadSB, &QToolButton::clicked, this, &TAusschluss_Page::LoadSBOnClick);
    connect(DelSB, &QToolButton::clicked, this, &TAusschluss_Page::DelSBOnClick);
    connect(AddSB, &QToolButton::clicked, this, &TAusschluss_Page::AddSBOnClick);
    // Enter and a double click activate an entry. A click on the check box itself toggles
    // it too (Qt's own handling of a user-checkable item) and does not activate it.
    connect(ExcListBox, &QListWidget::itemActivated, this, &TAusschluss_Page::ToggleEntry);
    connect(Entry, &QLineEdit::returnPressed, this, &TAusschluss_Page::AddSBOnClick);
    auto* remove = new QShortcut(QKeySequence::Delete, ExcListBox);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &TAusschluss_Page::DelSBOnClick);

    setTabOrder(LoadSB, Entry);
    setTabOrder(Entry, DelSB);
    setTabOrder(DelSB, AddSB);
    setTabOrder(AddSB, ExcListBox);
}

void TAusschluss_Page::AddEntry(std::string text, std::uint8_t state) {
    const std::size_t at = ExclusionInsertPosition(
        static_cast<std::size_t>(ExcListBox->count()), text,
        [this](std::size_t i) { return ItemBytes(ExcListBox->item(static_cast<int>(i))); });
    ExcListBox->insertItem(static_cast<int>(at), MakeItem(text, state));
}

void TAusschluss_Page::AddFromFile(const ExclusionFileContents& contents) {
    // Sorted once, as the list commands read the file, instead of one search per line.
    if (ExcListBox->count() == 0) {
        for (const ExclusionEntry& entry : ExclusionEntriesOf(contents)) {
            ExcListBox->addItem(MakeItem(entry.text, entry.state));
        }
        return;
    }
    for (std::size_t k = 0; k < contents.texts.size(); ++k) {
        AddEntry(contents.texts[k], ExclusionStateOf(contents, k));
    }
}

std::vector<ExclusionEntry> TAusschluss_Page::Entries() const {
    std::vector<ExclusionEntry> entries;
    entries.reserve(static_cast<std::size_t>(ExcListBox->count()));
    for (int i = 0; i < ExcListBox->count(); ++i) {
        const QListWidgetItem* item = ExcListBox->item(i);
        entries.push_back({ItemBytes(item), ItemState(item)});
    }
    return entries;
}

void TAusschluss_Page::AddSBOnClick() {
    using namespace setup_texts;
    std::string bytes = EncodeCp437(Entry->text());
    // The list commands' rules. Typing cannot bring a line end (the validator refuses it),
    // but a text set otherwise could.
    switch (CheckNewExclusion(Entries(), {bytes, kUnchecked})) {
        case ExclusionVerdict::kAccepted:
            break;
        case ExclusionVerdict::kEmpty:
            InformationBox(window(), UiText(kEmptyEntry));
            return;
        case ExclusionVerdict::kLineEnd:
        case ExclusionVerdict::kTooLong:
            ErrorBox(window(), UiText(kHoldsLineEnd, {{"text", Entry->text()}}));
            return;
        case ExclusionVerdict::kListed:
            InformationBox(window(), UiText(kAlreadyListed, {{"text", Entry->text()}}));
            return;
    }
    AddEntry(std::move(bytes), kUnchecked);
    Entry->clear();
}

void TAusschluss_Page::DelSBOnClick() {
    qsizetype selected = ExcListBox->selectedItems().size();
    if (selected == 0) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QElapsedTimer since_repaint;
    since_repaint.start();
    for (int i = ExcListBox->count() - 1; i >= 0 && selected > 0; --i) {
        if (ExcListBox->item(i)->isSelected()) {
            delete ExcListBox->takeItem(i);
            --selected;
        }
        QThread::msleep(1);
        if (since_repaint.elapsed() >= kRepaintEveryMs) {
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            since_repaint.restart();
        }
    }
    QApplication::restoreOverrideCursor();
}

void TAusschluss_Page::LoadSBOnClick() {
    const QString chosen = ChooseOpenFile(this, {UiText(setup_texts::kTextFilesFilter)}, &Chooser);
    if (chosen.isEmpty()) return;
    LoadTextFile(QFile::encodeName(chosen).toStdString());
}

void TAusschluss_Page::LoadTextFile(const std::string& path) {
    using namespace setup_texts;
    const QString shown_file = QFile::decodeName(path.c_str());
    // The origin file holds every origin kept so far: as exclusions they would all go at the
    // next harvest.
    if (!OriginFile.empty() && SameFile(path, OriginFile)) {
        ErrorBox(window(), UiText(kLoadIsOriginFile, {{"file", shown_file}}));
        return;
    }
    std::vector<std::string> lines;
    if (const std::optional<FileError> error = ReadAllLines(path, &lines)) {
        const std::string text = ReadErrorText(*error);
        ErrorBox(window(), FromEngine(text, EngineText::kStatus));
        return;
    }
    // The lines hold no line end, but NUL may stand in one: then none of them is taken.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!HoldsLineEnd(lines[i])) continue;
        ErrorBox(window(),
                 UiText(kLineHoldsNul, {{"line", QString::number(i + 1)}, {"file", shown_file}}));
        return;
    }
    // Each line is a new entry without a check mark, by the rules of a typed one: an empty
    // line, or one in the list already (or twice in the file), is left out.
    std::unordered_set<std::string> listed;
    for (const ExclusionEntry& entry : Entries()) {
        if (entry.state == kUnchecked) listed.insert(entry.text);
    }
    std::vector<std::string> added;
    std::size_t left_out = 0;
    for (std::string& line : lines) {
        if (CheckNewExclusion({}, {line, kUnchecked}) != ExclusionVerdict::kAccepted ||
            !listed.insert(line).second) {
            ++left_out;
            continue;
        }
        added.push_back(std::move(line));
    }
    if (added.empty()) {
        InformationBox(window(), UiText(kLoadNothing, {{"file", shown_file}}));
        return;
    }
    QString question =
        UiCount(kLoadAsk, static_cast<std::int64_t>(added.size()), {{"file", shown_file}});
    if (left_out > 0)
        question += u'\n' + UiCount(kLoadLeftOut, static_cast<std::int64_t>(left_out));
    if (!AskYesNo(window(), question)) return;
    for (std::string& text : added) AddEntry(std::move(text), kUnchecked);
}

void TAusschluss_Page::ToggleEntry(QListWidgetItem* item) {
    if (!item) return;
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

}  // namespace quarnel
