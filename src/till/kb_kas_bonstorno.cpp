// The till screen: storno and reprint of finished receipts.
#include "till/kb_kas.h"

namespace till {

void Tfokbkas::BonStorno1Click() { }
void Tfokbkas::BonNachdrucknachNummer1Click() { }
bool Tfokbkas::BonVorschau(const QString&, double) { return false; }
void Tfokbkas::BonStornoDurchfuehren(const QString&) { }

} // namespace till
