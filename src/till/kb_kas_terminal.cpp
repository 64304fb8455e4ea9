// The till screen and the card terminal: the link opened at the first activation and closed
// with the till.
#include "till/kb_kas.h"

namespace till {

void Tfokbkas::TerminalOeffnen() { }

void Tfokbkas::TerminalSchliessen() { }

} // namespace till
