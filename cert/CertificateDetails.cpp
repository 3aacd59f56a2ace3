#include "cert/CertificateDetails.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

#include "cert/CertDisplayFields.h"
#include "contract/XOVLocalized.h"

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

QString BioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? QString::fromUtf8(data, static_cast<qsizetype>(length)).trimmed()
                      : QString();
}

// Upper-case hexadecimal bytes separated by colons, as fingerprints and serials are written.
QString ColonHex(const unsigned char* bytes, size_t length) {
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length))
        .toHex(':')
        .toUpper();
}

QString NameText(const X509_NAME* name) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // One line, with the characters of the name as they are (not escaped).
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    return BioText(bio.get());
}

QString SerialText(const X509* cert) {
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    return ColonHex(ASN1_STRING_get0_data(serial), static_cast<size_t>(ASN1_STRING_length(serial)));
}

QString Fingerprint(const X509* cert, const EVP_MD* digest) {
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, digest, bytes, &length) != 1) {
        return {};
    }
    return ColonHex(bytes, length);
}

// The key's algorithm; its size is a field of its own, so neither needs words of a language.
QString PublicKeyAlgorithm(const EVP_PKEY* key) {
    const char* type = EVP_PKEY_get0_type_name(key);
    return QLatin1String(type != nullptr ? type : OBJ_nid2ln(EVP_PKEY_get_base_id(key)));
}

CertificateDetails::Validity ValidityNow(const X509* cert) {
    if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0) {
        return CertificateDetails::Validity::NotYetValid;
    }
    if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0) {
        return CertificateDetails::Validity::Expired;
    }
    return CertificateDetails::Validity::Valid;
}

}  // namespace

CertificateDetails::CertificateDetails(const X509* cert) {
    if (cert == nullptr) {
        return;
    }
    m_validity = ValidityNow(cert);
    add(XOV_KEY("CertDetail_Version"), QString::number(X509_get_version(cert) + 1));
    add(XOV_KEY("CertDetail_Serial"), SerialText(cert));
    add(XOV_KEY("CertDetail_SignatureAlgorithm"),
        QLatin1String(OBJ_nid2ln(X509_get_signature_nid(cert))));
    add(XOV_KEY("CertDetail_Subject"), NameText(X509_get_subject_name(cert)));
    add(XOV_KEY("CertDetail_Issuer"), NameText(X509_get_issuer_name(cert)));
    add(XOV_KEY("CertDetail_NotBefore"), CertDisplayFields::getStartTime(cert));
    add(XOV_KEY("CertDetail_NotAfter"), CertDisplayFields::getEndTime(cert));
    if (const EVP_PKEY* key = X509_get0_pubkey(cert)) {
        add(XOV_KEY("CertDetail_PublicKey"), PublicKeyAlgorithm(key));
        add(XOV_KEY("CertDetail_PublicKeyBits"), QString::number(EVP_PKEY_get_bits(key)));
    }
    addExtension(XOV_KEY("CertDetail_KeyUsage"), cert, NID_key_usage);
    addExtension(XOV_KEY("CertDetail_ExtKeyUsage"), cert, NID_ext_key_usage);
    addExtension(XOV_KEY("CertDetail_SubjectAltName"), cert, NID_subject_alt_name);
    addExtension(XOV_KEY("CertDetail_BasicConstraints"), cert, NID_basic_constraints);
    add(XOV_KEY("CertDetail_SHA1"), Fingerprint(cert, EVP_sha1()));
    add(XOV_KEY("CertDetail_SHA256"), Fingerprint(cert, EVP_sha256()));
}

QString CertificateDetails::value(const char* captionKey) const {
    for (const Field& field : m_fields) {
        if (std::strcmp(field.captionKey, captionKey) == 0) {
            return field.value;
        }
    }
    return {};
}

void CertificateDetails::add(const char* captionKey, const QString& value) {
    m_fields.push_back({captionKey, value});
}

void CertificateDetails::addExtension(const char* captionKey, const X509* cert, int nid) {
    const int position = X509_get_ext_by_NID(cert, nid, -1);
    X509_EXTENSION* extension = position >= 0 ? X509_get_ext(cert, position) : nullptr;
    if (extension == nullptr) {
        return;
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (X509V3_EXT_print(bio.get(), extension, 0, 0) != 1) {
        return;
    }
    add(captionKey, BioText(bio.get()));
}

QByteArray CertificateDetails::encode(const X509* cert, Encoding encoding) {
    if (cert == nullptr) {
        return {};
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    const int written = encoding == Encoding::Pem ? PEM_write_bio_X509(bio.get(), cert)
                                                  : i2d_X509_bio(bio.get(), cert);
    if (written != 1) {
        return {};
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}
