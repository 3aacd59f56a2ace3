// The standard details of a certificate as a certificate viewer shows them: names, serial
// number, validity, keys and algorithms, the common extensions and the fingerprints, each a
// caption key of the text table and a value. Key usage, extended key usage and basic
// constraints are written in the viewer's language, names as the certificate list writes
// them. Also the certificate's encodings for saving.
#pragma once

#include <openssl/x509.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class CertificateDetails {
public:
    struct Field {
        const char* captionKey;
        QString value;
    };
    enum class Validity { Valid, Expired, NotYetValid };
    enum class Encoding { Pem, Der };
    // The text of a text table key in the viewer's language.
    using Localize = std::function<QString(const char* key)>;

    // cert may be null: no fields then.
    CertificateDetails(const X509* cert, const Localize& text);

    const std::vector<Field>& fields() const { return m_fields; }
    Validity validity() const { return m_validity; }
    // The value of a caption key; empty when the certificate has no such field.
    QString value(const char* captionKey) const;

    // The certificate encoded for a file; empty for a null certificate.
    static QByteArray encode(const X509* cert, Encoding encoding);

private:
    void add(const char* captionKey, const QString& value);
    void addExtension(const char* captionKey, const X509* cert, int nid);
    void addUsages(const X509* cert, const Localize& text);

    std::vector<Field> m_fields;
    Validity m_validity = Validity::Valid;
};
