/*
 * Decodes the outer structure of a DER certificate with OpenSSL's ASN.1 templates, leaving the
 * public key and extensions as generic elements. The templates describe the two structs field by
 * field, and fromDer runs the decoder on them. The resulting object tree is owned by the outline,
 * and the names and dates it hands out point into that tree, so they live only as long as it does.
 */
#include "cert/CertOutline.h"

#include <openssl/asn1t.h>

#include <climits>

namespace {

// The signed part of a certificate with the public key and the extensions kept as
// undecoded elements.
struct TbsOutline {
    // Null when absent, like the other fields the template marks OPT.
    ASN1_INTEGER* version;
    ASN1_INTEGER* serialNumber;
    X509_ALGOR* signature;
    X509_NAME* issuer;
    X509_VAL* validity;
    X509_NAME* subject;
    ASN1_TYPE* subjectPublicKeyInfo;
    ASN1_BIT_STRING* issuerUniqueId;
    ASN1_BIT_STRING* subjectUniqueId;
    ASN1_TYPE* extensions;
};

struct CertificateOutline {
    TbsOutline* tbsCertificate;
    X509_ALGOR* signatureAlgorithm;
    ASN1_BIT_STRING* signatureValue;
};

// clang-format off
ASN1_SEQUENCE(TbsOutline) = {
    ASN1_EXP_OPT(TbsOutline, version, ASN1_INTEGER, 0),
    ASN1_SIMPLE(TbsOutline, serialNumber, ASN1_INTEGER),
    ASN1_SIMPLE(TbsOutline, signature, X509_ALGOR),
    ASN1_SIMPLE(TbsOutline, issuer, X509_NAME),
    ASN1_SIMPLE(TbsOutline, validity, X509_VAL),
    ASN1_SIMPLE(TbsOutline, subject, X509_NAME),
    ASN1_SIMPLE(TbsOutline, subjectPublicKeyInfo, ASN1_ANY),
    ASN1_IMP_OPT(TbsOutline, issuerUniqueId, ASN1_BIT_STRING, 1),
    ASN1_IMP_OPT(TbsOutline, subjectUniqueId, ASN1_BIT_STRING, 2),
    ASN1_EXP_OPT(TbsOutline, extensions, ASN1_ANY, 3),
} ASN1_SEQUENCE_END(TbsOutline)

ASN1_SEQUENCE(CertificateOutline) = {
    ASN1_SIMPLE(CertificateOutline, tbsCertificate, TbsOutline),
    ASN1_SIMPLE(CertificateOutline, signatureAlgorithm, X509_ALGOR),
    ASN1_SIMPLE(CertificateOutline, signatureValue, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(CertificateOutline)
// clang-format on

}  // namespace

// Must name the same template that decoded the value, as it tells OpenSSL which nested objects to
// free.
void CertOutline::Free::operator()(ASN1_VALUE* value) const {
    ASN1_item_free(value, ASN1_ITEM_rptr(CertificateOutline));
}

std::optional<CertOutline> CertOutline::fromDer(const std::uint8_t* der, std::size_t length) {
    if (der == nullptr || length == 0 || length > LONG_MAX) {
        return std::nullopt;
    }
    // The decoder advances the pointer it is given, so it gets a copy.
    const unsigned char* pos = der;
    CertOutline outline;
    outline.m_value.reset(ASN1_item_d2i(nullptr, &pos, static_cast<long>(length),
                                        ASN1_ITEM_rptr(CertificateOutline)));
    if (!outline.m_value) {
        return std::nullopt;
    }
    const TbsOutline* tbs =
        reinterpret_cast<const CertificateOutline*>(outline.m_value.get())->tbsCertificate;
    // Borrowed pointers: moving the outline hands over the tree without relocating it, so they
    // stay valid in the new owner.
    outline.m_subject = tbs->subject;
    outline.m_issuer = tbs->issuer;
    outline.m_notBefore = tbs->validity->notBefore;
    outline.m_notAfter = tbs->validity->notAfter;
    return outline;
}
