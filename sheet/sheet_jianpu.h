#pragma once
// The score shown as a 简谱 sheet in the score-sheet window: its right-click menu shows the main
// window's score (or a record chosen from the record folder) typeset to the sheet area in pages,
// and saves it as PDF, SVG or PNG.
#include <QPoint>
#include <QString>
#include <memory>

#include "score/jianpu_sheet.h"

class Yupuct;

class SheetJianpu {
public:
    explicit SheetJianpu(Yupuct& w) : w(w) {}
    void contextMenu(QPoint global);
    void showMainScore();
    void showRecord();
    void saveSheet();
    bool showing() const;

private:
    // Typesets and shows; a message when the score cannot be written as 简谱.
    void show(const score::JianpuSheetRead& read);
    Yupuct& w;
};
