/*
 * Registers ordered lists of substitute families with QFont for Chinese font names; Qt tries them
 * in turn when the named font is not installed.
 */
#include "platform/ui/fonts.h"

#include <QFont>
#include <QStringList>

namespace platform {

void installChineseFontSubstitutes() {
    // The static's initializer runs once per process, so repeated calls do not add to the lists
    // again.
    static const bool done = [] {
        const QStringList ming{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                               QStringLiteral("Noto Serif CJK SC"), QStringLiteral("SimSun")};
        // Ends with a Ming face, reached only when none of the Kai faces before it is installed.
        const QStringList kai{QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"),
                              QStringLiteral("KaiTi"), QStringLiteral("AR PL UMing CN")};
        const QStringList hei{QStringLiteral("WenQuanYi Zen Hei"),
                              QStringLiteral("Noto Sans CJK SC"), QStringLiteral("SimHei")};
        QFont::insertSubstitutions(QStringLiteral("宋体"), ming);
        QFont::insertSubstitutions(QStringLiteral("新宋体"), ming);
        QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"), kai);
        QFont::insertSubstitutions(QStringLiteral("楷体"), kai);
        QFont::insertSubstitutions(QStringLiteral("黑体"), hei);
        return true;
    }();
    (void)done;
}

}  // namespace platform
