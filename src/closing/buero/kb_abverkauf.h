// The sell-off list (TBerichtDrucken.DruckAbverkauf, selectors "AktuellAbverkauf" and
// "AblageAbverkauf"): per article the quantity sold in the bound journal (the current day or
// an archived period) beside the article's stock at the time of the list.
//
// It is never printed line by line: the list fills the table _abverkauf.dbf of the temporary
// folder (Temp2Table, one record per article number, compared without regard to case) and the
// template Abverkaufsliste.rtm of the local folder shows it in a preview, from which the user
// prints. Left out of the list: goods-group sales (the article field holds the goods group),
// voucher lines ("Gutschein"), value reductions and increases ("** Wert..."), and manual
// drawer openings. Every other line counts with its sign, so a storno or a return lowers the
// quantity.
//
// Whatever happens the table is closed afterwards; a failure (the table cannot be filled, a
// quantity does not fit its field, the template is missing) is shown in a box.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace core {
class Bericht;
class TdmKasse;
}

namespace closing {

class TBerichtDrucken;

inline constexpr char kAbverkaufVorlage[] = "Abverkaufsliste.rtm";

// Whether a POS_ line belongs in the sell-off list (see the file comment).
bool GehoertInAbverkauf(const QString& isbn, const QString& gru, const QString& art);

// Fills the open, empty Temp2Table (_abverkauf.dbf) from the bound tabTag, from its first
// line; bestand gives the stock of an article number. fortschritt, when given, gets
// (position, maximum) per line. Engine errors (xb::XBaseError) are passed on.
void AbverkaufFuellen(core::TdmKasse& dm, const std::function<double(const QString&)>& bestand,
    const std::function<void(int, int)>& fortschritt = {});

// The report routine (registered for both selectors by VerdrahteAbverkauf).
bool DruckAbverkauf(TBerichtDrucken& w);

// Registers DruckAbverkauf with the report window. Called once at start.
void VerdrahteAbverkauf();

} // namespace closing
