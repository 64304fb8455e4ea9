/*
 * Runs the fake cloud program as a child process for one test and reads back what it leaves in its
 * work folder. starte passes the options as command-line arguments with port 0, then reads the
 * program's stdout until a "PORT n" line gives the port that baseUrl, dsfinvkUrl and
 * tseEinstellungen build on. While it runs, the test steers it only through numbered control files
 * that steuerDatei drops into the folder. The test observes it through requests.jsonl and
 * transactions.json, which are read again on every call. The destructor kills a process that is
 * still running.
 */
#include "fake_cloud_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace fakecloud {

FakeCloudProcess::FakeCloudProcess(QString folder)
    : FakeCloudProcess(std::move(folder), Optionen {})
{
}

FakeCloudProcess::FakeCloudProcess(QString folder, Optionen o)
    : folder_(std::move(folder))
    , o_(std::move(o))
{
    // Creates the folder together with any missing parents; a folder that already exists is left
    // as it is.
    QDir().mkpath(folder_);
}

FakeCloudProcess::~FakeCloudProcess()
{
    // Only a running process is killed, and the wait is capped at 5 s so that destroying the
    // object cannot hang a test.
    if (proc_.state() != QProcess::NotRunning) {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
}

QString FakeCloudProcess::programm()
{
    // The program path is a string macro set at compile time.
    return QStringLiteral(VD_FAKE_CLOUD_EXE);
}

bool FakeCloudProcess::starte(QString* fehler, int timeoutMs)
{
    proc_.setProgram(programm());
    // Port 0 leaves the choice of a free port to the fake, which reports it on stdout. Each list
    // is joined with commas, so an empty list is passed as an empty argument.
    proc_.setArguments({ QStringLiteral("--dir"), folder_, QStringLiteral("--port"), QStringLiteral("0"),
        QStringLiteral("--key"), o_.apiKey, QStringLiteral("--secret"), o_.apiSecret,
        QStringLiteral("--hosts"), o_.hosts.join(QLatin1Char(',')), QStringLiteral("--tss-ids"),
        o_.tssIds.join(QLatin1Char(',')), QStringLiteral("--client-ids"),
        o_.clientIds.join(QLatin1Char(',')) });
    proc_.start();
    // One deadline covers the whole loop, so timeoutMs bounds the total wait and not each read.
    QDeadlineTimer frist(timeoutMs);
    QByteArray gelesen;
    while (!frist.hasExpired()) {
        // After start() the state is Starting; NotRunning here means the program failed to start
        // or has already ended.
        if (proc_.state() == QProcess::NotRunning && !proc_.waitForStarted(0))
            break;
        // Waits no longer than the time left, and at least 1 ms, so the wait is never 0 and never
        // the -1 that would mean no limit.
        proc_.waitForReadyRead(int(qMax<qint64>(1, frist.remainingTime())));
        // Output is collected across iterations because the PORT line may arrive in several
        // pieces.
        gelesen += proc_.readAllStandardOutput();
        const int i = gelesen.indexOf("PORT ");
        const int nl = gelesen.indexOf('\n', i);
        // The port is taken only once the line is complete, e.g. "PORT 43211\n" gives i = 0, nl =
        // 10 and mid(5, 5) = "43211".
        if (i >= 0 && nl > i) {
            port_ = gelesen.mid(i + 5, nl - i - 5).trimmed().toInt();
            // Port text that is not a number becomes 0, and starte then returns false.
            return port_ > 0;
        }
        // The program ended without reporting a port, so waiting out the deadline would be
        // pointless.
        if (proc_.state() == QProcess::NotRunning)
            break;
    }
    if (fehler)
        *fehler = QStringLiteral("fake cloud did not start: %1 %2")
                      .arg(proc_.errorString(), QString::fromLocal8Bit(proc_.readAllStandardError()));
    return false;
}

QString FakeCloudProcess::caFile() const
{
    // Meaningful only once the fake has written its certificates into the work folder.
    return QDir(folder_).filePath(QStringLiteral("ca.pem"));
}

QString FakeCloudProcess::baseUrl() const
{
    // Built from port_, so the URL holds port 0 until starte has succeeded.
    return QStringLiteral("https://127.0.0.1:%1/api/v2/").arg(port_);
}

QString FakeCloudProcess::dsfinvkUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1/dsfinvk/api/v1/").arg(port_);
}

QString FakeCloudProcess::tseEinstellungen(const QString& logOrdner) const
{
    return QStringLiteral("[tse]\nbase_url=%1\ndsfinvk_url=%2\nca_file=%3\nlog_folder=%4\n")
        .arg(baseUrl(), dsfinvkUrl(), caFile(), logOrdner);
}

QByteArray FakeCloudProcess::protokollRoh() const
{
    QFile f(QDir(folder_).filePath(QStringLiteral("requests.jsonl")));
    // An empty result means nothing has been recorded yet, or the record was cleared by
    // leereAnfragen.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QJsonObject> FakeCloudProcess::anfragen() const
{
    QList<QJsonObject> out;
    // Blank lines are skipped. A line that does not parse gives an empty object, so the indices
    // still follow the record.
    for (const QByteArray& zeile : protokollRoh().split('\n'))
        if (!zeile.trimmed().isEmpty())
            out << QJsonDocument::fromJson(zeile).object();
    return out;
}

QList<QJsonObject> FakeCloudProcess::transaktionen() const
{
    QList<QJsonObject> out;
    QFile f(QDir(folder_).filePath(QStringLiteral("transactions.json")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // A missing "transactions" member gives an empty array and so an empty list.
    const QJsonArray liste = QJsonDocument::fromJson(f.readAll()).object().value("transactions").toArray();
    for (const QJsonValue& v : liste)
        out << v.toObject();
    return out;
}

QStringList FakeCloudProcess::offeneTransaktionen(const QString& clientId) const
{
    QStringList out;
    for (const QJsonObject& t : transaktionen())
        if (t.value("client_id").toString() == clientId
            && t.value("state").toString() == QLatin1String("ACTIVE"))
            out << t.value("tx").toString();
    // Sorted so that tests can compare against a fixed list whatever order the fake wrote.
    out.sort();
    return out;
}

int FakeCloudProcess::anzahlAnfragen(const QByteArray& method, const QString& pfadTeil) const
{
    int n = 0;
    // pfadTeil is a substring test, so "/tx" also counts requests to "/tss/a/tx/b" and to
    // "/tss/a/tx".
    for (const QJsonObject& o : anfragen())
        if (o.value("method").toString().toLatin1() == method
            && o.value("path").toString().contains(pfadTeil))
            ++n;
    return n;
}

void FakeCloudProcess::leereAnfragen()
{
    // The fake appends to the file, so the next request it records starts a new file.
    QFile::remove(QDir(folder_).filePath(QStringLiteral("requests.jsonl")));
}

void FakeCloudProcess::steuerDatei(const QJsonObject& o)
{
    // Written aside, then renamed in, so the fake never reads half a file.
    const QString name = QStringLiteral("control-%1.json").arg(++steuerNr_, 6, 10, QLatin1Char('0'));
    // The leading dot and the ".tmp" suffix keep the file out of the fake's "control-*.json"
    // listing. The counter is zero-padded to 6 digits so that name order equals write order:
    // control-000002.json sorts before control-000010.json.
    const QString tmp = QDir(folder_).filePath(QStringLiteral(".") + name + QStringLiteral(".tmp"));
    QFile f(tmp);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        f.close();
        // Renamed only after close(), so the whole JSON is on disk before the name the fake looks
        // for appears.
        QFile::rename(tmp, QDir(folder_).filePath(name));
    }
}

void FakeCloudProcess::setzFehler(
    const QString& kind, const QString& match, int count, int ms, const QString& method)
{
    // The fault is sent as one object under "fault"; the fake applies a missing count as 1.
    steuerDatei(QJsonObject { { "fault",
        QJsonObject { { "kind", kind }, { "match", match }, { "count", count }, { "ms", ms },
            { "method", method } } } });
}

QString FakeCloudProcess::beispielAbschluss(const QString& clientId, int nummer, qint64 erstellt)
{
    // Fixed amounts: 10.00 net plus 1.90 VAT gives 11.90, which is also the cash payment and the
    // line price.
    const QString ust = QStringLiteral(
        "{\"vat_definition_export_id\": 1,\"incl_vat\": 11.90,\"excl_vat\": 10.00,\"vat\": 1.90}");
    const QString bar = QStringLiteral("{\"type\": \"Bar\",\"currency_code\": \"EUR\",\"amount\": 11.90}");
    const QString zeile
        = QStringLiteral("{\"business_case\":{\"type\": \"Umsatz\",\"amounts_per_vat_id\":[%1]},"
                         "\"lineitem_export_id\": \"1\",\"storno\": false,\"text\": \"Hammer\","
                         "\"item\":{\"number\": \"10001\",\"quantity\": 1.000,\"price_per_unit\": 11.90}}")
              .arg(ust);
    // The multi-argument arg() fills %1 to %6 in one pass: VAT array, payment, client id, closing
    // number, creation time and line. The text inserted for %6 already has its own %1 filled in.
    return QStringLiteral(
        "{\"head\":{\"first_transaction_export_id\": \"1\",\"last_transaction_export_id\": \"1\","
        "\"export_creation_date\": %5},\"cash_statement\":{\"business_cases\":[{\"type\": "
        "\"Umsatz\",\"amounts_per_vat_id\":[%1]}],\"payment\":{\"full_amount\": 11.90,\"cash_amount\": "
        "11.90,\"cash_amounts_by_currency\":[{\"currency_code\": \"EUR\",\"amount\": 11.90}],"
        "\"payment_types\":[%2]}},\"transactions\":[{\"head\":{\"tx_id\": "
        "\"00000000-0000-4000-8000-000000000001\",\"transaction_export_id\": \"1\",\"closing_client_id\": "
        "\"%3\",\"type\": \"Beleg\",\"storno\": false,\"number\": 1,\"timestamp_start\": "
        "1700000000,\"timestamp_end\": 1700000001,\"user\":{\"user_export_id\": \"1\"},"
        "\"buyer\":{\"name\": \"Laufkunde\",\"buyer_export_id\": \"LK\",\"type\": \"Kunde\"}},"
        "\"data\":{\"full_amount_incl_vat\": 11.90,\"payment_types\":[%2],\"amounts_per_vat_id\":[%1],"
        "\"lines\":[%6]},\"security\":{\"tss_tx_id\": \"00000000-0000-4000-8000-000000000001\"}}],"
        "\"client_id\": \"%3\",\"cash_point_closing_export_id\": %4}")
        .arg(ust, bar, clientId, QString::number(nummer), QString::number(erstellt), zeile);
}

void FakeCloudProcess::setzExportZustaende(const QStringList& states)
{
    // The states reach the fake as a JSON array of strings; an empty list brings back the default
    // PENDING, WORKING, COMPLETED progression.
    steuerDatei(QJsonObject { { "cmd", "export_states" }, { "states", QJsonArray::fromStringList(states) } });
}

void FakeCloudProcess::setzAbschlussZustaende(const QStringList& states)
{
    steuerDatei(
        QJsonObject { { "cmd", "closing_states" }, { "states", QJsonArray::fromStringList(states) } });
}

void FakeCloudProcess::setzAbschlussZustand(const QString& id, const QString& state)
{
    steuerDatei(QJsonObject { { "cmd", "closing_state" }, { "id", id }, { "state", state } });
}

void FakeCloudProcess::tokensAblaufen()
{
    // Takes effect at the fake's next request, because the fake reads control files only when a
    // request arrives.
    steuerDatei(QJsonObject { { "cmd", "expire_tokens" } });
}

} // namespace fakecloud
