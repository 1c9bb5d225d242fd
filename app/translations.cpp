#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace app {

Translations::Translations(platform::Language language) {
    platform::setInterfaceLanguage(language);
    auto install = [this](const QLocale& locale, const QString& name, const QString& folder) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(locale, name, QStringLiteral("_"), folder)) return false;
        QCoreApplication::installTranslator(translator.get());
        installed_.push_back(std::move(translator));
        return true;
    };
    if (language == platform::Language::English) {
        // Compiled into the program: nothing to find at run time. Qt's own texts are English.
        complete_ = install(QLocale(QLocale::English), QStringLiteral("muyechan"),
                            QStringLiteral(":/i18n"));
        if (!complete_) platform::setInterfaceLanguage(platform::Language::Chinese);
    } else {
        // Buttons of Qt's dialogs and message boxes read 确定/取消/打开 (qt6-translations-l10n).
        install(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
}

Translations::~Translations() {
    for (auto& t : installed_) QCoreApplication::removeTranslator(t.get());
    platform::setInterfaceLanguage(platform::Language::Chinese);
}

}  // namespace app
