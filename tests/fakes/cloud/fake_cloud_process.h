// Starts the fake cloud service (vendaro_fake_cloud) for a test and talks to it
// through its work folder: the CA file, the request record and the control files.
//
// The process is started on a free port of 127.0.0.1 and stopped (killed and
// waited for) when this object goes. Use from one thread.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace fakecloud {

class FakeCloudProcess {
public:
    struct Optionen {
        QString apiKey = QStringLiteral("test-api-key");
        QString apiSecret = QStringLiteral("test-api-secret");
        // Names in the server certificate; a name other than 127.0.0.1 makes a
        // certificate that does not fit the address the client uses.
        QStringList hosts { QStringLiteral("127.0.0.1"), QStringLiteral("localhost") };
        // The TSS and client ids the fake knows (it refuses others); empty: every id.
        QStringList tssIds;
        QStringList clientIds;
    };

    // folder: the work folder (created when missing), e.g. a test's temporary one.
    explicit FakeCloudProcess(QString folder);
    FakeCloudProcess(QString folder, Optionen o);
    ~FakeCloudProcess();
    FakeCloudProcess(const FakeCloudProcess&) = delete;
    FakeCloudProcess& operator=(const FakeCloudProcess&) = delete;

    // Starts the program and waits (at most timeoutMs) for its port. False with
    // *fehler set (its stderr included) when it does not come up.
    bool starte(QString* fehler, int timeoutMs = 15000);

    int port() const { return port_; }
    QString caFile() const; // the CA to trust
    QString baseUrl() const; // signing API, ending in "/"
    QString dsfinvkUrl() const; // DSFinV-K API, ending in "/"
    // The settings section that points the program's TSE client at this fake: "[tse]" with
    // base_url, dsfinvk_url, ca_file and log_folder := logOrdner, each line ending in "\n".
    QString tseEinstellungen(const QString& logOrdner) const;
    const Optionen& optionen() const { return o_; }

    // Every request recorded so far, oldest first (api, method, path, query,
    // headers, body).
    QList<QJsonObject> anfragen() const;
    // The raw record, one JSON object a line.
    QByteArray protokollRoh() const;
    void leereAnfragen();

    // Queues a fault for the next count requests whose path contains match, one request
    // each; kind: "401", "500", "slow" (carried out, answered after ms), "drop" (not carried
    // out, no answer), "lost" (carried out, no answer), "badstate" (carried out, answered
    // with "state": 5), "empty", "nonjson", "redirect", "cut" (carried out, half of the body
    // sent, then the connection closed), "429" and "503" (not carried out; answered with that
    // status and, when ms > 0, the header "Retry-After: <ms>", ms read as seconds).
    // A method ("DELETE") limits the fault to requests of that method. A match holding a "?"
    // is compared with the path and its query ("/tx?limit=100&offset=100").
    void setzFehler(const QString& kind, const QString& match = QString(), int count = 1, int ms = 0,
        const QString& method = QString());
    // Makes every token issued so far invalid.
    void tokensAblaufen();
    // The closings created from now on answer states[0] at their PUT and states[1], ... at the
    // following GETs (the last one stays).
    void setzAbschlussZustaende(const QStringList& states);
    // The exports created from now on answer states[0] at their PUT and states[1], ... at the
    // following GETs (the last one stays).
    void setzExportZustaende(const QStringList& states);
    // Sets the state of one closing.
    void setzAbschlussZustand(const QString& id, const QString& state);

    // The signing transactions the fake holds, as it last wrote them (tss, tx, client_id,
    // state, revision); the fake writes the list before it answers the request that
    // changed it.
    QList<QJsonObject> transaktionen() const;
    // The ids of the transactions of the client that are ACTIVE at the fake.
    QStringList offeneTransaktionen(const QString& clientId) const;
    // How many requests of the method reached the fake at a path that contains pfadTeil.
    int anzahlAnfragen(const QByteArray& method, const QString& pfadTeil) const;

    // A complete cash point closing body that the fake accepts (one sale of 11.90 in cash),
    // created at erstellt (seconds, local time counted as UTC; its business date is that day).
    static QString beispielAbschluss(const QString& clientId, int nummer, qint64 erstellt = 1700000000);

    // Path of the program, from VD_FAKE_CLOUD_EXE.
    static QString programm();

private:
    void steuerDatei(const QJsonObject& o);

    QString folder_;
    Optionen o_;
    QProcess proc_;
    int port_ = 0;
    int steuerNr_ = 0;
};

} // namespace fakecloud
