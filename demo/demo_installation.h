// A demo installation: local, network and Ordavia folders below one folder, with a till
// settings record, code lists, operators (passwords 1111, 2222, 3333), goods groups, VAT
// rates, some hundred articles with prices and barcodes, and a few customers.
#pragma once

#include <QString>

namespace demo {

// Writes the installation below ordner. An existing one is kept unless neuAnlegen. Returns
// false with the engine's message in fehler when a table cannot be written.
bool SchreibeDemo(const QString& ordner, bool neuAnlegen, QString* fehler = nullptr);
// The same with at least artikelAnzahl articles (further kinds of the demo's base articles,
// numbered on from 10001, each with a price, a barcode and a stock row); fewer than the some
// hundred of the demo change nothing.
bool SchreibeDemo(const QString& ordner, bool neuAnlegen, int artikelAnzahl, QString* fehler = nullptr);

// Gives the till of the installation below ordner the tender text a shop uses for the EC card
// (KVARDAT SCHECKTEXT "EC": the "EC" button and the receipt say "EC", not "Scheck"). False with
// the engine's message in fehler when the table cannot be written.
bool SetzeLadenTexte(const QString& ordner, QString* fehler = nullptr);

// Sets the receipt printer's port number (KVARDAT comdrucker; 0: none) of the installation
// below ordner. False with the engine's message in fehler when the table cannot be written.
bool SetzeDruckerPort(const QString& ordner, int port, QString* fehler = nullptr);

// A second till beside the first for network mode: local2/ as a copy of local/ with till
// number 2 and a TSE client of its own (kept when it exists). False with the engine's message.
bool SchreibeZweiteKasse(const QString& ordner, QString* fehler = nullptr);

} // namespace demo
