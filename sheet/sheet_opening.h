#pragma once
// The main window's way into the score-sheet window.
class Form1;

class SheetOpening {
public:
    explicit SheetOpening(Form1& f) : f(f) {}
    void XSYP_Click();

private:
    Form1& f;
};
