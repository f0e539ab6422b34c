#pragma once

// Shared by the Qt tests (header only): the process's language for one test.

#include <QByteArray>
#include <QtGlobal>

#include "platform/catalogue.h"
#include "ui/setup/qt_translations.h"

namespace quarnel::test {

// While it lives, the process speaks the language that the locale name `lang` asks for
// (LANG, with LC_ALL, LC_MESSAGES and LANGUAGE unset), our texts and Qt's, chosen as the
// program chooses at start; the environment and the language before it come back however
// the test ends. Make it before the windows.
class LanguagePin {
public:
    explicit LanguagePin(const char* lang) {
        for (Variable& v : saved_) {
            v.set = qEnvironmentVariableIsSet(v.name);
            v.value = qgetenv(v.name);
            qunsetenv(v.name);
        }
        qputenv("LANG", lang);
        Use();
    }
    ~LanguagePin() {
        for (const Variable& v : saved_) {
            if (v.set) {
                qputenv(v.name, v.value);
            } else {
                qunsetenv(v.name);
            }
        }
        Use();
    }
    LanguagePin(const LanguagePin&) = delete;
    LanguagePin& operator=(const LanguagePin&) = delete;

private:
    static void Use() {
        UseLanguage(LanguageFromEnvironment());
        UseQtTranslations(CurrentLanguage());
    }

    struct Variable {
        const char* name;
        bool set = false;
        QByteArray value;
    };
    Variable saved_[4] = {{"LANG", false, {}},
                          {"LC_ALL", false, {}},
                          {"LC_MESSAGES", false, {}},
                          {"LANGUAGE", false, {}}};
};

}  // namespace quarnel::test
