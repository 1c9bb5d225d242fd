/*
 * Shows or hides the manual in the score box by turns, and passes the exit button on to the
 * window's own shutdown.
 */
#include "app/help_exit.h"

#include <QFile>

#include "app/form1.h"
#include "platform/ui/language.h"
#include "ui/score_text_box.h"

QString HelpExit::manual() {
    const bool english = platform::interfaceLanguage() == platform::Language::English;
    QFile file(english ? QStringLiteral(":/help_en.txt") : QStringLiteral(":/help.txt"));
    // An unreadable resource gives an empty text, so the box still opens, with nothing in it.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

void HelpExit::帮助_Click() {
    if (!f.st.HelpShown) {
        f.Text3->setVisible(true);
        f.Text3->setText(manual());
    } else {
        f.Text3->setVisible(false);
    }
    f.st.HelpShown = !f.st.HelpShown;
}

// The same orderly end as the window's close: ports, recorder, the take's copy.
void HelpExit::Command1_Click() { f.shutDown(); }
