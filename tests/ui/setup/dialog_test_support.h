#pragma once

// Shared by the setup dialog's Qt tests (header only: every .cpp here is a test program).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <string>

#include "settings/settings.h"
#include "ui/setup/file_chooser.h"
#include "ui/setup/message_boxes.h"
#include "ui/setup/setup_dialog.h"

namespace quarnel::test {

// Answers every message box instead of showing it and records what it would have shown.
// Questions take the queued answers in turn, then No.
class BoxRecorder {
public:
    BoxRecorder() {
        SetMessageBoxHook([this](const BoxCall& call) {
            calls.append(call);
            if (call.kind != BoxKind::kQuestion) return QMessageBox::Ok;
            if (answers.empty()) return QMessageBox::No;
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~BoxRecorder() { SetMessageBoxHook({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    QList<BoxCall> calls;
    std::deque<QMessageBox::StandardButton> answers;
};

// Chooses the given file (or folder) in every file dialog ("" cancels), with the file type
// given (or the one the dialog was opened with), and records what the dialog was asked for.
// A dialog for many files gets the files of ChooseMany, else the one file.
class ChooserStub {
public:
    explicit ChooserStub(QString chosen = {}) : chosen_(std::move(chosen)) {
        SetFileChooserHook([this](const FileRequest& request) {
            filters = request.filters;
            requests.append(request);
            ++uses;
            return FileChoice{chosen_, chosen_filter_.isEmpty() ? request.filter : chosen_filter_,
                              request.kind == ChooserKind::kOpenFiles ? many_ : QStringList()};
        });
    }
    ~ChooserStub() { SetFileChooserHook({}); }
    ChooserStub(const ChooserStub&) = delete;
    ChooserStub& operator=(const ChooserStub&) = delete;

    void Choose(QString chosen, QString filter = {}) {
        chosen_ = std::move(chosen);
        chosen_filter_ = std::move(filter);
        many_.clear();
    }
    void ChooseMany(QStringList files) {
        chosen_ = files.isEmpty() ? QString() : files.first();
        many_ = std::move(files);
    }

    QStringList filters;
    QList<FileRequest> requests;
    int uses = 0;

private:
    QString chosen_;
    QString chosen_filter_;
    QStringList many_;
};

// A scratch directory that is also the current directory, with the profile opened in it.
// The profile file is created only by the first write.
class Scratch {
public:
    Scratch() : old_dir_(QDir::currentPath()) {
        QVERIFY(dir_.isValid());
        QDir::setCurrent(dir_.path());
        QCOMPARE(OpenSettings(Path("quarnel.INI")), std::string());
    }
    ~Scratch() {
        CloseSettings();
        QDir::setCurrent(old_dir_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string Path(const char* name) const {
        return QFile::encodeName(dir_.filePath(name)).toStdString();
    }
    QString QPath(const char* name) const { return dir_.filePath(name); }

    // The settings with the three list files in the scratch directory.
    TSettingsRec Settings() const {
        TSettingsRec rec;
        rec.SysDir = QFile::encodeName(dir_.path() + u'/').toStdString();
        rec.OrigSave = Path("ORIGIN.TXT");
        rec.ConfName = Path("ORIGL.CFG");
        rec.ExcludeName = Path("ORIGIN.EXC");
        return rec;
    }
    void Store(const TSettingsRec& rec) const { QCOMPARE(WriteSettings(rec), std::string()); }

private:
    QString old_dir_;
    QTemporaryDir dir_;
};

inline void WriteBytes(const std::string& path, const QByteArray& bytes) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray ReadBytes(const std::string& path) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<missing>");
    return file.readAll();
}

inline QString Qs(const char* utf8) { return QString::fromUtf8(utf8); }

// Shows the dialog and each page once, so every page is laid out.
inline void ShowEveryPage(TForm2& dialog) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int page = 0; page < dialog.NoteBook1->count(); ++page) {
        dialog.NoteBook1->setCurrentIndex(page);
        QCoreApplication::processEvents();
    }
}

}  // namespace quarnel::test
