// vendaro_fake_cloud: the local fake of the cloud TSE and DSFinV-K service.
//
//   vendaro_fake_cloud --dir <folder> [--port <n>] [--key <k>] [--secret <s>]
//                      [--hosts 127.0.0.1,localhost] [--token-ttl-ms <n>]
//                      [--tss-ids <a,b>] [--client-ids <c,d>]
//
// Writes ca.pem, server.pem and server.key into the folder (a new CA at each
// start; --hosts gives the names of the server certificate), records requests in
// requests.jsonl there and reads control-*.json files from it. Prints "PORT <n>"
// on stdout once it listens on 127.0.0.1.
#include "cert_gen.h"
#include "fake_cloud_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOptions({
        { "dir", "work folder", "folder" },
        { "port", "port, 0 for any free one", "port", "0" },
        { "key", "accepted API key", "key", "test-api-key" },
        { "secret", "accepted API secret", "secret", "test-api-secret" },
        { "hosts", "host names of the server certificate", "hosts", "127.0.0.1,localhost" },
        { "token-ttl-ms", "life of an access token", "ms", "86400000" },
        { "tss-ids", "the TSS ids it knows (comma list); none: every id", "ids" },
        { "client-ids", "the client ids it knows (comma list); none: every id", "ids" },
    });
    p.process(app);
    const QString dir = p.value("dir");
    if (dir.isEmpty()) {
        std::fprintf(stderr, "--dir is needed\n");
        return 2;
    }
    fakecloud::CertFiles certs;
    QString error;
    if (!fakecloud::erzeugeZertifikate(dir, p.value("hosts").split(','), &certs, &error)) {
        std::fprintf(stderr, "certificates: %s\n", qPrintable(error));
        return 1;
    }
    fakecloud::FakeCloudServer server(dir, p.value("key"), p.value("secret"));
    server.tokenLebensdauerMs = p.value("token-ttl-ms").toLongLong();
    server.setzBekannteIds(p.value("tss-ids").split(',', Qt::SkipEmptyParts),
        p.value("client-ids").split(',', Qt::SkipEmptyParts));
    if (!server.starte(quint16(p.value("port").toUInt()), certs.serverCert, certs.serverKey, &error)) {
        std::fprintf(stderr, "listen: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("PORT %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
