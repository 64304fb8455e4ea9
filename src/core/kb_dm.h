// The data module: the one owner of the databases and of every table component.
//
// It opens nothing itself; the main window's start-up binds folders and opens tables
// through the table opener (lib2.h). Components are reached by their names, as the rest of
// the program knows them: dmKasse()->tabKasse, dmKasse()->VariTable, ...
#pragma once

#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace core {

class TdmKasse {
public:
    TdmKasse();
    ~TdmKasse();
    TdmKasse(const TdmKasse&) = delete;
    TdmKasse& operator=(const TdmKasse&) = delete;

    // While true, a new VARIABLE record is not stamped with the current code-list type.
    bool lDatUeber = false;
    // Set by the operators window: stores the rights list of the operator row being left
    // (run before each move of KVARIABLE while the operators' type is current).
    std::function<void()> RechteSpeichern;

    // Databases: alias -> folder (the folders are set at run time).
    static void SetzDatenbankOrdner(const QString& alias, const QString& ordner);
    static QString DatenbankOrdner(const QString& alias);

    // ---- the till's own and shipped tables
    xb::Table tabKasse { "tabKasse" };
    xb::Table tabZahl { "tabZahl" };
    xb::Table tabVardat { "tabVardat" };
    xb::Table KVar2 { "KVar2" };
    xb::Table tabVariable { "tabVariable" };
    xb::Table FKontTable { "FKontTable" };
    xb::Table tabAb { "tabAb" };
    xb::Table tabBMP { "tabBMP" };
    xb::Table HilfeTable { "HilfeTable" };
    xb::Table LangTable { "LangTable" };
    // ---- Ordavia's tables
    xb::Table tabArtikel { "tabArtikel" };
    xb::Table ArtSuch { "ArtSuch" };
    xb::Table tabArtikel2 { "tabArtikel2" };
    xb::Table tabArtVK { "tabArtVK" };
    xb::Table ArtVKSuch { "ArtVKSuch" };
    xb::Table ArtBCTable { "ArtBCTable" };
    xb::Table ArtBCSuch { "ArtBCSuch" };
    xb::Table tabLager { "tabLager" };
    xb::Table VardatTable { "VardatTable" };
    xb::Table Vardat2Table { "Vardat2Table" };
    xb::Table VariTable { "VariTable" };
    xb::Table KundTable { "KundTable" };
    xb::Table KundSuch { "KundSuch" };
    xb::Table KuRabTable { "KuRabTable" };
    xb::Table KuPreisTable { "KuPreisTable" };
    xb::Table AStTable { "AStTable" };
    xb::Table AktTable { "AktTable" };
    xb::Table ArtKalkTable { "ArtKalkTable" };
    xb::Table GSTable { "GSTable" };
    xb::Table LS1Table { "LS1Table" };
    xb::Table LS2Table { "LS2Table" };
    xb::Table Fak1Table { "Fak1Table" };
    xb::Table Fak2Table { "Fak2Table" };
    xb::Table Abl1Table { "Abl1Table" };
    xb::Table RBTable { "RBTable" };
    xb::Table RATable { "RATable" };
    xb::Table UmsTable { "UmsTable" };
    xb::Table LagBTable { "LagBTable" };
    xb::Table InvStrTable { "InvStrTable" };
    // ---- the day's journal, bound at run time
    xb::Table tabTag { "tabTag" };
    xb::Table tabGeld { "tabGeld" };
    xb::Table tabBestand { "tabBestand" };
    xb::Table tabProt { "tabProt" };
    xb::Table tabBelege { "tabBelege" };
    xb::Table tabGesTag { "tabGesTag" };
    xb::Table tabGesGeld { "tabGesGeld" };
    xb::Table tabGesBest { "tabGesBest" };
    xb::Table tabGesProt { "tabGesProt" };
    xb::Table tabGesBel { "tabGesBel" };
    // ---- temporary tables
    xb::Table TempTable { "TempTable" };
    xb::Table Temp2Table { "Temp2Table" };
    xb::Table SortenTable { "SortenTable" };
    xb::Table KbTable { "KbTable" };

    // Every table component, in declaration order.
    std::vector<xb::Table*> Tabellen();
    // The component of that name (case-insensitive), or null.
    xb::Table* Tabelle(const QString& komponente);

    // Data sources: models over the tables for the windows' grids and fields.
    xb::TableModel* Datenquelle(const QString& name); // "dsKasse", "VariDS", ... null when unknown

    // Fields each component binds by name; opening a table that lacks one fails.
    static QStringList GebundeneFelder(const QString& komponente);

private:
    std::vector<std::unique_ptr<xb::TableModel>> quellen_;
    std::vector<QString> quellenNamen_;
    void Verdrahten();
};

// The one data module (null before it is created).
TdmKasse* dmKasse();
void SetzDmKasse(TdmKasse* dm);

// First and last receipt of the day's journal (POS_ and GELDEA_ on tag DATZEIT) as
// "dd.mm.yyyy_hh:mm:ss_" and their receipt numbers; empty and 0 when dm is null, either table is
// closed or both are empty. Sets both tables' tag to DATZEIT and moves them.
void GibTagStartEnde(TdmKasse* dm, QString& start, QString& ende, double& ersteNr, double& letzteNr);

} // namespace core
