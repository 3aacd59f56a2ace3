// Cryptographic entry points: signing and verification with RSA PKCS#1 v1.5, RSA-PSS and
// ECDSA, RSA PKCS#1 v1.5 encryption and decryption, RSA key pair generation and random
// numbers. The vendor session-key
// mechanisms are not offered (CKR_MECHANISM_INVALID).
#pragma once

#include <span>

#include "contract/Pkcs11.h"
#include "sim/p11/P11Module.h"
#include "sim/p11/P11Operation.h"

namespace ukeysim::p11 {

class P11Token;

class P11CryptoCalls {
public:
    explicit P11CryptoCalls(P11Module& module) : m_module(module) {}

    CK_RV operationInit(P11Operation::Kind kind, CK_SESSION_HANDLE session,
                        CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key);
    // Sign, Encrypt, Decrypt in one part (input) or their Final (no input).
    CK_RV produce(P11Operation::Kind kind, CK_SESSION_HANDLE session,
                  std::span<const uint8_t> input, CK_BYTE_PTR out, CK_ULONG_PTR outLength);
    CK_RV update(P11Operation::Kind kind, CK_SESSION_HANDLE session, std::span<const uint8_t> part);
    CK_RV verify(CK_SESSION_HANDLE session, std::span<const uint8_t> input,
                 std::span<const uint8_t> signature);

    CK_RV generateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                          CK_ATTRIBUTE_PTR publicTempl, CK_ULONG publicCount,
                          CK_ATTRIBUTE_PTR privateTempl, CK_ULONG privateCount,
                          CK_OBJECT_HANDLE_PTR publicKey, CK_OBJECT_HANDLE_PTR privateKey);
    CK_RV generateKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_ATTRIBUTE_PTR templ,
                      CK_ULONG attributeCount, CK_OBJECT_HANDLE_PTR key);
    CK_RV generateRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG length);
    // The generator seeds itself; a client's seed is not taken.
    CK_RV seedRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR seed, CK_ULONG length);

private:
    // The session's operation of that kind; throws CKR_OPERATION_NOT_INITIALIZED.
    static P11Operation& activeOperation(P11Token& token, P11Operation::Kind kind);
    static EvpPkeyPtr keyFor(P11Operation::Kind kind, const KeyObject& key, P11Token& token);

    P11Module& m_module;
};

}  // namespace ukeysim::p11
