// A cryptographic operation in progress on a session: signing or verifying with any
// mechanism of P11Mechanism, or RSA PKCS#1 v1.5 encryption or decryption. Multi-part input
// is gathered and processed at the end, so single- and multi-part calls give the same result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "contract/Pkcs11.h"
#include "sim/p11/P11Signer.h"
#include "sim/store/ContainerLayout.h"

namespace ukeysim::p11 {

class P11Operation {
public:
    enum class Kind { Sign, Verify, Encrypt, Decrypt };

    // Throws CKR_MECHANISM_INVALID for a mechanism not offered for that kind,
    // CKR_MECHANISM_PARAM_INVALID for parameters it does not take, and the key checks of
    // P11Signer.
    P11Operation(Kind kind, const CK_MECHANISM& mechanism, EvpPkeyPtr key);

    // The mechanism is offered for that kind of operation.
    static const P11Mechanism* mechanismFor(Kind kind, CK_MECHANISM_TYPE type);

    Kind kind() const { return m_kind; }
    void update(const uint8_t* data, size_t length);
    // Signature, ciphertext or plaintext of the gathered input followed by last, which is
    // not gathered: a length query can repeat the call. Throws P11Error.
    Bytes compute(std::span<const uint8_t> last) const;
    // CKR_OK, CKR_SIGNATURE_INVALID or CKR_SIGNATURE_LEN_RANGE.
    CK_RV verify(std::span<const uint8_t> last, std::span<const uint8_t> signature) const;

private:
    size_t modulusBytes() const;
    Bytes inputWith(std::span<const uint8_t> last) const;
    Bytes encrypt(const Bytes& input) const;
    Bytes decrypt(const Bytes& input) const;

    Kind m_kind;
    // Signing and verifying go through the signer, encryption through the key.
    std::optional<P11Signer> m_signer;
    EvpPkeyPtr m_key;
    Bytes m_input;
};

}  // namespace ukeysim::p11
