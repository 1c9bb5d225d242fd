#pragma once
// The score player: one head of TakeText per step, each step arming the play timer with the
// wait its head asks for; the end of the text silences every key and restores the idle window.
class Form1;

class ScorePlayer {
public:
    explicit ScorePlayer(Form1& f) : f(f) {}
    void YSCX();
    // The step a click starts a performance or a resume with: placed at the moment of the click
    // with the lead every timed step gets, so that the first wait is as long as the rest.
    void stepNow();
    void Timer3_Timer();
    // The end of a performance: all keys silenced, the window back to idle.
    void endPerformance();

private:
    Form1& f;
};
