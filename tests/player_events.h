#pragma once
// The main window's score player run to its end without waiting, its MIDI output kept with the
// time each step ran at (the sum of the waits before it). A note-off counts only for a note that
// sounds (the end silences all 65 keys), and the instrument list's own program change, which
// repeats the player's, counts once.
#include <set>

#include "app/score_commands.h"
#include "score/step_timer.h"
#include "form1_fixture.h"
#include "score/score_events.h"
#include "ui/list_click.h"

inline QList<score::ScoreEvent> playerEvents(Form1Fixture& f, const QString& text, int speed, int key) {
    using score::EventType;
    ui::setListIndex(f.form->SD, speed);
    ui::setListIndex(f.form->YD, key);
    f.form->commands->Command2_Click();  // the speed, key and velocity of a performance
    f.form->st.TakeText = text;
    f.form->st.PlayPos = 1;
    f.form->st.NoteInterval = 0;
    f.form->st.LastKeyCode = 0;
    QList<score::ScoreEvent> out;
    std::set<int> sounding;
    int now = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        f.midi.mapper->clear();
        f.form->YSCX();
        for (const auto& m : f.midi.mapper->messages()) {
            const int status = m.packed & 0xF0, d1 = (m.packed >> 8) & 0x7F, d2 = (m.packed >> 16) & 0x7F;
            if (status == 0x90 && d2 > 0) {
                out.append({now, EventType::NoteOn, d1, d2, 0});
                sounding.insert(d1);
            } else if ((status == 0x80 || status == 0x90) && sounding.erase(d1)) {
                out.append({now, EventType::NoteOff, d1, 0, 0});
            } else if (status == 0xC0 &&
                       !(out.size() && out.last() == score::ScoreEvent{now, EventType::Program, d1, 0, 0})) {
                out.append({now, EventType::Program, d1, 0, 0});
            }
        }
        if (!f.form->Timer3->isEnabled()) break;
        now += f.form->Timer3->interval();
    }
    return out;
}
