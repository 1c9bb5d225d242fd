/*
 * Holds a click handler whose body does nothing beyond naming its window reference.
 */
#include "sheet/sheet_opening.h"

#include "app/form1.h"

void SheetOpening::XSYP_Click() { (void)f; }
