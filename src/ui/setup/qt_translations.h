#pragma once

#include "platform/catalogue.h"

namespace quarnel {

// Qt's own texts (standard buttons, the file dialog, the names of keys in the menu) and its
// default locale in the given language, so that a screen speaks one language: German loads
// Qt's German catalogue (Debian's qt6-translations-l10n) where it is installed; English
// needs none. Replaces what an earlier call installed. Needs the QApplication; GUI thread
// only, before the windows are built.
void UseQtTranslations(Language language);

}  // namespace quarnel
