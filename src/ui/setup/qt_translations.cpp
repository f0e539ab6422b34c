/*
 * Sets Qt's default locale and its own translated texts to German or English, first removing any
 * translator an earlier call installed.
 */
#include "ui/setup/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace quarnel {

void UseQtTranslations(Language language) {
    // Owned by the application, so it lives exactly as long as the texts it gives.
    static QPointer<QTranslator> installed;
    // The QPointer turns null once that translator is destroyed, so a deleted one is never removed
    // again.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (language != Language::kGerman) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* german = new QTranslator(QCoreApplication::instance());
    if (german->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(german);
        installed = german;
    } else {
        // With no catalogue found, the locale is German but Qt's own texts stay English.
        delete german;
    }
}

}  // namespace quarnel
