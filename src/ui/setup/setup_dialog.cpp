#include "ui/setup/setup_dialog.h"

#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/list_files.h"
#include "engine/origin_file_claim.h"
#include "platform/file_checks.h"
#include "platform/file_lock.h"
#include "settings/file_names.h"
#include "ui/engine_text.h"
#include "ui/setup/ausschluss_page.h"
#include "ui/setup/bottom_layout.h"
#include "ui/setup/button_icons.h"
#include "ui/setup/design_units.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/msgbasen_page.h"
#include "ui/setup/pfade_page.h"
#include "ui/setup/setup_texts.h"

namespace quarnel {

namespace {

constexpr int kClientWidth = 366;
constexpr int kClientHeight = 348;
constexpr int kTabWidth = 89;
constexpr int kButtonWidth = 90;
constexpr int kButtonGap = 8;
constexpr int kCancelLeft = 266;
// The strip below the notebook that holds the two buttons.
constexpr int kButtonStrip = 32;

// Tabs 89 units wide, as the notebook had them; a caption that needs more in the
// desktop's font widens its tab rather than being cut.
class FixedWidthTabBar : public QTabBar {
public:
    explicit FixedWidthTabBar(int width, QWidget* parent) : QTabBar(parent), width_(width) {}

protected:
    QSize tabSizeHint(int index) const override {
        const QSize natural = QTabBar::tabSizeHint(index);
        return {std::max(width_, natural.width()), natural.height()};
    }

private:
    int width_;
};

QString ShownName(const std::string& name) {
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

std::string StoredName(const QLineEdit* edit) {
    return QFile::encodeName(edit->text()).toStdString();
}

// The part of a file name after its last "/", "\" or ":" (the whole text without them).
QString FileNamePart(const QString& text) {
    const qsizetype cut =
        std::max({text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'), text.lastIndexOf(u':')});
    return text.mid(cut + 1);
}

// A missing file is no error at opening; anything else that exists is read.
bool Exists(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return status.type() != std::filesystem::file_type::not_found &&
           status.type() != std::filesystem::file_type::none;
}

// The dialog's memory between sessions, in the profile's section [Dialog].
constexpr char kBaseFolderKey[] = "BaseFolder";
constexpr char kBaseFilterKey[] = "BaseFilter";
constexpr char kTextFolderKey[] = "TextFolder";

QString Remembered(const char* key) {
    const std::string value = ReadDialogMemory(key);
    return QFile::decodeName(QByteArray(value.data(), static_cast<qsizetype>(value.size())));
}

// The message-base chooser's file type is kept by its English name, so that it is found again
// in either language (a profile written before holds the German name).
QString ShownFilter(const QString& kept) {
    for (Msg filter : setup_texts::kBaseFilters) {
        for (Language language : {Language::kEnglish, Language::kGerman})
            if (kept == QString::fromUtf8(TrIn(language, filter))) return UiText(filter);
    }
    return kept;
}

std::string KeptFilter(const QString& shown) {
    for (Msg filter : setup_texts::kBaseFilters)
        if (shown == UiText(filter)) return filter.id;
    return shown.toStdString();
}

// A file named for two uses would be garbled by one of them (a list written over the profile,
// the harvest's origins over a list): the first such pair, as the refusal's text, or "".
struct NamedFile {
    Msg use;
    std::string file;
};
QString SameFileRefusal(const std::vector<NamedFile>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            if (!SameFile(files[i].file, files[j].file)) continue;
            return UiText(setup_texts::kSameFile, {{"use", UiText(files[i].use)},
                                                   {"file", ShownName(files[i].file)},
                                                   {"other_use", UiText(files[j].use)},
                                                   {"other_file", ShownName(files[j].file)}}) +
                   u'\n' + UiText(setup_texts::kNothingSaved);
        }
    }
    return {};
}

// OK takes the lock of a list change (LockListForChange) before it writes a list, so that a
// list command's change in progress is never written over half-way and two writers take
// turns. True with *lock held; else the error box has said why.
bool LockList(QWidget* box_parent, FileStep write, const std::string& path,
              platform::LockFile* lock) {
    using namespace setup_texts;
    const auto refusal = [box_parent, write, &path](Reason reason) {
        ErrorBox(box_parent, FromEngine(ErrorText(StepError{write, {path, std::move(reason)}}),
                                        EngineText::kStatus) +
                                 u'\n' + UiText(kNothingSaved));
        return false;
    };
    FileError error;
    bool waited = false;
    const ListLock taken = LockListForChange(
        path, lock,
        [&waited] {
            // The window cannot answer meanwhile: at least the pointer says why.
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            waited = true;
        },
        &error);
    if (waited) QGuiApplication::restoreOverrideCursor();
    switch (taken) {
        case ListLock::kTaken:
            return true;
        case ListLock::kBadTarget:
            return refusal(error.reason);
        case ListLock::kBusy:
            if (const std::optional<pid_t> holder = lock->Holder()) {
                return refusal(Reason(kListBusyBy, {{"pid", std::to_string(*holder)}}));
            }
            return refusal(kListBusy);
        case ListLock::kBadLockFile:
            break;
    }
    return refusal(Reason(kLockFile, {{"file", error.file}}, error.reason));
}

void ApplyPreset(const PriorityPreset& preset, TSettingsRec* rec) {
    rec->PRI = preset.PRI;
    rec->Main = preset.Main;
    rec->Read = preset.Read;
    rec->Quarn = preset.Quarn;
    rec->Event = preset.Event;
}

}  // namespace

TNoteBook1::TNoteBook1(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("NoteBook1"));
    setTabBar(new FixedWidthTabBar(DialogUnits(font())(kTabWidth), this));
    Pfade_Page = new TPfade_Page;
    Ausschluss_Page = new TAusschluss_Page;
    MsgBasen_Page = new TMsgBasen_Page;
    addTab(Pfade_Page, UiText(setup_texts::kPfadeTab));
    addTab(Ausschluss_Page, UiText(setup_texts::kAusschlussTab));
    addTab(MsgBasen_Page, UiText(setup_texts::kMessageBaseTab));
}

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    using namespace setup_texts;
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(UiText(kCaption));
    const DesignUnits units = DialogUnits(font());
    setFixedSize(units(kClientWidth), units(kClientHeight));
    setModal(true);

    NoteBook1 = new TNoteBook1(this);

    CancelBtn = new QPushButton(UiText(kCancelCaption), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolTip(UiText(kCancelHint));
    CancelBtn->setIcon(ButtonIcon(IconRole::kCancel, CancelBtn));
    OKBtn = new QPushButton(UiText(kOkCaption), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setToolTip(UiText(kOkHint));
    OKBtn->setIcon(ButtonIcon(IconRole::kOk, OKBtn));
    // No default button: Enter toggles exclusion entries and must never end the dialog.
    for (QPushButton* button : {CancelBtn, OKBtn}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // The buttons keep the style's height, centred in the strip below the notebook.
    const int button_height = std::min(units(kButtonStrip), CancelBtn->sizeHint().height());
    const int button_bottom = qRound((units(kButtonStrip) - button_height) / 2.0 / units.Scale());
    for (QPushButton* button : {CancelBtn, OKBtn}) button->setFixedHeight(button_height);
    auto* layout = new BottomLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->SetUnits(units);
    layout->AddAt(NoteBook1, 3, 32, 362, 309);
    layout->AddAt(OKBtn, kCancelLeft - kButtonGap - kButtonWidth, button_bottom, kButtonWidth);
    layout->AddAt(CancelBtn, kCancelLeft, button_bottom, kButtonWidth);
    setTabOrder(NoteBook1, CancelBtn);
    setTabOrder(CancelBtn, OKBtn);

    Form2OnCreate();

    // Connected only now: filling the edits at opening must not run the rule.
    connect(NoteBook1->Pfade_Page->SystemDir, &QLineEdit::textChanged, this,
            &TForm2::SystemDirOnChange);
    for (QLineEdit* edit : {NoteBook1->Pfade_Page->SystemDir, NoteBook1->Pfade_Page->SaveName,
                            NoteBook1->Pfade_Page->ConfigName, NoteBook1->Pfade_Page->ExcName})
        connect(edit, &QLineEdit::textChanged, this, &TForm2::ShowWhereFilesAre);
    TPfade_Page* pfade = NoteBook1->Pfade_Page;
    for (const auto& [button, edit] : {std::pair{pfade->SystemDirSB, pfade->SystemDir},
                                       std::pair{pfade->SaveNameSB, pfade->SaveName},
                                       std::pair{pfade->ConfigNameSB, pfade->ConfigName},
                                       std::pair{pfade->ExcNameSB, pfade->ExcName}})
        connect(button, &QToolButton::clicked, this, [this, line = edit] { ChooseFor(line); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { Form2OnCommand(kCmdOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kCmdCancel); });
}

TForm2::~TForm2() = default;

void TForm2::Form2OnCreate() {
    using namespace setup_texts;
    INIREC = ReadSettings();

    TPfade_Page* pfade = NoteBook1->Pfade_Page;
    pfade->SystemDir->setText(ShownName(INIREC.SysDir));
    pfade->DllDir->setText(ShownName(INIREC.DllDir));
    pfade->SaveName->setText(ShownName(INIREC.OrigSave));
    pfade->ConfigName->setText(ShownName(INIREC.ConfName));
    pfade->ExcName->setText(ShownName(INIREC.ExcludeName));
    if (INIREC.PRI == kLowPreset.PRI) pfade->LPrior->setChecked(true);
    if (INIREC.PRI == kNormalPreset.PRI) pfade->NPrior->setChecked(true);
    if (INIREC.PRI == kHighPreset.PRI) pfade->HPrior->setChecked(true);
    // Pauses set to 0 by hand stay 0 at the next OK, whatever the level.
    if (INIREC.Main == 0 && INIREC.Read == 0 && INIREC.Quarn == 0 && INIREC.Event == 0)
        pfade->NoPausesPrior->setChecked(true);

    // The boxes belong to the window that opens the dialog: this one is not shown yet.
    QWidget* box_parent = parentWidget();
    const QString unchanged = u'\n' + UiText(kLeftUnchanged);

    // The lists are read where the names point, not from the launch folder.
    const std::string profile = SettingsPath();
    const std::string exclusion_file =
        ResolveSettingsName(INIREC.ExcludeName, INIREC.SysDir, profile);
    const std::string base_list = ResolveSettingsName(INIREC.ConfName, INIREC.SysDir, profile);
    read_exclusion_file_ = {exclusion_file, platform::IdentityOfPath(exclusion_file)};
    read_base_list_ = {base_list, platform::IdentityOfPath(base_list)};
    read_profile_ = {profile, platform::IdentityOfPath(profile)};
    if (Exists(exclusion_file)) {
        const ExclusionFileContents contents = ReadExclusionFile(exclusion_file);
        if (!contents.error) {
            NoteBook1->Ausschluss_Page->AddFromFile(contents);
        } else {
            unreadable_exclusion_file_ = exclusion_file;
            ErrorBox(box_parent,
                     FromEngine(ErrorText(*contents.error), EngineText::kStatus) + unchanged);
        }
    }

    NoteBook1->MsgBasen_Page->ResetOutline();
    if (Exists(base_list)) {
        std::vector<std::string> lines;
        const std::optional<StepError> error = ReadMessageBaseList(base_list, &lines);
        if (!error) {
            NoteBook1->MsgBasen_Page->AddFromFile(lines);
        } else {
            unreadable_base_list_ = base_list;
            ErrorBox(box_parent, FromEngine(ErrorText(*error), EngineText::kStatus) + unchanged);
        }
    }

    NoteBook1->MsgBasen_Page->Chooser.folder = Remembered(kBaseFolderKey);
    NoteBook1->MsgBasen_Page->Chooser.filter = ShownFilter(Remembered(kBaseFilterKey));
    NoteBook1->Ausschluss_Page->Chooser.folder = Remembered(kTextFolderKey);
    ShowWhereFilesAre();
}

std::string TForm2::WhereFileIs(const QLineEdit* edit) const {
    return ResolveSettingsName(StoredName(edit), StoredName(NoteBook1->Pfade_Page->SystemDir),
                               SettingsPath());
}

void TForm2::ShowWhereFilesAre() {
    using namespace setup_texts;
    TPfade_Page* pfade = NoteBook1->Pfade_Page;
    const std::string dir = SystemDirectory(StoredName(pfade->SystemDir), SettingsPath());
    pfade->SystemDir->setToolTip(UiText(kSystemDirHint) + u'\n' +
                                 UiText(kFolderIs, {{"folder", ShownName(dir)}}));
    const std::pair<QLineEdit*, Msg> files[] = {
        {pfade->SaveName, kSaveNameHint},
        {pfade->ConfigName, kConfigNameHint},
        {pfade->ExcName, kExcNameHint},
    };
    for (const auto& [edit, hint] : files) {
        const std::string where = WhereFileIs(edit);
        edit->setToolTip(where.empty() ? UiText(hint)
                                       : UiText(hint) + u'\n' +
                                             UiText(kFileIs, {{"file", ShownName(where)}}));
    }
    // The file choosers start in the system directory until a folder has been used.
    NoteBook1->MsgBasen_Page->Chooser.system_folder = ShownName(dir);
    NoteBook1->Ausschluss_Page->Chooser.system_folder = ShownName(dir);
    pfade->Chooser.system_folder = ShownName(dir);
    // The pages keep the list commands' rules against the files named here.
    NoteBook1->Ausschluss_Page->OriginFile = WhereFileIs(pfade->SaveName);
    NoteBook1->MsgBasen_Page->Files = {SettingsPath(), WhereFileIs(pfade->SaveName),
                                       WhereFileIs(pfade->ExcName), WhereFileIs(pfade->ConfigName)};
}

void TForm2::ChooseFor(QLineEdit* edit) {
    TPfade_Page* pfade = NoteBook1->Pfade_Page;
    if (edit == pfade->SystemDir) {
        const QString folder = ChooseFolder(this, &pfade->Chooser);
        if (!folder.isEmpty()) edit->setText(folder.endsWith(u'/') ? folder : folder + u'/');
        return;
    }
    const QString file = ChooseSaveFile(this, ShownName(WhereFileIs(edit)), &pfade->Chooser);
    if (!file.isEmpty()) edit->setText(file);
}

void TForm2::SystemDirOnChange() {
    QLineEdit* system_dir = NoteBook1->Pfade_Page->SystemDir;
    if (!system_dir->text().endsWith(u'/')) {
        // Setting the text runs the rule once more, which then finds the slash. The caret
        // stays before the slash, so typing a directory name goes on undisturbed.
        const int caret = system_dir->cursorPosition();
        system_dir->setText(system_dir->text() + u'/');
        system_dir->setCursorPosition(caret);
    }
    const QString dir = system_dir->text();
    TPfade_Page* pfade = NoteBook1->Pfade_Page;
    pfade->DllDir->setText(dir);
    // A relative system directory counts from the profile's folder: the files get that
    // whole place, so each edit shows where its file will be.
    const QString folder = ShownName(SystemDirectory(StoredName(system_dir), SettingsPath()));
    for (QLineEdit* file : {pfade->SaveName, pfade->ConfigName, pfade->ExcName})
        file->setText(folder + FileNamePart(file->text()));
}

bool TForm2::Form2OnCommand(int command) {
    if (command != kCmdOk) return false;
    if (!Save()) return false;
    done(kCmdOk);
    return true;
}

bool TForm2::Save() {
    using namespace setup_texts;
    TPfade_Page* pfade = NoteBook1->Pfade_Page;
    INIREC.SysDir = StoredName(pfade->SystemDir);
    INIREC.DllDir = StoredName(pfade->DllDir);
    INIREC.OrigSave = StoredName(pfade->SaveName);
    INIREC.ConfName = StoredName(pfade->ConfigName);
    INIREC.ExcludeName = StoredName(pfade->ExcName);
    // Names are refused before anything is written, so that no file goes to a name the
    // harvest would not use.
    for (const std::string* name :
         {&INIREC.SysDir, &INIREC.OrigSave, &INIREC.ConfName, &INIREC.ExcludeName}) {
        if (const std::string refusal = FileNameRefusal(*name); !refusal.empty()) {
            ErrorBox(this, FromEngine(refusal, EngineText::kStatus));
            return false;
        }
    }
    if (pfade->NPrior->isChecked())
        ApplyPreset(kNormalPreset, &INIREC);
    else if (pfade->HPrior->isChecked())
        ApplyPreset(kHighPreset, &INIREC);
    else if (pfade->LPrior->isChecked())
        ApplyPreset(kLowPreset, &INIREC);
    else if (pfade->NoPausesPrior->isChecked())
        ApplyPreset(kNoPausesPreset, &INIREC);

    const std::string origin_file = WhereFileIs(pfade->SaveName);
    const std::string exclusion_file = WhereFileIs(pfade->ExcName);
    const std::string base_list = WhereFileIs(pfade->ConfigName);
    // A new profile in the user's configuration folder gets its folder, where its files go.
    if (const std::optional<platform::FileError> error = MakeProfileFolder()) {
        ErrorBox(this,
                 UiText(kProfileFolderNotMade,
                        {{"folder", ShownName(error->file)},
                         {"reason", FromEngine(error->reason.Shown(), EngineText::kStatus)}}) +
                     u'\n' + UiText(kNothingSaved));
        return false;
    }
    // A file whose folder cannot take it is named with the reason, before anything is
    // written: the list would fail to save, the origin file every harvest.
    for (const auto& [use, file] :
         {std::pair{kOriginFileUse, origin_file}, std::pair{kBaseListUse, base_list},
          std::pair{kExclusionFileUse, exclusion_file}}) {
        if (file.empty()) continue;
        const std::string folder = std::filesystem::path(file).parent_path().string();
        std::error_code ec;
        const auto status = std::filesystem::status(folder, ec);
        if (std::filesystem::is_directory(status)) continue;
        if (!ec) {
            ec = std::make_error_code(status.type() == std::filesystem::file_type::not_found
                                          ? std::errc::no_such_file_or_directory
                                          : std::errc::not_a_directory);
        }
        const std::string reason = ec.message();
        ErrorBox(this,
                 UiText(kFolderUnusable, {{"use", UiText(use)},
                                          {"file", ShownName(file)},
                                          {"folder", ShownName(folder)},
                                          {"reason", FromEngine(reason, EngineText::kStatus)}}) +
                     u'\n' + UiText(kNothingSaved));
        return false;
    }
    if (const QString refusal = SameFileRefusal({{kOriginFileUse, origin_file},
                                                 {kBaseListUse, base_list},
                                                 {kExclusionFileUse, exclusion_file},
                                                 {kProfileUse, SettingsPath()}});
        !refusal.isEmpty()) {
        ErrorBox(this, refusal);
        return false;
    }
    // A profile that cannot be written is named before any list file is written.
    if (const std::string error = CheckSettingsWritable(); !error.empty()) {
        ErrorBox(this, FromEngine(error, EngineText::kStatus));
        return false;
    }
    // A list that could not be read at opening is left as it is (its page started empty).
    const bool write_exclusions =
        unreadable_exclusion_file_.empty() || !SameFile(exclusion_file, unreadable_exclusion_file_);
    const bool write_bases =
        unreadable_base_list_.empty() || !SameFile(base_list, unreadable_base_list_);
    // Both locks are taken before either list is written, so that a refusal writes nothing.
    // Another dialog takes them in this order and a list command takes one only, so no two
    // writers ever wait for each other.
    platform::LockFile exclusion_lock;
    platform::LockFile base_lock;
    if (write_exclusions &&
        !LockList(this, FileStep::kWriteExclusionFile, exclusion_file, &exclusion_lock))
        return false;
    if (write_bases && !LockList(this, FileStep::kWriteMessageBaseList, base_list, &base_lock))
        return false;
    // A list written over without a look would drop what a list command added meanwhile.
    const auto changed_meanwhile = [](const ReadList& read, const std::string& file) {
        return SameFile(file, read.file) && platform::IdentityOfPath(file) != read.identity;
    };
    // So would the profile, saved by another window meanwhile.
    const std::string profile = SettingsPath();
    const bool profile_changed = changed_meanwhile(read_profile_, profile);
    for (const auto& [write, use, file, read] :
         {std::tuple{write_exclusions, kExclusionFileUse, exclusion_file, read_exclusion_file_},
          std::tuple{write_bases, kBaseListUse, base_list, read_base_list_}}) {
        if (!write || !changed_meanwhile(read, file)) continue;
        const QString question =
            UiText(kChangedMeanwhile, {{"use", UiText(use)}, {"file", ShownName(file)}});
        if (!AskYesNo(this, question)) return false;
    }
    if (profile_changed &&
        !AskYesNo(this, UiText(kProfileChangedMeanwhile, {{"file", ShownName(profile)}})))
        return false;
    // The dialog's values go over the other window's; keys the dialog does not set (set by
    // hand, such as ReadThreads) stay as that window saved them.
    if (profile_changed) {
        if (const std::string error = OpenSettings(profile); !error.empty()) {
            ErrorBox(this, FromEngine(error, EngineText::kStatus));
            return false;
        }
    }
    // Names of a list that the rename leaves with the old content (hard links), told once
    // everything is saved.
    QStringList other_names;
    if (write_exclusions) {
        std::optional<StepError> warning;
        const std::optional<StepError> error =
            WriteExclusionFile(exclusion_file, NoteBook1->Ausschluss_Page->Entries(), &warning);
        if (error) {
            ErrorBox(this, FromEngine(ErrorText(*error), EngineText::kStatus));
            return false;
        }
        if (warning) other_names.push_back(FromEngine(ErrorText(*warning), EngineText::kStatus));
    }
    if (write_bases) {
        std::optional<StepError> warning;
        const std::optional<StepError> error =
            WriteMessageBaseList(base_list, NoteBook1->MsgBasen_Page->Names(), &warning);
        if (error) {
            ErrorBox(this, FromEngine(ErrorText(*error), EngineText::kStatus));
            return false;
        }
        if (warning) other_names.push_back(FromEngine(ErrorText(*warning), EngineText::kStatus));
    }
    const std::string error = WriteSettings(INIREC);
    if (!error.empty()) {
        ErrorBox(this, FromEngine(error, EngineText::kStatus));
        return false;
    }
    if (!other_names.isEmpty()) WarningBox(this, other_names.join(u'\n'));
    // The file choosers' memory is a convenience: a failure to keep it costs nothing.
    const ChooserState& bases = NoteBook1->MsgBasen_Page->Chooser;
    (void)WriteDialogMemory(
        {{kBaseFolderKey, QFile::encodeName(bases.folder).toStdString()},
         {kBaseFilterKey, KeptFilter(bases.filter)},
         {kTextFolderKey,
          QFile::encodeName(NoteBook1->Ausschluss_Page->Chooser.folder).toStdString()}});
    return true;
}

}  // namespace quarnel
