// Cryptographic entry points.
#include <span>

#include "sim/p11/P11CryptoCalls.h"
#include "sim/p11/P11Export.h"
#include "sim/p11/P11Guard.h"
#include "sim/p11/P11Module.h"

using ukeysim::p11::P11CryptoCalls;
using ukeysim::p11::P11Guard;
using ukeysim::p11::P11Module;
using Kind = ukeysim::p11::P11Operation::Kind;

namespace {

// Wraps the caller's pointer and length in a view without copying, so the caller's buffer must
// stay valid for the whole call. The wrappers build it before the guard takes the lock, which is
// harmless because no byte is read here.
std::span<const uint8_t> bytes(CK_BYTE_PTR data, CK_ULONG length) {
    return {data, length};
}

// Shared by the four C_*Init entries, with kind telling operationInit which operation to begin.
// P11CryptoCalls is created inside the lambda, so it is built only once the guard holds the lock
// and has found the module initialised.
CK_RV init(Kind kind, CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key) {
    return P11Guard::run([&] {
        return P11CryptoCalls(P11Module::instance()).operationInit(kind, session, mechanism, key);
    });
}

// Serves both the one-shot calls and C_SignFinal, which differ only in whether input holds data.
// out and outLength are handed on untouched, so a size query or a short buffer is answered by
// P11CryptoCalls::produce and not here.
CK_RV produce(Kind kind, CK_SESSION_HANDLE session, std::span<const uint8_t> input, CK_BYTE_PTR out,
              CK_ULONG_PTR outLength) {
    return P11Guard::run([&] {
        return P11CryptoCalls(P11Module::instance()).produce(kind, session, input, out, outLength);
    });
}

// Feeds one part into a running operation and returns only a status. Just Sign and Verify come
// through here, since the update entries for encryption and decryption answer
// CKR_FUNCTION_NOT_SUPPORTED.
CK_RV update(Kind kind, CK_SESSION_HANDLE session, std::span<const uint8_t> part) {
    return P11Guard::run(
        [&] { return P11CryptoCalls(P11Module::instance()).update(kind, session, part); });
}

}  // namespace

P11_EXPORT CK_RV C_SignInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                            CK_OBJECT_HANDLE key) {
    return init(Kind::Sign, session, mechanism, key);
}

P11_EXPORT CK_RV C_Sign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLength,
                        CK_BYTE_PTR signature, CK_ULONG_PTR signatureLength) {
    return produce(Kind::Sign, session, bytes(data, dataLength), signature, signatureLength);
}

P11_EXPORT CK_RV C_SignUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR part, CK_ULONG partLength) {
    return update(Kind::Sign, session, bytes(part, partLength));
}

P11_EXPORT CK_RV C_SignFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR signature,
                             CK_ULONG_PTR signatureLength) {
    // The empty span means there is no more data. After updates of 10 and 20 bytes this call
    // passes 0 bytes, so the result has to rest on what the earlier update calls left in the
    // module.
    return produce(Kind::Sign, session, {}, signature, signatureLength);
}

P11_EXPORT CK_RV C_VerifyInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                              CK_OBJECT_HANDLE key) {
    return init(Kind::Verify, session, mechanism, key);
}

// The signature is an input here, with its length passed by value, and the answer is only the
// return code. That is why verification has its own call and does not go through produce.
P11_EXPORT CK_RV C_Verify(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLength,
                          CK_BYTE_PTR signature, CK_ULONG signatureLength) {
    return P11Guard::run([&] {
        return P11CryptoCalls(P11Module::instance())
            .verify(session, bytes(data, dataLength), bytes(signature, signatureLength));
    });
}

P11_EXPORT CK_RV C_VerifyUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR part, CK_ULONG partLength) {
    return update(Kind::Verify, session, bytes(part, partLength));
}

// The counterpart of C_SignFinal: the data span is empty and only the signature is new, the data
// having come through C_VerifyUpdate.
P11_EXPORT CK_RV C_VerifyFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR signature,
                               CK_ULONG signatureLength) {
    return P11Guard::run([&] {
        return P11CryptoCalls(P11Module::instance())
            .verify(session, {}, bytes(signature, signatureLength));
    });
}

P11_EXPORT CK_RV C_EncryptInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                               CK_OBJECT_HANDLE key) {
    return init(Kind::Encrypt, session, mechanism, key);
}

// The whole plaintext has to come in this one call, because C_EncryptUpdate and C_EncryptFinal are
// not offered.
P11_EXPORT CK_RV C_Encrypt(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLength,
                           CK_BYTE_PTR encrypted, CK_ULONG_PTR encryptedLength) {
    return produce(Kind::Encrypt, session, bytes(data, dataLength), encrypted, encryptedLength);
}

P11_EXPORT CK_RV C_DecryptInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                               CK_OBJECT_HANDLE key) {
    return init(Kind::Decrypt, session, mechanism, key);
}

// As with C_Encrypt, the input must be complete: there is no multi-part way to decrypt.
P11_EXPORT CK_RV C_Decrypt(CK_SESSION_HANDLE session, CK_BYTE_PTR encrypted,
                           CK_ULONG encryptedLength, CK_BYTE_PTR data, CK_ULONG_PTR dataLength) {
    return produce(Kind::Decrypt, session, bytes(encrypted, encryptedLength), data, dataLength);
}

// Both templates have the same types, and so do both handle pointers, so the compiler would not
// notice a swap. Keep public before private in the arguments, as in the standard's signature.
P11_EXPORT CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                                   CK_ATTRIBUTE_PTR publicTempl, CK_ULONG publicCount,
                                   CK_ATTRIBUTE_PTR privateTempl, CK_ULONG privateCount,
                                   CK_OBJECT_HANDLE_PTR publicKey,
                                   CK_OBJECT_HANDLE_PTR privateKey) {
    return P11Guard::run([&] {
        return P11CryptoCalls(P11Module::instance())
            .generateKeyPair(session, mechanism, publicTempl, publicCount, privateTempl,
                             privateCount, publicKey, privateKey);
    });
}

P11_EXPORT CK_RV C_GenerateKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                               CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount,
                               CK_OBJECT_HANDLE_PTR key) {
    return P11Guard::run([&] {
        return P11CryptoCalls(P11Module::instance())
            .generateKey(session, mechanism, templ, attributeCount, key);
    });
}

// out goes on as a raw pointer because bytes() gives a read-only view and this buffer is to be
// written.
P11_EXPORT CK_RV C_GenerateRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG length) {
    return P11Guard::run(
        [&] { return P11CryptoCalls(P11Module::instance()).generateRandom(session, out, length); });
}

P11_EXPORT CK_RV C_SeedRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR seed, CK_ULONG length) {
    return P11Guard::run(
        [&] { return P11CryptoCalls(P11Module::instance()).seedRandom(session, seed, length); });
}
