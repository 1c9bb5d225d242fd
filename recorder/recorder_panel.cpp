/*
 * Each of the panel's three handlers returns without doing anything.
 */
#include "recorder/recorder_panel.h"

#include "app/form1.h"

void RecorderPanel::yplz_Click() { (void)f; }
void RecorderPanel::Image1_Click(std::int16_t) {}
void RecorderPanel::MMC_StatusUpdate() {}
