/*
 * Paints a small animated screen, 120 by 168, that shows one of four scenes chosen by
 * setFrameNumber. A timer that runs while the widget is shown advances a step counter and asks for
 * a repaint, and paintEvent derives each moving part from that counter, so nothing else about the
 * motion is stored. The still part of a scene comes from paintBackdrop and is kept in a pixmap,
 * over which the moving parts are drawn. The free functions draw single props with the painter
 * they are handed.
 */
#include "controls/animation.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace controls {

namespace {

// Both the timer interval and the seconds in paintEvent come from this. A change leaves the speed
// of the sine motions alone, but whatever counts raw ticks (lamp, reels, lit key) runs faster or
// slower with it.
constexpr int kStepMs = 80;  // 12.5 steps a second
constexpr qreal kPi = 3.14159265358979323846;

// An eighth note (or two beamed ones) whose first head is centred on `head`.
void drawNote(QPainter& p, QPointF head, qreal size, const QColor& color, bool pair = false) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Every measure is a fraction of size, so the note scales as a whole. For size 18 the head is
    // 6.48 by 4.68 in radii and the stem 20.7 high and 1.98 wide.
    const qreal rx = size * 0.36, ry = size * 0.26, stem = size * 1.15, w = size * 0.11;
    // Draws a head with its stem. The tilt is undone before the stem is drawn, so the stem stays
    // upright; it starts at 0.82 of the radius, inside the head's edge, so no gap shows between
    // them.
    auto headAt = [&](QPointF c) {
        p.save();
        p.translate(c);
        p.rotate(-22);
        p.drawEllipse(QPointF(0, 0), rx, ry);
        p.restore();
        p.drawRect(QRectF(c.x() + rx * 0.82, c.y() - stem, w, stem));
    };
    headAt(head);
    const qreal stemX = head.x() + rx * 0.82;
    if (pair) {
        const QPointF second(head.x() + size * 0.9, head.y() - size * 0.18);
        headAt(second);
        QPainterPath beam;
        // The beam runs from the left edge of the first stem to the right edge of the second,
        // covering both tops. The second head sits 0.18 of size higher, which gives the beam its
        // slope.
        const qreal x2 = second.x() + rx * 0.82 + w;
        beam.moveTo(stemX, head.y() - stem);
        beam.lineTo(x2, second.y() - stem);
        beam.lineTo(x2, second.y() - stem + size * 0.24);
        beam.lineTo(stemX, head.y() - stem + size * 0.24);
        beam.closeSubpath();
        p.drawPath(beam);
    } else {
        QPainterPath flag;
        flag.moveTo(stemX + w, head.y() - stem);
        flag.cubicTo(stemX + size * 0.2, head.y() - stem + size * 0.35, stemX + size * 0.62,
                     head.y() - stem + size * 0.45, stemX + size * 0.42, head.y() - stem + size * 0.85);
        flag.cubicTo(stemX + size * 0.5, head.y() - stem + size * 0.55, stemX + size * 0.2,
                     head.y() - stem + size * 0.5, stemX + w, head.y() - stem + size * 0.4);
        flag.closeSubpath();
        p.drawPath(flag);
    }
    p.restore();
}

// A cicada seen from above, head up, centred on the origin (about 30 × 50). `wingLift`
// opens the folded wings by that many degrees.
void drawCicada(QPainter& p, qreal wingLift) {
    // The pen and brush are left changed and the origin is the caller's, so callers translate and
    // rotate inside their own save and restore.
    const QColor outline(0x1e, 0x14, 0x08);
    // Abdomen, then thorax and the broad head with its eyes set wide.
    QLinearGradient body(-8, 0, 8, 0);
    // The gradient is fixed to the painter's coordinates, not to each shape, so abdomen, thorax
    // and head share one light stripe down the middle.
    body.setColorAt(0, QColor(0x2e, 0x22, 0x12));
    body.setColorAt(0.5, QColor(0x6e, 0x52, 0x2a));
    body.setColorAt(1, QColor(0x26, 0x1a, 0x0c));
    p.setPen(QPen(outline, 0.8));
    p.setBrush(body);
    p.drawEllipse(QPointF(0, 7), 6, 12);
    p.drawEllipse(QPointF(0, -6), 8.5, 6.5);
    p.setPen(QPen(QColor(0x9a, 0xb8, 0x4a), 1.0));
    p.drawLine(QPointF(-3.5, -9), QPointF(0, -4));
    p.drawLine(QPointF(3.5, -9), QPointF(0, -4));
    p.setPen(QPen(outline, 0.8));
    p.setBrush(body);
    p.drawEllipse(QPointF(0, -14), 8, 4);
    p.setBrush(QColor(0xa8, 0x3a, 0x20));
    p.drawEllipse(QPointF(-8.5, -14.5), 3, 3);
    p.drawEllipse(QPointF(8.5, -14.5), 3, 3);
    p.setPen(QPen(outline, 0.9));
    p.drawLine(QPointF(-3, -17.5), QPointF(-6, -21));
    p.drawLine(QPointF(3, -17.5), QPointF(6, -21));
    // Wings folded like a roof over the back, reaching well past the abdomen.
    for (int side : {-1, 1}) {
        p.save();
        p.translate(side * 2.5, -8);
        // Each wing hangs down from its root, and this turn leans it inward. A lift of 0 gives 7
        // degrees inward, 7 makes it hang straight, and 8 opens it 1 degree outward. The factor
        // side mirrors the angle as it does the outline.
        p.rotate(side * (7 - wingLift));
        QPainterPath wing;
        wing.moveTo(0, 0);
        wing.cubicTo(side * 12, 2, side * 14, 22, side * 8, 34);
        wing.cubicTo(side * 5, 40, side * 1, 38, side * -1, 30);
        wing.cubicTo(side * -1.5, 20, side * -1, 8, 0, 0);
        QLinearGradient g(0, 0, 0, 38);
        g.setColorAt(0, QColor(200, 230, 220, 150));
        g.setColorAt(1, QColor(230, 245, 240, 110));
        p.setPen(QPen(QColor(0x3a, 0x46, 0x30, 220), 0.9));
        p.setBrush(g);
        p.drawPath(wing);
        p.setPen(QPen(QColor(0x3a, 0x46, 0x30, 150), 0.6));
        p.drawLine(QPointF(side * 1, 3), QPointF(side * 9, 30));
        p.drawLine(QPointF(side * 4, 14), QPointF(side * 2, 31));
        p.drawLine(QPointF(side * 8, 16), QPointF(side * 11, 24));
        p.restore();
    }
}

void drawLeaf(QPainter& p, QPointF base, qreal length, qreal angleDeg) {
    p.save();
    // From here the leaf lies along the x axis with its stalk at the origin; a negative angle
    // raises the tip, since y grows downward.
    p.translate(base);
    p.rotate(angleDeg);
    QPainterPath leaf;
    leaf.moveTo(0, 0);
    leaf.cubicTo(length * 0.25, -length * 0.3, length * 0.75, -length * 0.28, length, 0);
    leaf.cubicTo(length * 0.75, length * 0.28, length * 0.25, length * 0.3, 0, 0);
    QLinearGradient g(0, -length * 0.3, 0, length * 0.3);
    g.setColorAt(0, QColor(0x7c, 0xc4, 0x5a));
    g.setColorAt(1, QColor(0x2e, 0x7a, 0x2a));
    p.setPen(QPen(QColor(0x24, 0x5c, 0x1e), 1));
    p.setBrush(g);
    p.drawPath(leaf);
    p.setPen(QPen(QColor(0xd8, 0xf0, 0xb8, 200), 1));
    p.drawLine(QPointF(2, 0), QPointF(length - 4, 0));
    // Five pairs of side veins, at 0.2, 0.35, 0.5, 0.65 and 0.8 of the length, each leaning 0.1 of
    // the length towards the tip.
    for (qreal t = 0.2; t < 0.85; t += 0.15) {
        p.drawLine(QPointF(length * t, 0), QPointF(length * (t + 0.1), -length * 0.12));
        p.drawLine(QPointF(length * t, 0), QPointF(length * (t + 0.1), length * 0.12));
    }
    p.restore();
}

// A tape reel of radius r turned by `angle` degrees.
void drawReel(QPainter& p, QPointF c, qreal r, qreal angle, qreal tape) {
    p.save();
    p.translate(c);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5a, 0x3a, 0x20));
    // The wound tape has radius r times tape. The hub covers the inner half, so tape must be above
    // 0.5 for any of it to show.
    p.drawEllipse(QPointF(0, 0), r * tape, r * tape);
    QRadialGradient hub(QPointF(-r * 0.15, -r * 0.15), r * 0.6);
    hub.setColorAt(0, QColor(0xff, 0xff, 0xff));
    hub.setColorAt(1, QColor(0xc8, 0xcc, 0xd2));
    p.setBrush(hub);
    p.setPen(QPen(QColor(0x70, 0x74, 0x7a), 0.8));
    p.drawEllipse(QPointF(0, 0), r * 0.5, r * 0.5);
    // Turned only after the tape and hub are drawn, so the hub's highlight stays put while the
    // spokes move.
    p.rotate(angle);
    p.setPen(QPen(QColor(0x50, 0x54, 0x5a), 1.6));
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(0, r * 0.16), QPointF(0, r * 0.46));
        p.rotate(120);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x32, 0x36));
    p.drawEllipse(QPointF(0, 0), r * 0.16, r * 0.16);
    p.restore();
}

// A cassette shell (56 × 36 around `c`) with turning reels.
void drawCassette(QPainter& p, QPointF c, qreal angle) {
    // The shell reaches 42 to each side of the centre and 27 above and below; label, window and
    // base are all placed from it or from the centre.
    const QRectF shell(c.x() - 42, c.y() - 27, 84, 54);
    QLinearGradient g(shell.topLeft(), shell.bottomLeft());
    g.setColorAt(0, QColor(0x4a, 0x4e, 0x56));
    g.setColorAt(1, QColor(0x1e, 0x20, 0x24));
    p.setPen(QPen(QColor(0x10, 0x11, 0x13), 1));
    p.setBrush(g);
    p.drawRoundedRect(shell, 4, 4);
    // Label with a stripe.
    const QRectF label = shell.adjusted(5, 4, -5, -16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf6, 0xf1, 0xe0));
    p.drawRoundedRect(label, 2, 2);
    p.setBrush(QColor(0xe8, 0x6a, 0x1a));
    p.drawRect(QRectF(label.left(), label.top() + 4, label.width(), 4));
    // Window.
    const QRectF window(c.x() - 24, c.y() - 9, 48, 16);
    p.setBrush(QColor(0x1a, 0x1c, 0x20));
    p.drawRoundedRect(window, 3, 3);
    // The two reels share an angle but carry different amounts of tape, radii 8.5 and 6, as in a
    // half-played cassette.
    drawReel(p, QPointF(c.x() - 15, c.y() - 1), 10, angle, 0.85);
    drawReel(p, QPointF(c.x() + 15, c.y() - 1), 10, angle, 0.6);
    // Bottom trapezoid with its holes.
    QPainterPath base;
    base.moveTo(c.x() - 28, shell.bottom());
    base.lineTo(c.x() - 23, shell.bottom() - 10);
    base.lineTo(c.x() + 23, shell.bottom() - 10);
    base.lineTo(c.x() + 28, shell.bottom());
    // The pen switched off for the label still holds here, because drawReel restores the painter;
    // the base and holes therefore have no outline.
    p.setBrush(QColor(0x5c, 0x60, 0x68));
    p.drawPath(base);
    p.setBrush(QColor(0x14, 0x15, 0x17));
    for (qreal dx : {-14.0, -4.0, 4.0, 14.0})
        p.drawEllipse(QPointF(c.x() + dx, shell.bottom() - 5), 1.6, 1.6);
}

// Seven white keys and five black ones across `r`; `lit` (0–6) is drawn pressed.
void drawKeyboard(QPainter& p, const QRectF& r, int lit) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x22, 0x24, 0x28));
    p.drawRoundedRect(r.adjusted(-3, -8, 3, 3), 4, 4);
    p.setBrush(QColor(0xe0, 0x44, 0x1a));
    p.drawRect(QRectF(r.left(), r.top() - 5, r.width(), 3));
    const qreal w = r.width() / 7;
    for (int i = 0; i < 7; ++i) {
        const QRectF key(r.left() + i * w + 0.5, r.top(), w - 1, r.height());
        QLinearGradient g(key.topLeft(), key.bottomLeft());
        if (i == lit) {
            g.setColorAt(0, QColor(0xff, 0xe2, 0x9a));
            g.setColorAt(1, QColor(0xf5, 0xb0, 0x40));
        } else {
            g.setColorAt(0, QColor(0xff, 0xff, 0xff));
            g.setColorAt(1, QColor(0xd8, 0xdc, 0xe2));
        }
        p.setBrush(g);
        // The pressed key's top edge drops by one pixel while its bottom stays where it is.
        p.drawRoundedRect(key.adjusted(0, i == lit ? 1 : 0, 0, 0), 1.5, 1.5);
    }
    // Black keys come after all the white ones because each straddles a boundary between two.
    // Boundary 3 has none, which gives the pattern of an octave starting at C.
    p.setBrush(QColor(0x14, 0x15, 0x18));
    for (int i : {1, 2, 4, 5, 6})
        p.drawRoundedRect(QRectF(r.left() + i * w - w * 0.3, r.top(), w * 0.6, r.height() * 0.6), 1, 1);
}

}  // namespace

// Where the idle note is drawn at any size of its breath (head, stem and flag).
constexpr QRect kIdleNoteArea(36, 28, 56, 58);

AnimationWidget::AnimationWidget(QWidget* parent) : QWidget(parent) {
    // The scenes use fixed coordinates within this size, and the backdrop pixmap is not rebuilt
    // for a change of size, so the three belong together.
    setFixedSize(120, 168);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        ++tick_;
        // At rest only the breathing note moves; the rest of the screen is left as it is.
        if (frame_ == 0)
            update(kIdleNoteArea);
        else
            update();
    });
}

void AnimationWidget::setFrameNumber(int frame) {
    frame = std::clamp(frame, 0, 3);
    // Leaving before the counter is reset lets a caller repeat the current number without making
    // the animation jump back to its start.
    if (frame == frame_) return;
    frame_ = frame;
    tick_ = 0;
    // The whole widget must be repainted here: the timer's updates for frame 0 cover only the
    // note's area and would leave the previous scene around it.
    update();
}

// The counter is kept while hidden, so the animation resumes at the step where it stopped.
void AnimationWidget::showEvent(QShowEvent*) { timer_.start(); }
void AnimationWidget::hideEvent(QHideEvent*) { timer_.stop(); }

void AnimationWidget::paintBackdrop(QPainter& p) const {
    // Half a pixel of inset puts the one-pixel border on whole pixels, so it stays sharp with
    // antialiasing.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The little screen: bezel and a sky that turns evening-red while recording.
    QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
    if (frame_ == 1) {
        sky.setColorAt(0, QColor(0xff, 0xe6, 0xd8));
        sky.setColorAt(1, QColor(0xf4, 0xd2, 0xc4));
    } else {
        sky.setColorAt(0, QColor(0xe6, 0xf4, 0xff));
        sky.setColorAt(1, QColor(0xd6, 0xee, 0xcf));
    }
    p.setPen(QPen(QColor(0x6d, 0x72, 0x7a), 1));
    p.setBrush(sky);
    p.drawRoundedRect(frame, 10, 10);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
    switch (frame_) {
    case 0:  // Idle: the cicada rests on its leaf.
        drawLeaf(p, QPointF(14, 140), 96, -12);
        p.save();
        p.translate(64, 112);
        p.rotate(-14);
        drawCicada(p, 0);
        p.restore();
        break;
    default:
        break;
    }
}

void AnimationWidget::paintEvent(QPaintEvent*) {
    // What does not move is drawn once per frame number and screen ratio: the picture changes
    // 12.5 times a second all the time the window is open, and drawing the bezel, the leaf and
    // the cicada's outlines again at every step was most of what the idle program cost.
    const qreal dpr = devicePixelRatioF();
    if (backdropFrame_ != frame_ || backdrop_.devicePixelRatio() != dpr) {
        // The pixmap is sized in device pixels, 180 by 252 at a ratio of 1.5. Setting the ratio
        // before the painter opens lets paintBackdrop keep using widget coordinates.
        backdrop_ = QPixmap(size() * dpr);
        backdrop_.setDevicePixelRatio(dpr);
        // A new pixmap has undefined contents, and the corners outside the rounded frame are never
        // painted; they must be clear to let the parent show through.
        backdrop_.fill(Qt::transparent);
        QPainter bp(&backdrop_);
        bp.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        paintBackdrop(bp);
        backdropFrame_ = frame_;
    }
    QPainter p(this);
    // Goes first, so it covers the moving parts of the last step; otherwise the half-transparent
    // note would pile up on itself.
    p.drawPixmap(0, 0, backdrop_);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const qreal t = tick_ * kStepMs / 1000.0;  // seconds of animation

    const QColor noteInk(0x2a, 0x3c, 0x8c);
    switch (frame_) {
    case 0: {  // Idle: a note breathes above the cicada.
        // One breath lasts 2.4 s, or 30 ticks. Pulse runs from 0 to 1, taking the size from 22 to
        // 28, the head from y 70 up to 67 and the opacity from 0.45 to 1. Larger values must still
        // fit kIdleNoteArea, or traces are left outside it.
        const qreal pulse = 0.5 + 0.5 * std::sin(t * 2 * kPi / 2.4);
        QColor ink = noteInk;
        ink.setAlphaF(0.45 + 0.55 * pulse);
        drawNote(p, QPointF(54, 70 - 3 * pulse), 22 + 6 * pulse, ink);
        break;
    }
    case 1: {  // Recording: a lamp blinks, the reels turn, a level meter moves.
        // Six ticks on and six off, 480 ms each, starting lit because the counter starts at 0.
        const bool lampOn = (tick_ / 6) % 2 == 0;
        QRadialGradient lamp(QPointF(22, 22), 9);
        lamp.setColorAt(0, lampOn ? QColor(0xff, 0xb0, 0xa0) : QColor(0x9a, 0x5a, 0x52));
        lamp.setColorAt(1, lampOn ? QColor(0xe0, 0x10, 0x10) : QColor(0x6a, 0x20, 0x1c));
        p.setPen(QPen(QColor(0x50, 0x10, 0x10), 1));
        p.setBrush(lamp);
        p.drawEllipse(QPointF(22, 22), 8, 8);
        QFont f;
        f.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("AR PL UMing CN")});
        f.setPixelSize(16);
        p.setFont(f);
        p.setPen(QColor(0xb0, 0x14, 0x10));
        p.drawText(QRectF(36, 12, 76, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QCoreApplication::translate("Recorder", "录音"));
        // Negative angles turn anticlockwise. With three spokes 120 degrees apart, 24 degrees a
        // tick brings back the same picture every five ticks; a step of 120 would seem to stand
        // still.
        const qreal angle = -tick_ * 24.0;
        drawReel(p, QPointF(34, 74), 22, angle, 0.95);
        drawReel(p, QPointF(86, 74), 22, angle, 0.7);
        p.setPen(QPen(QColor(0x5a, 0x3a, 0x20), 2));
        // The strip of tape joins the undersides of the two windings: 74 + 20.9 is about 95 on the
        // left, and 74 + 15.4 about 89 on the right.
        p.drawLine(QPointF(34, 95), QPointF(86, 89));
        // Level meter.
        for (int i = 0; i < 8; ++i) {
            // The product of sine and cosine stays within -1 and 1, so level stays within 0 and 1
            // and the bar between 8 and 38 high. The index shifts the phases so that neighbouring
            // bars differ.
            const qreal level = 0.5 + 0.5 * std::sin(t * 7.0 + i * 1.3) * std::cos(t * 3.1 + i);
            const qreal h = 8 + 30 * level;
            const QRectF bar(16 + i * 11.5, 152 - h, 8, h);
            // The gradient ends at 114, the top of the tallest possible bar (152 - 38), not at
            // this bar's own top. Short bars therefore stay green and only tall ones reach red.
            QLinearGradient g(bar.bottomLeft(), QPointF(bar.left(), 114));
            g.setColorAt(0, QColor(0x2e, 0xa0, 0x44));
            g.setColorAt(0.6, QColor(0xf0, 0xc0, 0x20));
            g.setColorAt(1, QColor(0xe0, 0x20, 0x10));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(bar, 1.5, 1.5);
        }
        break;
    }
    case 2: {  // Keyboard performance: notes bounce over the keys being played.
        // Each key stays lit for five ticks, 400 ms, so a pass over all seven takes 2.8 s.
        const int lit = (tick_ / 5) % 7;
        drawKeyboard(p, QRectF(12, 122, 96, 34), lit);
        const QColor colours[3] = {noteInk, QColor(0xc0, 0x20, 0x40), QColor(0x1e, 0x80, 0x50)};
        const qreal columns[3] = {16, 44, 90};
        for (int i = 0; i < 3; ++i) {
            const qreal phase = t * 2.2 + i * 0.9;
            // The absolute value makes the note turn sharply at the bottom and slowly at the top,
            // like a bounce. The first head moves between y 104 and 54, staying above the
            // keyboard's case, which begins at 114.
            const qreal bounce = std::abs(std::sin(phase));
            const QPointF head(columns[i], 104 - 50 * bounce - i * 4);
            drawNote(p, head, 18, colours[i], i == 1);
        }
        break;
    }
    // setFrameNumber clamps to 0 to 3, so this branch serves number 3.
    default: {  // Recorder open: the cassette turns slowly, the cicada listens.
        drawCassette(p, QPointF(60, 64), -tick_ * 9.0);
        drawLeaf(p, QPointF(20, 146), 80, -8);
        p.save();
        p.translate(66, 130);
        p.rotate(-10);
        p.scale(0.7, 0.7);
        // The lift swings between 0 and 8 degrees every 1.6 s, or 20 ticks, so the wings go from
        // fully folded to just past straight.
        drawCicada(p, 4 + 4 * std::sin(t * 2 * kPi / 1.6));
        p.restore();
        break;
    }
    }
}

}  // namespace controls
