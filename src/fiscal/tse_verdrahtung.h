// Connects the cloud TSE to the main window and the till: the till opening runs the TSE
// set-up, and the till's TSE service is the transaction client.
#pragma once

#include <memory>

namespace core {
class Tfokbhau;
class TdmKasse;
}

namespace fiscal {

struct TseEinrichtungEinstellungen;

// The set-up's values from the program's settings.
TseEinrichtungEinstellungen EinrichtungAusKonfig();

// The client, the transaction object and the till's services bound to them. Destroying it
// (before the application object) restores the till's default services and ends the client.
class TseAnbindung {
public:
    TseAnbindung();
    ~TseAnbindung();
    TseAnbindung(const TseAnbindung&) = delete;
    TseAnbindung& operator=(const TseAnbindung&) = delete;
    struct Teile;
    std::unique_ptr<Teile> teile;
};

// Called by main() after the till is wired; the result is kept until the program ends.
std::unique_ptr<TseAnbindung> VerdrahteTse(core::Tfokbhau& hau, core::TdmKasse& dm);

} // namespace fiscal
