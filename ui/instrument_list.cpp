#include "ui/instrument_list.h"

#include <QComboBox>
#include <QFile>

#include "platform/text_codec.h"
#include "platform/ui/language.h"
#include "ui/list_click.h"
#include "ui/paths.h"

namespace ui {

void loadInstrumentList(QComboBox* list) {
    // The English names stand beside the Chinese ones; without them the Chinese are shown.
    QFile file(paths::programFolder() + QStringLiteral("/genmidi_en.txt"));
    if (platform::interfaceLanguage() != platform::Language::English || !file.exists())
        file.setFileName(paths::programFolder() + QStringLiteral("/genmidi.txt"));
    if (file.open(QIODevice::ReadOnly)) {
        // Lines end at CR LF, CR or LF; none is part of the line, and no line is skipped.
        QString text = platform::decodeText(file.read(1 << 20));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        for (const QString& line : lines) list->addItem(line);
        clearListSelection(list);
    }
    setListIndex(list, 0);
}

}  // namespace ui
