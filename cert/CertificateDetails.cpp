/*
 * Builds the list of caption and value pairs a certificate view shows, and encodes a certificate
 * as PEM or DER. The constructor does all the reading: helpers turn single parts of the
 * certificate into text, and add() appends them in the order they are to appear. Later calls only
 * search or return that list, so the certificate is not needed once construction ends. Key usage,
 * extended key usage and basic constraints are decoded and worded through the caller's Localize
 * function, while the subject alternative name is printed by OpenSSL into a memory BIO.
 */
#include "cert/CertificateDetails.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <utility>

#include <QStringList>

#include "cert/CertDisplayFields.h"
#include "cert/iOSCertificationUtils.h"
#include "contract/XOVLocalized.h"

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// BIO_get_mem_data lends a pointer into the BIO's own buffer, so the text is copied before the BIO
// is freed. Trimming drops the line breaks and indentation that OpenSSL's printing can leave at
// the ends.
QString BioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? QString::fromUtf8(data, static_cast<qsizetype>(length)).trimmed()
                      : QString();
}

// Upper-case hexadecimal bytes separated by colons, as fingerprints and serials are written.
QString ColonHex(const unsigned char* bytes, size_t length) {
    // The bytes 0x0A 0xFF become "0A:FF"; leading zeros are kept, two digits to a byte.
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length))
        .toHex(':')
        .toUpper();
}

// The serial is read as its big-endian bytes instead of as a number, since it can be longer than
// any built-in integer type. A serial of 4096 reads "10:00".
QString SerialText(const X509* cert) {
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    return ColonHex(ASN1_STRING_get0_data(serial), static_cast<size_t>(ASN1_STRING_length(serial)));
}

QString Fingerprint(const X509* cert, const EVP_MD* digest) {
    // This size holds the result of any digest; X509_digest then sets the length really used, 20
    // bytes for SHA-1 and 32 for SHA-256.
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, digest, bytes, &length) != 1) {
        return {};
    }
    return ColonHex(bytes, length);
}

// The key's algorithm; its size is a field of its own, so neither needs words of a language.
QString PublicKeyAlgorithm(const EVP_PKEY* key) {
    // When the key has no type name, OpenSSL's long name for its base algorithm is used.
    const char* type = EVP_PKEY_get0_type_name(key);
    return QLatin1String(type != nullptr ? type : OBJ_nid2ln(EVP_PKEY_get_base_id(key)));
}

// Bits of the key usage extension and their texts.
constexpr std::pair<int, const char*> kKeyUsages[] = {
    {0, XOV_KEY("CertKU_DigitalSignature")}, {1, XOV_KEY("CertKU_NonRepudiation")},
    {2, XOV_KEY("CertKU_KeyEncipherment")},  {3, XOV_KEY("CertKU_DataEncipherment")},
    {4, XOV_KEY("CertKU_KeyAgreement")},     {5, XOV_KEY("CertKU_CertificateSign")},
    {6, XOV_KEY("CertKU_CrlSign")},          {7, XOV_KEY("CertKU_EncipherOnly")},
    {8, XOV_KEY("CertKU_DecipherOnly")},
};

// A purpose not listed here still gets a text, from OpenSSL, in PurposeText.
constexpr std::pair<int, const char*> kExtendedKeyUsages[] = {
    {NID_server_auth, XOV_KEY("CertEKU_ServerAuth")},
    {NID_client_auth, XOV_KEY("CertEKU_ClientAuth")},
    {NID_code_sign, XOV_KEY("CertEKU_CodeSigning")},
    {NID_email_protect, XOV_KEY("CertEKU_EmailProtection")},
    {NID_time_stamp, XOV_KEY("CertEKU_TimeStamping")},
    {NID_OCSP_sign, XOV_KEY("CertEKU_OcspSigning")},
};

// The free function is a template argument, so the deleter stores nothing and one template serves
// the different extension types.
template <typename T, void (*Free)(T*)>
struct ExtensionDeleter {
    void operator()(T* value) const { Free(value); }
};

// X509_get_ext_d2i returns an untyped pointer, so T and Free must match the extension nid names.
// The result is null when the extension is absent, occurs more than once or does not decode, and
// callers have to test for that. The decoded value is a separate object that the returned pointer
// owns.
template <typename T, void (*Free)(T*)>
std::unique_ptr<T, ExtensionDeleter<T, Free>> DecodedExtension(const X509* cert, int nid) {
    return std::unique_ptr<T, ExtensionDeleter<T, Free>>(
        static_cast<T*>(X509_get_ext_d2i(cert, nid, nullptr, nullptr)));
}

QString KeyUsageText(const X509* cert, const CertificateDetails::Localize& text) {
    const auto bits = DecodedExtension<ASN1_BIT_STRING, ASN1_BIT_STRING_free>(cert, NID_key_usage);
    QStringList usages;
    for (const auto& [bit, key] : kKeyUsages) {
        // A bit beyond the end of the stored string reads as 0, so a short string is fine. With
        // bits 0 and 2 set, the digital signature and key encipherment texts are joined in table
        // order; with no extension the list stays empty and so does the result.
        if (bits && ASN1_BIT_STRING_get_bit(bits.get(), bit) == 1) {
            usages << text(key);
        }
    }
    return usages.join(text(XOV_KEY("CertDetail_ListSeparator")));
}

QString PurposeText(const ASN1_OBJECT* purpose, const CertificateDetails::Localize& text) {
    const int nid = OBJ_obj2nid(purpose);
    for (const auto& [known, key] : kExtendedKeyUsages) {
        if (nid == known) {
            return text(key);
        }
    }
    char name[128] = {};
    // The last argument 0 asks for the object's name if OpenSSL knows it and for the dotted number
    // otherwise. Longer text is cut to fit the 127 characters and the closing zero.
    OBJ_obj2txt(name, sizeof name, purpose, 0);
    return QString::fromUtf8(name);
}

QString ExtendedKeyUsageText(const X509* cert, const CertificateDetails::Localize& text) {
    const auto purposes =
        DecodedExtension<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free>(cert, NID_ext_key_usage);
    QStringList usages;
    // The null test is part of the loop condition, so a missing extension gives no passes and an
    // empty text.
    for (int i = 0; purposes && i < sk_ASN1_OBJECT_num(purposes.get()); ++i) {
        usages << PurposeText(sk_ASN1_OBJECT_value(purposes.get(), i), text);
    }
    return usages.join(text(XOV_KEY("CertDetail_ListSeparator")));
}

QString BasicConstraintsText(const X509* cert, const CertificateDetails::Localize& text) {
    const auto constraints =
        DecodedExtension<BASIC_CONSTRAINTS, BASIC_CONSTRAINTS_free>(cert, NID_basic_constraints);
    if (!constraints) {
        return {};
    }
    QString value = text(constraints->ca ? XOV_KEY("CertBC_CA") : XOV_KEY("CertBC_EndEntity"));
    // A null path length means no limit is stated, which differs from a stated limit of 0; only a
    // stated one is shown.
    if (constraints->pathlen != nullptr) {
        value += text(XOV_KEY("CertDetail_ListSeparator")) +
                 text(XOV_KEY("CertBC_PathLength")).arg(ASN1_INTEGER_get(constraints->pathlen));
    }
    return value;
}

CertificateDetails::Validity ValidityNow(const X509* cert) {
    // The comparison is positive for a time still to come and negative for one that is past, hence
    // the opposite signs in the two tests.
    if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0) {
        return CertificateDetails::Validity::NotYetValid;
    }
    if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0) {
        return CertificateDetails::Validity::Expired;
    }
    return CertificateDetails::Validity::Valid;
}

}  // namespace

// The order of the add calls is the order of fields(). For a null certificate the list stays empty
// and the validity keeps its initial value.
CertificateDetails::CertificateDetails(const X509* cert, const Localize& text) {
    if (cert == nullptr) {
        return;
    }
    m_validity = ValidityNow(cert);
    // The version is stored counting from zero: a v3 certificate holds 2 and shows 3.
    add(XOV_KEY("CertDetail_Version"), QString::number(X509_get_version(cert) + 1));
    add(XOV_KEY("CertDetail_Serial"), SerialText(cert));
    add(XOV_KEY("CertDetail_SignatureAlgorithm"),
        QLatin1String(OBJ_nid2ln(X509_get_signature_nid(cert))));
    add(XOV_KEY("CertDetail_Subject"),
        iOSCertificationUtils::nameText(X509_get_subject_name(cert)));
    add(XOV_KEY("CertDetail_Issuer"), iOSCertificationUtils::nameText(X509_get_issuer_name(cert)));
    add(XOV_KEY("CertDetail_NotBefore"), CertDisplayFields::getStartTime(cert));
    add(XOV_KEY("CertDetail_NotAfter"), CertDisplayFields::getEndTime(cert));
    // The key is borrowed from the certificate and must not be freed here. It is null when it
    // cannot be decoded, and then both key fields are left out.
    if (const EVP_PKEY* key = X509_get0_pubkey(cert)) {
        add(XOV_KEY("CertDetail_PublicKey"), PublicKeyAlgorithm(key));
        add(XOV_KEY("CertDetail_PublicKeyBits"), QString::number(EVP_PKEY_get_bits(key)));
    }
    addUsages(cert, text);
    addExtension(XOV_KEY("CertDetail_SubjectAltName"), cert, NID_subject_alt_name);
    add(XOV_KEY("CertDetail_SHA1"), Fingerprint(cert, EVP_sha1()));
    add(XOV_KEY("CertDetail_SHA256"), Fingerprint(cert, EVP_sha256()));
}

// An absent extension yields an empty text from its helper, and empty texts are skipped here so
// that no caption stands without a value.
void CertificateDetails::addUsages(const X509* cert, const Localize& text) {
    const std::pair<const char*, QString> usages[] = {
        {XOV_KEY("CertDetail_KeyUsage"), KeyUsageText(cert, text)},
        {XOV_KEY("CertDetail_ExtKeyUsage"), ExtendedKeyUsageText(cert, text)},
        {XOV_KEY("CertDetail_BasicConstraints"), BasicConstraintsText(cert, text)},
    };
    for (const auto& [captionKey, value] : usages) {
        if (!value.isEmpty()) {
            add(captionKey, value);
        }
    }
}

QString CertificateDetails::value(const char* captionKey) const {
    for (const Field& field : m_fields) {
        // Compares the characters, not the pointers, because equal literals in different source
        // files may have different addresses.
        if (std::strcmp(field.captionKey, captionKey) == 0) {
            return field.value;
        }
    }
    return {};
}

// Only the pointer to the caption is kept, so the caption must outlive this object, as a string
// literal does.
void CertificateDetails::add(const char* captionKey, const QString& value) {
    m_fields.push_back({captionKey, value});
}

void CertificateDetails::addExtension(const char* captionKey, const X509* cert, int nid) {
    // Starting at -1 makes the search begin with the first extension. The extension found still
    // belongs to the certificate.
    const int position = X509_get_ext_by_NID(cert, nid, -1);
    X509_EXTENSION* extension = position >= 0 ? X509_get_ext(cert, position) : nullptr;
    if (extension == nullptr) {
        return;
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    // With flags 0, an extension OpenSSL cannot decode or print gives no success, and the field is
    // left out.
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
    // Both writers return 1 on success, so one test covers either encoding.
    const int written = encoding == Encoding::Pem ? PEM_write_bio_X509(bio.get(), cert)
                                                  : i2d_X509_bio(bio.get(), cert);
    if (written != 1) {
        return {};
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // Copies the bytes, since the buffer goes away with the BIO on return.
    return QByteArray(data, static_cast<qsizetype>(length));
}
