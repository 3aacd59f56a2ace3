/*
 * Turns the names and dates of a certificate into display text. Names pass through valueToUtf8(),
 * which brings the different ASN.1 string types to UTF-8; commonName() uses it for one entry and
 * nameBytes() for a whole name. Dates are converted to epoch seconds by ASN1_TIME_get and then
 * written in local time. parseX509Cert() gathers the common names and dates in a map, while
 * getCertDN() and nameText() share nameBytes() and differ in their size limit.
 */
#include "cert/iOSCertificationUtils.h"

#include <openssl/objects.h>

#include <QByteArray>
#include <QStringDecoder>

#include <ctime>
#include <limits>

#include "cert/ASN1_TIME_get.h"

namespace {

constexpr std::size_t kDateBufferSize = 80;

// Attribute types without a prefix here give an empty one, so their value appears in the name on
// its own.
const char* dnPrefix(int nid) {
    switch (nid) {
        case NID_commonName:
            return "CN=";
        case NID_countryName:
            return "C=";
        case NID_localityName:
            return "L=";
        case NID_stateOrProvinceName:
            return "S=";
        case NID_organizationName:
            return "O=";
        case NID_organizationalUnitName:
            return "OU=";
        case NID_title:
            return "T=";
        default:
            return "";
    }
}

// Any name value as UTF-8. UTF8String and PrintableString are taken as stored (some issuers
// put UTF-8 into PrintableString); BMPString is big-endian UTF-16; the rest goes through the
// library. Bytes that do not decode become U+FFFD, so every value yields a text.
QByteArray valueToUtf8(const ASN1_STRING* value) {
    const auto* data = reinterpret_cast<const char*>(ASN1_STRING_get0_data(value));
    const int length = ASN1_STRING_length(value);
    if (data == nullptr || length <= 0) {
        return {};
    }
    const QByteArrayView bytes(data, length);
    switch (ASN1_STRING_type(value)) {
        case V_ASN1_UTF8STRING:
        case V_ASN1_PRINTABLESTRING:
            // The trip through QString is what replaces invalid bytes; returning the stored bytes
            // directly would let them through.
            return QString::fromUtf8(bytes).toUtf8();
        case V_ASN1_BMPSTRING: {
            QStringDecoder utf16(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
            // Clearing the lowest bit keeps whole two-byte units: of 5 bytes, 4 are decoded and
            // the last becomes one replacement character.
            QString text = utf16(bytes.first(length & ~1));
            if (length % 2 != 0) {
                text += QChar::ReplacementCharacter;  // half a code unit
            }
            return text.toUtf8();
        }
        default:
            break;
    }
    unsigned char* converted = nullptr;
    // On success OpenSSL allocates the buffer, which must be released with OPENSSL_free after
    // copying; a negative length means there is no converted text.
    const int convertedLength = ASN1_STRING_to_UTF8(&converted, value);
    if (convertedLength < 0) {
        return QString::fromUtf8(bytes).toUtf8();
    }
    QByteArray text(reinterpret_cast<const char*>(converted), convertedLength);
    OPENSSL_free(converted);
    return text;
}

// Cuts to at most `limit` bytes without splitting a UTF-8 sequence.
void truncateUtf8(QByteArray& text, int limit) {
    if (text.size() <= limit) {
        return;
    }
    qsizetype end = limit;
    // text[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the
    // cut would split a character, so it moves back to the lead byte. With limit 1023 and a
    // two-byte character at 1022 and 1023, the cut falls at 1022.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.truncate(end);
}

}  // namespace

QString iOSCertificationUtils::dateInFormat(std::int64_t time, const char* format) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm local{};
    char buffer[kDateBufferSize];
    if (localtime_r(&seconds, &local) == nullptr) {
        return QStringLiteral("");
    }
    // strftime returns 0 when the result does not fit and leaves the buffer unspecified, so the
    // text is taken by length and comes out empty.
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return QString::fromUtf8(buffer, static_cast<qsizetype>(length));
}

QString iOSCertificationUtils::commonName(const X509_NAME* name) {
    // Finds the first common name in stored order; a name without one gives an empty text.
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    QByteArray text;
    if (index >= 0) {
        text = valueToUtf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
        truncateUtf8(text, kNameBufferSize - 1);
    }
    return QString::fromUtf8(text.constData(), text.size());
}

QString iOSCertificationUtils::displayTime(const ASN1_TIME* time, int* err) {
    return dateInFormat(ASN1_TIME_get(time, err), kDisplayDateFormat);
}

int iOSCertificationUtils::parseX509Cert(const X509* cert, QVariantMap& properties) {
    if (cert == nullptr) {
        return 1;
    }
    properties.insert(kCertAttrSubject, commonName(X509_get_subject_name(cert)));
    properties.insert(kCertAttrIssuer, commonName(X509_get_issuer_name(cert)));
    // A time that does not convert shows as the epoch; the error is not reported further.
    int err = 0;
    properties.insert(kCertAttrNotBefore, displayTime(X509_get0_notBefore(cert), &err));
    properties.insert(kCertAttrNotAfter, displayTime(X509_get0_notAfter(cert), &err));
    return 0;
}

int iOSCertificationUtils::getCertDN(QString* dn, const X509* cert) {
    if (dn == nullptr || cert == nullptr) {
        return 1;
    }
    // nameBytes() stops at the limit, so a length that reaches it means the name is too long: 1023
    // bytes pass, 1024 do not. dn is written only after this test.
    const QByteArray text = nameBytes(X509_get_subject_name(cert), kNameBufferSize);
    if (text.size() >= kNameBufferSize) {
        return 1;
    }
    *dn = QString::fromUtf8(text.constData(), text.size());
    return 0;
}

QString iOSCertificationUtils::nameText(const X509_NAME* name) {
    return QString::fromUtf8(nameBytes(name, std::numeric_limits<qsizetype>::max()));
}

// Stops once the text reaches limit bytes.
QByteArray iOSCertificationUtils::nameBytes(const X509_NAME* name, qsizetype limit) {
    QByteArray text;
    // The limit is tested between entries, so the text can run past it by the rest of the last
    // entry. Callers must compare the length with the limit and not expect a cut text.
    for (int i = 0; i < X509_NAME_entry_count(name) && text.size() < limit; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        if (i > 0) {
            text += ',';
        }
        // Entries C and CN with the values DE and Test give "C=DE,CN=Test".
        text += dnPrefix(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
        text += valueToUtf8(X509_NAME_ENTRY_get_data(entry));
    }
    return text;
}
