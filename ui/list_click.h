#pragma once
// A drop-down list's click handling as the forms of old had it: it runs when the user picks an
// entry (the same one too) and when code changes the selected index — once, never for a
// selection that stays where it was.
#include <QComboBox>
#include <cstdint>
#include <functional>

namespace ui {
void bindListClick(QComboBox* list, std::function<void()> handler);
// Sets the selection from code; raises the bound click handling if the index changed.
void setListIndex(QComboBox* list, int index);
// Removes the selection without raising anything (a freshly filled list has none).
void clearListSelection(QComboBox* list);
// Fills a window's key and speed lists with their fixed entries, nothing selected yet.
void fillKeyAndSpeedLists(QComboBox* keyList, QComboBox* speedList);
// The speed list's entry for an index, as the interface's language writes it.
QString speedItemText(int index);
// The editable field's change handling: runs when the user edits the text.
void bindListChange(QComboBox* list, std::function<void()> handler);
// The F1–F12 presets: for a preset key, picks its instrument in the list (which sends the program
// change through the list's handling) and sends the program change once more; an entry beyond a
// short list picks and sends nothing. True when the key is a preset key, whatever it picked.
bool choosePreset(QComboBox* instruments, std::int16_t keyCode);

}  // namespace ui
