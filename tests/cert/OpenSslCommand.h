// The openssl command line as the reference for certificate texts.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A certificate as the openssl command prints it, in the tool's terms: common names, the
// subject with the tool's prefixes, validity in UTC as "YYYY-MM-DD hh:mm:ss".
struct OpenSslCertText {
    QString subjectCN;
    QString issuerCN;
    QString dn;
    QString notBefore;
    QString notAfter;
};

class OpenSslCommand {
public:
    // Runs openssl with an argument vector; its standard output, or nullopt on failure.
    static std::optional<QByteArray> run(const QStringList& arguments);

    // Reads the certificate file `path` (`inform` PEM or DER) through `openssl x509`.
    static std::optional<OpenSslCertText> describe(const QString& path, const QString& inform);

private:
    static QString prefixFor(const QString& shortName);
};
