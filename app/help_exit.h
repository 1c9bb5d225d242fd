#pragma once
// The help button, which shows the manual in the score window, and the exit button.
class Form1;
class QString;

class HelpExit {
public:
    explicit HelpExit(Form1& f) : f(f) {}
    void 帮助_Click();
    void Command1_Click();
    static QString manual();

private:
    Form1& f;
};
