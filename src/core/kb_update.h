// The main menu's "Update einspielen": the program ends and the browser opens the download
// address of the update package (the setting update/download_address). The update program
// itself is run by hand from the unpacked package; tellarix never starts it.
#pragma once

namespace core {

// Asks first (default No). Yes: says that the program ends, opens the address and ends the
// program. Without an address set, or when it cannot be opened, a message and the program
// goes on.
void Updateeinspielen1Click();

} // namespace core
