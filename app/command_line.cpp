#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#ifndef MUYECHAN_VERSION
#define MUYECHAN_VERSION "0"
#endif

namespace app {
namespace {

// Options QApplication takes for itself; they must not count as mistakes here.
const QStringList kQtWithValue = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                  "qwindowicon", "qwindowtitle", "display", "geometry", "style", "stylesheet",
                                  "session", "title", "visual"};
const QStringList kQtFlags = {"reverse", "widgetcount", "nograb", "dograb", "sync", "qmljsdebugger"};

}  // namespace

QString versionText() {
    return QCoreApplication::translate("CommandLine", "muyechan (木叶蝉电子琴) %1\n")
        .arg(QStringLiteral(MUYECHAN_VERSION));
}

QString helpText() {
    return QCoreApplication::translate(
        "CommandLine",
        "用法：muyechan [选项]\n"
        "木叶蝉电子琴：把电脑变成一件可以演奏的 General MIDI 乐器。\n"
        "\n"
        "选项：\n"
        "  -h, --help               显示这段说明后退出\n"
        "  -v, --version            显示版本后退出\n"
        "  --soundfont 文件         内置合成器使用这个 SoundFont（.sf2 或 .sf3）\n"
        "  --audio 输出             声音输出：pulse、alsa、jack 或 null（静音）；默认依次尝试\n"
        "                           pulse、alsa、jack\n"
        "  --midi-out 名称          启动时打开名称中含有这些文字的 MIDI 输出端口\n"
        "  --portable               乐谱记录、音频记录和 gif格式乐谱 放在程序所在的文件夹中\n"
        "\n"
        "文件：乐谱记录、音频记录和 gif格式乐谱 在音乐文件夹的“木叶蝉电子琴”中\n"
        "（例如 ~/Music/木叶蝉电子琴）；没有保存的演奏和录音在 ~/.local/state/muyechan 中，\n"
        "程序意外结束后下次启动时自动找回。\n");
}

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine c;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, {});
    const QCommandLineOption soundFont(QStringLiteral("soundfont"), {}, QStringLiteral("file"));
    const QCommandLineOption audio(QStringLiteral("audio"), {}, QStringLiteral("output"));
    const QCommandLineOption midiOut(QStringLiteral("midi-out"), {}, QStringLiteral("name"));
    const QCommandLineOption portable(QStringLiteral("portable"), {});
    parser.addOptions({help, version, soundFont, audio, midiOut, portable});
    for (const QString& name : kQtWithValue) parser.addOption(QCommandLineOption(name, {}, QStringLiteral("value")));
    for (const QString& name : kQtFlags) parser.addOption(QCommandLineOption(name));

    auto mistake = [&](const QString& text) {
        c.exitCode = 2;
        c.output = QCoreApplication::translate(
                       "CommandLine", "muyechan：%1\n请用 muyechan --help 查看可用的选项。\n")
                       .arg(text);
        return c;
    };
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString& name = unknown.first();
            return mistake(
                QCoreApplication::translate("CommandLine", "不认识的选项“%1%2”。")
                    .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
        }
        return mistake(QCoreApplication::translate("CommandLine", "选项缺少它的值（%1）。")
                           .arg(parser.errorText()));
    }
    if (!parser.positionalArguments().isEmpty()) {
        return mistake(QCoreApplication::translate("CommandLine", "不认识的参数“%1”。")
                           .arg(parser.positionalArguments().first()));
    }
    if (parser.isSet(help)) {
        c.exitCode = 0;
        c.output = helpText();
        return c;
    }
    if (parser.isSet(version)) {
        c.exitCode = 0;
        c.output = versionText();
        return c;
    }
    if (parser.isSet(soundFont)) {
        c.soundFont = parser.value(soundFont);
        const QFileInfo file(c.soundFont);
        if (!file.isFile() || !file.isReadable()) {
            return mistake(QCoreApplication::translate(
                               "CommandLine", "找不到 SoundFont 文件“%1”，或者没有读取权限。")
                               .arg(c.soundFont));
        }
        c.soundFont = file.absoluteFilePath();
    }
    if (parser.isSet(audio)) {
        const QString v = parser.value(audio).toLower();
        if (v == QLatin1String("pulse")) c.audio = AudioChoice::Pulse;
        else if (v == QLatin1String("alsa")) c.audio = AudioChoice::Alsa;
        else if (v == QLatin1String("jack")) c.audio = AudioChoice::Jack;
        else if (v == QLatin1String("null")) c.audio = AudioChoice::Null;
        else
            return mistake(
                QCoreApplication::translate(
                    "CommandLine", "--audio 只能是 pulse、alsa、jack 或 null，不能是“%1”。")
                    .arg(parser.value(audio)));
    }
    if (parser.isSet(midiOut)) {
        c.midiOut = parser.value(midiOut).trimmed();
        if (c.midiOut.isEmpty())
            return mistake(
                QCoreApplication::translate("CommandLine", "--midi-out 需要一个端口名称。"));
    }
    c.portable = parser.isSet(portable);
    return c;
}

}  // namespace app
