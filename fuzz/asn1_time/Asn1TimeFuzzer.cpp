// The ASN.1 time conversion over any string a certificate may carry. The first byte picks
// the string type (UTCTime, GeneralizedTime or, refused, another); the rest is the text, handed
// over in a buffer of its exact length, without a terminating zero.
#include <openssl/asn1.h>
#include <openssl/crypto.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cert/ASN1_TIME_get.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > INT_MAX) {
        return 0;
    }
    const size_t length = size - 1;
    auto* exact = static_cast<unsigned char*>(OPENSSL_malloc(length == 0 ? 1 : length));
    constexpr int kTypes[] = {V_ASN1_UTCTIME, V_ASN1_GENERALIZEDTIME, V_ASN1_IA5STRING};
    ASN1_STRING* time = ASN1_STRING_type_new(kTypes[data[0] % 3]);
    if (exact == nullptr || time == nullptr) {
        OPENSSL_free(exact);
        ASN1_STRING_free(time);
        return 0;
    }
    std::memcpy(exact, data + 1, length);
    ASN1_STRING_set0(time, exact, static_cast<int>(length));
    int err = 0;
    ASN1_TIME_get(time, &err);
    ASN1_STRING_free(time);
    return 0;
}
