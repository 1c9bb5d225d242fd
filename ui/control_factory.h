#pragma once
// The one control factory: builds a window's controls from its layout table (ui/layout.h).
#include <QString>
#include <functional>
#include <span>

#include "ui/layout.h"

class QObject;
class QWidget;

namespace ui {

class SkinnedWindow;

// "Label4(1)" for element 1 of a control array, the plain name otherwise.
QString controlName(const char* name, int index);

const Control* findControl(std::span<const Control> table, const char* name, int index = -1);

// Font, colours, geometry, tip and enabled state of a row.
void applyLook(QWidget* w, const Control& c);

struct ControlHooks {
    // Makes the control of a Kind::Custom row inside `parent`.
    std::function<QObject*(const Control&, QWidget* parent)> makeCustom;
    // Called after each row's control is made, in the order they are made (bottom of each
    // container's stack first), so a window can put controls of its own between two rows.
    std::function<void(const Control&)> made;
};

// Makes every row as a child of the window (rows whose parent is the window's object name) or of
// the container named as its parent, each container's rows bottom of the stack first so later
// widgets lie on top. Each control is named by controlName().
void buildControls(SkinnedWindow& window, std::span<const Control> table,
                   const ControlHooks& hooks = {});

}  // namespace ui
