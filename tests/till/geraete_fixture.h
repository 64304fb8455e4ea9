// The till screen's devices on the demo installation: every serial port an in-memory port,
// known by its settings field, the drawer and display services the program's own.
#pragma once

#include "devices/memory_port.h"
#include "support/zahl_fixture.h"
#include "till/druck/kas_druck.h"
#include "till/geraete/kas_geraete.h"

#include <QHash>
#include <QListWidget>

namespace geraetetest {

using namespace till;

class Geraete : public zahltest::Zahlung {
protected:
    // The ports the till opened, by settings field ("comlade", "comdisp", "comscanner",
    // "comlade2", "comdrucker"); owned by the till.
    QHash<QString, dev::MemoryPort*> ports;
    QHash<QString, dev::SerialSettings> portEinstellungen;
    QStringList verweigert; // fields whose port refuses to open

    void SetUp() override
    {
        Zahlung::SetUp();
        dienste.lade = std::make_unique<KasLade>();
        dienste.display = std::make_unique<KasDisplay>();
        dienste.druck = std::make_unique<BonDruck>();
        SetzGeraetePortFabrik([this](const QString& feld, int, const dev::SerialSettings& s) {
            auto p = std::make_unique<dev::MemoryPort>();
            p->setOpenResult(!verweigert.contains(feld));
            ports[feld] = p.get();
            portEinstellungen[feld] = s;
            return std::unique_ptr<dev::BytePort>(std::move(p));
        });
        SetzDruckerPortFabrik([this](int, qint32) {
            auto p = std::make_unique<dev::MemoryPort>();
            ports[QStringLiteral("comdrucker")] = p.get();
            return std::unique_ptr<dev::BytePort>(std::move(p));
        });
    }
    void TearDown() override
    {
        Zahlung::TearDown();
        SetzGeraetePortFabrik({});
        SetzDruckerPortFabrik({});
    }

    void setze(std::initializer_list<std::pair<const char*, QVariant>> werte) { inst.Einstellungen(werte); }

    dev::MemoryPort& port(const char* feld)
    {
        dev::MemoryPort* p = ports.value(QString::fromLatin1(feld));
        EXPECT_NE(p, nullptr) << feld;
        static dev::MemoryPort leer;
        return p ? *p : leer;
    }
    static QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h)); }
};

} // namespace geraetetest
