#include "app/preferences.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include "app/form1.h"
#include "platform/ui/message_box.h"
#include "ui/list_click.h"

namespace app {
namespace {
const QString kDevice = QStringLiteral("sound/device");
const QString kInstrument = QStringLiteral("sound/instrument");
const QString kSoundFont = QStringLiteral("sound/soundfont");
const QString kPosition = QStringLiteral("window/main");
// The built-in synthesizer is remembered by this rather than by its name, which changes with the
// interface's language; ports are remembered by the names their drivers give them.
const QString kBuiltinSynth = QStringLiteral("builtin");
constexpr int kBuiltinDeviceId = -1;

int deviceIndexFor(const QComboBox* list, const QString& remembered) {
    if (remembered == kBuiltinSynth) return list->findData(kBuiltinDeviceId);
    return list->findText(remembered);
}

QString deviceToRemember(const QComboBox* list) {
    return list->currentData() == QVariant(kBuiltinDeviceId) ? kBuiltinSynth : list->currentText();
}

}  // namespace

QString soundFontToUse(const QString& given) {
    QSettings s(QStringLiteral("muyechan"), QStringLiteral("muyechan"));
    if (!given.isEmpty()) {
        s.setValue(kSoundFont, given);
        return given;
    }
    const QString remembered = s.value(kSoundFont).toString();
    return QFileInfo(remembered).isFile() ? remembered : QString();
}

void restoreChoices(Form1& form) {
    QSettings s(QStringLiteral("muyechan"), QStringLiteral("muyechan"));
    const QString device = s.value(kDevice).toString();
    if (!device.isEmpty() && device != deviceToRemember(form.ComDevies)) {
        const int i = deviceIndexFor(form.ComDevies, device);
        if (i >= 0) {
            ui::setListIndex(form.ComDevies, i);
        } else {
            const QString text =
                QCoreApplication::translate(
                    "Form1", "上次使用的 MIDI 输出设备“%1”现在找不到了，已改用“%2”。")
                    .arg(device, form.ComDevies->currentText());
            QTimer::singleShot(0, &form, [text] { platform::showMessage(text); });  // once the window is up
            s.setValue(kDevice, deviceToRemember(form.ComDevies));                  // told once
        }
    }
    bool ok = false;
    const int instrument = s.value(kInstrument).toInt(&ok);
    if (ok && instrument >= 0 && instrument < form.ComSounds->count() && instrument != form.ComSounds->currentIndex()) {
        ui::setListIndex(form.ComSounds, instrument);
    }
    const QPoint at = s.value(kPosition).toPoint();
    // Only onto a screen that is still there.
    if (s.contains(kPosition) && QGuiApplication::screenAt(at + QPoint(20, 20))) form.move(at);
}

void rememberChoices(const Form1& form) {
    QSettings s(QStringLiteral("muyechan"), QStringLiteral("muyechan"));
    s.setValue(kDevice, deviceToRemember(form.ComDevies));
    s.setValue(kInstrument, form.ComSounds->currentIndex());
    s.setValue(kPosition, form.pos());
}

}  // namespace app
