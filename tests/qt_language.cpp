// A Qt test process speaks the language its environment asks for, as the program does, Qt's
// own texts included; the tests pin it through LANG.
#include <QCoreApplication>

#include "platform/catalogue.h"
#include "ui/setup/qt_translations.h"

namespace {

void ChooseLanguage() {
    quarnel::UseLanguage(quarnel::LanguageFromEnvironment());
    quarnel::UseQtTranslations(quarnel::CurrentLanguage());
}

}  // namespace

// Runs as the test's QApplication is made, before any test function.
Q_COREAPP_STARTUP_FUNCTION(ChooseLanguage)
