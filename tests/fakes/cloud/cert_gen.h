// Test certificates for the fake cloud service: a CA and a server certificate
// signed by it, written as PEM files. Built with OpenSSL; for tests only.
#pragma once

#include <QString>
#include <QStringList>

namespace fakecloud {

struct CertFiles {
    QString caCert; // ca.pem: the CA a client trusts
    QString serverCert; // server.pem
    QString serverKey; // server.key
};

// Writes ca.pem, server.pem and server.key into folder. The server certificate
// names the given host names (IP addresses as IP entries, others as DNS entries).
// False with *error set when something fails.
bool erzeugeZertifikate(const QString& folder, const QStringList& hostNames, CertFiles* out, QString* error);

} // namespace fakecloud
