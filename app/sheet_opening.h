#pragma once
// The way between the main window and the score-sheet window: the main window's 显示乐谱 button
// opens the sheet window in its place, the sheet window's 返回主界面 button (or its closing)
// brings the main window back. The sheet window is made at the first opening and kept until the
// main window goes.
#include <functional>
#include <memory>

#include <QString>

class Form1;
class Yupuct;

class SheetOpening {
public:
    explicit SheetOpening(Form1& f);
    ~SheetOpening();
    void XSYP_Click();
    void fhzjm_Click();
    // Opens the score-sheet window (as 显示乐谱 does) with a sheet file: a picture or a PDF.
    void openSheetFile(const QString& path);

    // The sheet window, or nullptr before the first opening.
    Yupuct* window() const { return yupuct_.get(); }

    // Called with the sheet window when it has just been made, before it is first shown: where
    // remembered choices (its place, the folder of the last sheet) are put back.
    std::function<void(Yupuct&)> prepareWindow;

private:
    Form1& f;
    std::unique_ptr<Yupuct> yupuct_;
};
