#include "platform/ui/fonts.h"

#include <QFont>
#include <QStringList>
#include <mutex>
#include <thread>

#if MUYECHAN_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace platform {

namespace {

#if MUYECHAN_HAVE_FONTCONFIG
// AR PL UMing and UKai carry no hinting instructions, so FreeType hints them with its
// autohinter, whose first use of a face loads the characters it measures a script by: glyphs
// spread over the whole file, each bringing 64 kB of the mapped font into memory (the kernel maps
// the pages around a fault). At start that was 5.1 MB of UMing and 3.8 MB of UKai resident, and
// 2.9 and 1.0 MB with the faces unhinted, when only the glyphs drawn are read. At the sizes the
// windows use they look as before: the light hinting a desktop asks for only nudges horizontal
// strokes by part of a pixel. Only these two faces: a font with instructions of its own keeps
// its hinting.
constexpr char kUnhintedFaces[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font">
    <test name="family" compare="contains"><string>AR PL UMing</string></test>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
  </match>
  <match target="font">
    <test name="family" compare="contains"><string>AR PL UKai</string></test>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
  </match>
</fontconfig>
)";
#endif

// Reading fontconfig's configuration and cache takes a few milliseconds; begun by
// prepareFontConfiguration() on a thread of its own, it runs beside the window's first steps.
void loadFontConfiguration() {
#if MUYECHAN_HAVE_FONTCONFIG
    // Added to the configuration Qt's font database matches against (the current one).
    if (FcConfig* config = FcConfigGetCurrent())
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kUnhintedFaces), FcTrue);
#endif
}

// Joined at exit too: main() may end (its --help) before anything waited for it.
struct JoinedThread {
    std::thread thread;
    ~JoinedThread() {
        if (thread.joinable()) thread.join();
    }
};
std::mutex preparingMutex;
JoinedThread preparing;
bool prepared = false;

// The configuration loaded, here or by the thread prepareFontConfiguration() began. Before any
// font is matched: the rules must not change while Qt reads them.
void finishFontConfiguration() {
    std::lock_guard lock(preparingMutex);
    if (preparing.thread.joinable()) preparing.thread.join();
    if (!prepared) loadFontConfiguration();
    prepared = true;
}

}  // namespace

void prepareFontConfiguration() {
    std::lock_guard lock(preparingMutex);
    if (prepared || preparing.thread.joinable()) return;
    preparing.thread = std::thread(loadFontConfiguration);
    prepared = true;
}

void installChineseFontSubstitutes() {
    static const bool done = [] {
        finishFontConfiguration();
        const QStringList ming{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                               QStringLiteral("Noto Serif CJK SC"), QStringLiteral("SimSun")};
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
