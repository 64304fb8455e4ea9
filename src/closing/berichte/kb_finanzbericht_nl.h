// The Dutch financial report (installation variant 72) in the report window: the figures of
// the financial report (kb_finanzbericht.h, FinanzberichtNLZeilen) on the receipt printer or on
// A4 (kb_bericht_ausgabe.h; the closing checklist's lForceBelegDruck wins over A4 here too).
// It has no receipt header. The report window runs it in place of the German one for the
// selectors "AktuellFinanz" and "AblageFinanz" (registered as "FinanzNL").
//
// User-interface thread only.
#pragma once

namespace closing {

class TBerichtDrucken;

// True when the report ran and reached the printer or the preview; a failure has been shown in
// a box.
bool DruckFinanzberichtNL(TBerichtDrucken& w);

} // namespace closing
