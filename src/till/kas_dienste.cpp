#include "till/kas_dienste.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace till {
namespace {

class KeineTse : public TseDienst {
public:
    bool HatTransaktion(double belegNr) override { return belegNr == gestartet_ && gestartet_ > 0; }
    void StartTrans(const QString&, int, double belegNr) override { gestartet_ = belegNr; }
    int nRevCount() const override { return 1; }

private:
    double gestartet_ = 0;
};

class KeineBuchung : public BuchungsDienst {
public:
    double VarNummer(bool) override { return 0; }
    double KassBuchen(const QString&, const QString&) override { return 0; }
};

class KeineZahlung : public ZahlungsDienst {
public:
    bool Bezahlen(double total) override
    {
        total_ = total;
        return false;
    }
    void ZahlVerarb(int, double total) override { total_ = total; }
    double Total() const override { return total_; }

private:
    double total_ = 0;
};

class KeinDruck : public BonDruckDienst {
public:
    using BonDruckDienst::MantelDruck;
    bool MantelDruck(const QString&, const DruckArgs&) override { return true; }
};

class KeinDisplay : public DisplayDienst {
public:
    void DispData(const QString&, const QString&) override {}
};

KasDienste*& aktive()
{
    static KasDienste* d = nullptr;
    return d;
}

} // namespace

QString JsonText(const QString& wert)
{
    // An array of one string, written compactly: "[" + literal + "]".
    const QByteArray a = QJsonDocument(QJsonArray {wert}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

KasDienste::KasDienste()
    : tse(std::make_unique<KeineTse>())
    , buchung(std::make_unique<KeineBuchung>())
    , zahlung(std::make_unique<KeineZahlung>())
    , druck(std::make_unique<KeinDruck>())
    , display(std::make_unique<KeinDisplay>())
    , lade(std::make_unique<LadeDienst>())
    , terminal(std::make_unique<TerminalDienst>())
{
}

KasDienste::~KasDienste() = default;

KasDienste& kasDienste()
{
    static KasDienste vorgabe;
    return aktive() ? *aktive() : vorgabe;
}

KasDienste* SetzKasDienste(KasDienste* dienste)
{
    KasDienste* vorher = aktive();
    aktive() = dienste;
    return vorher;
}

} // namespace till
