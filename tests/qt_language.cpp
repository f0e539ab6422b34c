// A Qt test process speaks the language its environment asks for, as the program does; the
// tests pin it through LANG.
#include "platform/catalogue.h"

namespace {
[[maybe_unused]] const bool kLanguageChosen =
    (quarnel::UseLanguage(quarnel::LanguageFromEnvironment()), true);
}  // namespace
