// A cryptographic operation in progress on a session: RSA PKCS#1 v1.5 signing, verifying,
// encryption or decryption, raw (CKM_RSA_PKCS) or with a hash. Multi-part input is gathered
// and processed at the end, so single- and multi-part calls give the same result.
#pragma once

#include <cstdint>
#include <span>

#include "contract/Pkcs11.h"
#include "sim/store/ContainerLayout.h"

namespace ukeysim::p11 {

class P11Operation {
public:
    enum class Kind { Sign, Verify, Encrypt, Decrypt };

    // Throws CKR_MECHANISM_INVALID for a mechanism other than the RSA PKCS#1 v1.5 ones.
    P11Operation(Kind kind, CK_MECHANISM_TYPE mechanism, EvpPkeyPtr key);

    static bool isSupported(Kind kind, CK_MECHANISM_TYPE mechanism);

    Kind kind() const { return m_kind; }
    void update(const uint8_t* data, size_t length);
    // Signature, ciphertext or plaintext of the gathered input followed by last, which is
    // not gathered: a length query can repeat the call. Throws P11Error.
    Bytes compute(std::span<const uint8_t> last) const;
    // CKR_OK, CKR_SIGNATURE_INVALID or CKR_SIGNATURE_LEN_RANGE.
    CK_RV verify(std::span<const uint8_t> last, std::span<const uint8_t> signature) const;

private:
    const EVP_MD* digest() const;
    size_t modulusBytes() const;
    Bytes inputWith(std::span<const uint8_t> last) const;
    Bytes sign(const Bytes& input) const;
    Bytes encrypt(const Bytes& input) const;
    Bytes decrypt(const Bytes& input) const;

    Kind m_kind;
    CK_MECHANISM_TYPE m_mechanism;
    EvpPkeyPtr m_key;
    Bytes m_input;
};

}  // namespace ukeysim::p11
