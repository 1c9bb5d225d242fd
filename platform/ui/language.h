#pragma once
// The language of the interface: Chinese, the program's own, or English for those who read no
// Chinese. Chosen once at start-up from the locale; the texts themselves are translated through
// Qt's translators, this says which data files (the manual, the instrument names) to read.
#include <QLocale>

namespace platform {

enum class Language { Chinese, English };

// Chinese for a Chinese locale and for one that names no language (C, POSIX); English for every
// other language, since English is the only translation there is.
Language languageForLocale(const QLocale& locale);

Language interfaceLanguage();  // Chinese until set
void setInterfaceLanguage(Language language);

}  // namespace platform
