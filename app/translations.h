#pragma once
// Puts the interface into the language the locale asks for (platform/ui/language.h): our own
// English translation for English, Qt's own Chinese for its dialog buttons in Chinese.
#include <QTranslator>
#include <memory>
#include <vector>

#include "platform/ui/language.h"

namespace app {

class Translations {
  public:
    // Installs the translators into the running application and records the language.
    explicit Translations(platform::Language language);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // False when a translation the language needs could not be read (the texts stay Chinese).
    bool complete() const { return complete_; }

  private:
    std::vector<std::unique_ptr<QTranslator>> installed_;
    bool complete_ = true;
};

}  // namespace app
