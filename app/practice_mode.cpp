/*
 * Runs a practice over the score in Text3 and keeps the window in step with it. start() builds a
 * score::Practice, played() feeds it keys and tick() feeds it time; after each, the practice
 * either ends or show() moves the mark and the light of the next key. end() takes all that down
 * and reports the result. It does nothing when no practice runs, so buttons, Esc and the text
 * handler can call it without asking.
 */
#include "app/practice_mode.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>

#include "app/form1.h"
#include "app/key_lights.h"
#include "app/keyboard_performance.h"
#include "app/practice_report.h"
#include "app/preferences.h"
#include "platform/ui/message_box.h"
#include "score/practice.h"
#include "score/step_timer.h"
#include "ui/file_list_box.h"
#include "ui/score_text_box.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PracticeMode", text); }

// In time, the mark and the judging follow the score's clock this often.
constexpr int kTickMs = 10;

}  // namespace

PracticeMode::PracticeMode(Form1& f) : f(f) {
    showReport = [](QWidget* parent, const score::PracticeResult& result) { app::showPracticeReport(parent, result); };
    elapsed_.start();
    // Milliseconds with their fraction, counted from this constructor. Starting, pressing and
    // advancing all take their times from this one clock, so they can be compared.
    clock = [this] { return double(elapsed_.nsecsElapsed()) / 1e6; };
}

PracticeMode::~PracticeMode() = default;

void PracticeMode::install() {
    const app::PracticeChoices choices = app::practiceChoicesToUse();
    loop_ = choices.loop;
    inTime_ = choices.inTime;
    timer_.setInterval(kTickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &f, [this] { tick(); });
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &f);
    escape_->setContext(Qt::WindowShortcut);
    // Esc is taken only during a practice; at other times the key goes where it would without the
    // shortcut.
    escape_->setEnabled(false);
    QObject::connect(escape_, &QShortcut::activated, &f, [this] {
        // Esc's release comes to the keyboard button like any key's: it writes no take either.
        if (f.st.KeyboardMode && f.键盘->hasFocus()) f.keyboard->swallowRelease();
        end();
    });
    QObject::connect(f.Text3, &QPlainTextEdit::textChanged, &f, [this] { textChanged(); });
    // Anything that changes what the window does ends the practice before it happens.
    for (QPushButton* b : {f.Command2, f.Command3, f.Command4, f.键盘, f.帮助, f.XSYP}) {
        // Slots run in the order they were connected, so install() has to come before the buttons'
        // own handlers are connected for the practice to end first.
        QObject::connect(b, &QPushButton::clicked, &f, [this] { end(); });
    }
    QObject::connect(f.File1, &ui::FileListBox::fileClicked, &f, [this] { end(); });
}

bool PracticeMode::canStart() const {
    return f.Text3->isVisible() && !f.st.HelpShown && !f.Timer3->isEnabled();
}

std::pair<int, int> PracticeMode::selection() const {
    // As the box counts positions: a line break is two characters.
    const int end = f.Text3->textCursor().selectionEnd();
    // The cursor counts a break as one, so the number of lines before it is added: position 10 in
    // the third line, block 2, becomes 12.
    return {f.Text3->selStart(), end + f.Text3->document()->findBlock(end).blockNumber()};
}

bool PracticeMode::selectionHasNotes() const {
    const auto [from, to] = selection();
    return from < to && !score::practiceNotes(f.Text3->text(), f.SD->currentIndex(), from, to).empty();
}

void PracticeMode::addMenuOptions(QMenu* menu) {
    QAction* whole = menu->addAction(practising() ? tr("结束跟练") : tr("跟练"));
    whole->setEnabled(practising() || canStart());
    // practising() is asked again on the click, as the practice can end while the menu is open.
    QObject::connect(whole, &QAction::triggered, &f, [this] { practising() ? end() : start(); });

    QAction* part = menu->addAction(tr("跟练选中的部分"));
    part->setEnabled(!practising() && canStart() && selectionHasNotes());
    const auto range = selection();  // not a structured binding: clang cannot capture those
    QObject::connect(part, &QAction::triggered, &f, [this, range] { start(range.first, range.second); });

    // For the next practice; the one under way goes on as it began.
    QAction* loop = menu->addAction(tr("循环"));
    loop->setCheckable(true);
    loop->setChecked(loop_);
    QObject::connect(loop, &QAction::toggled, &f, [this](bool on) {
        loop_ = on;
        app::rememberPracticeChoices({loop_, inTime_});
    });
    QAction* inTime = menu->addAction(tr("按节拍"));
    inTime->setCheckable(true);
    inTime->setChecked(inTime_);
    QObject::connect(inTime, &QAction::toggled, &f, [this](bool on) {
        inTime_ = on;
        app::rememberPracticeChoices({loop_, inTime_});
    });
}

void PracticeMode::start(int from, int to) {
    if (practising() || !canStart()) return;
    const QString text = f.Text3->text();
    score::Practice::Options options;
    // No speed chosen gives -1, which becomes the first entry.
    options.speedIndex = std::max(0, f.SD->currentIndex());
    options.from = from;
    options.to = to;
    options.inTime = inTime_;
    options.loop = loop_;
    // Built aside and stored only when it has notes, so a refused start leaves no practice behind.
    auto practice = std::make_unique<score::Practice>(text, options);
    if (practice->empty()) {
        platform::showMessage(from == 0 && to < 0 ? tr("乐谱里没有要弹的音符，跟练没有开始。")
                                                  : tr("选中的部分没有要弹的音符，跟练没有开始。"));
        return;
    }
    practice_ = std::move(practice);
    text_ = text;
    name_ = f.st.KeyboardMode ? QString() : QFileInfo(f.st.SelectedFile).fileName();
    practice_->start(clock());
    escape_->setEnabled(true);
    // The PC keys reach the keyboard button only.
    if (f.st.KeyboardMode) f.键盘->setFocus();
    // Without inTime_ no tick runs, and only key presses move the practice on.
    if (inTime_) timer_.start();
    show();
}

void PracticeMode::end() {
    if (!practising()) return;
    timer_.stop();
    escape_->setEnabled(false);
    // The result is read before the reset destroys its source. The practice is gone before the
    // report opens, so a further end() while the report is up does nothing.
    score::PracticeResult result = practice_->result();
    result.scoreName = name_;
    practice_.reset();
    f.Text3->markPlaying(0, 0);
    f.lights->setNextKey(0);
    if (!result.notes.empty()) showReport(&f, result);
}

void PracticeMode::show() {
    const double now = clock();
    const auto at = practice_->reached(now);
    if (at) {
        f.Text3->markPlaying(at->textPosition, at->length);
    } else {
        f.Text3->markPlaying(0, 0);
    }
    const auto next = practice_->toPlay();
    // Offset 0 stands for no key: it puts the light out here, and played() ignores it.
    f.lights->setNextKey(next ? next->offset : 0);
}

void PracticeMode::played(int offset) {
    if (!practising() || offset == 0) return;
    practice_->press(offset, clock());
    // After the last note end() has already reset practice_, so show(), which reads it, must not
    // follow.
    if (practice_->finished()) {
        end();
        return;
    }
    show();
}

void PracticeMode::tick() {
    if (!practising()) return;
    practice_->advance(clock());
    if (practice_->finished()) {
        end();
        return;
    }
    show();
}

void PracticeMode::textChanged() {
    // Qt raises this signal for formatting too, so the text itself is compared with the copy kept
    // at the start.
    if (!practising() || f.Text3->text() == text_) return;
    end();
    platform::showMessage(tr("乐谱改动了，跟练已经结束。"));
}
