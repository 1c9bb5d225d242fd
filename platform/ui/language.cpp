/*
 * Maps a locale to one of two languages and keeps the current choice in an atomic, so threads can
 * read it without a lock.
 */
#include "platform/ui/language.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<Language> current{Language::Chinese};
}

Language languageForLocale(const QLocale& locale) {
    switch (locale.language()) {
        case QLocale::Chinese:
        case QLocale::C:
        case QLocale::AnyLanguage:
            return Language::Chinese;
        default:
            return Language::English;
    }
}

// Relaxed order is enough, since no other data is published along with the value.
Language interfaceLanguage() { return current.load(std::memory_order_relaxed); }
void setInterfaceLanguage(Language language) { current.store(language, std::memory_order_relaxed); }

}  // namespace platform
