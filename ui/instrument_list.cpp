#include "ui/instrument_list.h"

#include <QComboBox>
#include <QFile>

#include "ui/paths.h"
#include "ui/list_click.h"
#include "platform/text_codec.h"

namespace ui {

void loadInstrumentList(QComboBox* list) {
    QFile file(paths::programFolder() + QStringLiteral("/genmidi.txt"));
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
