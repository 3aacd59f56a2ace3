#include "sim/p11/P11CryptoCalls.h"

#include <openssl/rand.h>

#include <climits>
#include <cstring>

#include "sim/p11/P11Error.h"
#include "sim/p11/P11KeyMaterial.h"
#include "sim/p11/P11ObjectFactory.h"
#include "sim/p11/P11ObjectView.h"
#include "sim/p11/P11Token.h"

namespace ukeysim::p11 {

namespace {

// What a key must be for one kind of operation: its object class, and the boolean attribute that
// has to be true.
struct KindRule {
    CK_OBJECT_CLASS keyClass;
    CK_ATTRIBUTE_TYPE usage;
};

// Private keys sign and decrypt, public keys verify and encrypt. Encrypt leaves the switch for the
// last return, so the function has a result on every path.
KindRule ruleOf(P11Operation::Kind kind) {
    switch (kind) {
        case P11Operation::Kind::Sign:
            return {CKO_PRIVATE_KEY, CKA_SIGN};
        case P11Operation::Kind::Decrypt:
            return {CKO_PRIVATE_KEY, CKA_DECRYPT};
        case P11Operation::Kind::Verify:
            return {CKO_PUBLIC_KEY, CKA_VERIFY};
        case P11Operation::Kind::Encrypt:
            break;
    }
    return {CKO_PUBLIC_KEY, CKA_ENCRYPT};
}

}  // namespace

P11Operation& P11CryptoCalls::activeOperation(P11Token& token, P11Operation::Kind kind) {
    P11Operation* operation = token.session().operation();
    // An operation of another kind counts as none: a Decrypt after the init for Sign gets this
    // error, and the signing operation stays in place.
    if (operation == nullptr || operation->kind() != kind) {
        throw P11Error(CKR_OPERATION_NOT_INITIALIZED);
    }
    return *operation;
}

EvpPkeyPtr P11CryptoCalls::keyFor(P11Operation::Kind kind, const KeyObject& key, P11Token& token) {
    const KindRule rule = ruleOf(kind);
    const P11ObjectView view(key);
    if (view.objectClass() != rule.keyClass) {
        throw P11Error(CKR_KEY_TYPE_INCONSISTENT);
    }
    if (!key.getBool(rule.usage).value_or(false)) {
        throw P11Error(CKR_KEY_FUNCTION_NOT_PERMITTED);
    }
    if (rule.keyClass == CKO_PUBLIC_KEY) {
        return P11KeyMaterial::publicOf(key);
    }
    // Using a private key is what the PIN protects, unless its creator made it public.
    if (view.isPrivate()) {
        token.requireLogin();
    }
    return P11KeyMaterial::privateOf(key);
}

CK_RV P11CryptoCalls::operationInit(P11Operation::Kind kind, CK_SESSION_HANDLE session,
                                    CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key) {
    if (mechanism == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    if (token.session().operation() != nullptr) {
        return CKR_OPERATION_ACTIVE;
    }
    if (P11Operation::mechanismFor(kind, mechanism->mechanism) == nullptr) {
        return CKR_MECHANISM_INVALID;
    }
    EvpPkeyPtr material = keyFor(kind, token.object(key, CKR_KEY_HANDLE_INVALID), token);
    token.session().startOperation(
        std::make_unique<P11Operation>(kind, *mechanism, std::move(material)));
    return CKR_OK;
}

CK_RV P11CryptoCalls::produce(P11Operation::Kind kind, CK_SESSION_HANDLE session,
                              std::span<const uint8_t> input, CK_BYTE_PTR out,
                              CK_ULONG_PTR outLength) {
    // An empty input may have a null pointer, which is what a Final call passes; a null pointer
    // with a length is an error.
    if ((input.data() == nullptr && !input.empty()) || outLength == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    const P11Operation& operation = activeOperation(token, kind);
    Bytes result;
    try {
        result = operation.compute(input);
    } catch (const P11Error&) {
        // A failed computation ends the operation, so the client has to start again with an init;
        // the error code itself is passed on.
        token.session().endOperation();
        throw;
    }
    // A length query or a short buffer keeps the operation, so the call can be repeated.
    if (out == nullptr) {
        *outLength = result.size();
        return CKR_OK;
    }
    // The result is computed before the buffer is looked at, so the size reported is the real one.
    // For a 256-byte signature and a buffer of 128, the call writes nothing to out, sets
    // *outLength to 256 and leaves the operation for a second call, which computes again.
    if (*outLength < result.size()) {
        *outLength = result.size();
        return CKR_BUFFER_TOO_SMALL;
    }
    std::memcpy(out, result.data(), result.size());
    *outLength = result.size();
    token.session().endOperation();
    return CKR_OK;
}

CK_RV P11CryptoCalls::update(P11Operation::Kind kind, CK_SESSION_HANDLE session,
                             std::span<const uint8_t> part) {
    if (part.data() == nullptr && !part.empty()) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    activeOperation(token, kind).update(part.data(), part.size());
    return CKR_OK;
}

CK_RV P11CryptoCalls::verify(CK_SESSION_HANDLE session, std::span<const uint8_t> input,
                             std::span<const uint8_t> signature) {
    // Unlike the input, the signature may not be null even when its length is 0.
    if ((input.data() == nullptr && !input.empty()) || signature.data() == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    const CK_RV rv = activeOperation(token, P11Operation::Kind::Verify).verify(input, signature);
    // Verification has no length query to repeat, so the operation ends here whether the returned
    // code reports a match or not.
    token.session().endOperation();
    return rv;
}

CK_RV P11CryptoCalls::generateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                                      CK_ATTRIBUTE_PTR publicTempl, CK_ULONG publicCount,
                                      CK_ATTRIBUTE_PTR privateTempl, CK_ULONG privateCount,
                                      CK_OBJECT_HANDLE_PTR publicKey,
                                      CK_OBJECT_HANDLE_PTR privateKey) {
    if (mechanism == nullptr || (publicTempl == nullptr && publicCount > 0) ||
        (privateTempl == nullptr && privateCount > 0) || publicKey == nullptr ||
        privateKey == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    if (mechanism->mechanism != CKM_RSA_PKCS_KEY_PAIR_GEN) {
        return CKR_MECHANISM_INVALID;
    }
    // The pair is built in memory first because the checks below read the resulting attributes.
    // They come before the first create, which keeps a refused request from storing half a pair.
    auto [publicAttributes, privateAttributes] =
        P11ObjectFactory::rsaKeyPair(publicTempl, publicCount, privateTempl, privateCount);
    // One half stored on the token is enough to need a read-write session.
    if (P11ObjectFactory::isTokenObject(publicAttributes) ||
        P11ObjectFactory::isTokenObject(privateAttributes)) {
        token.requireReadWrite();
    }
    // Only the private half decides whether a login is needed.
    if (P11ObjectFactory::isPrivateObject(privateAttributes)) {
        token.requireLogin();
    }
    *publicKey = token.create(std::move(publicAttributes));
    *privateKey = token.create(std::move(privateAttributes));
    return CKR_OK;
}

CK_RV P11CryptoCalls::generateKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                                  CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount,
                                  CK_OBJECT_HANDLE_PTR key) {
    if (mechanism == nullptr || (templ == nullptr && attributeCount > 0) || key == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    // No secret-key mechanism, the vendor session-key ones included.
    return CKR_MECHANISM_INVALID;
}

CK_RV P11CryptoCalls::generateRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG length) {
    if (out == nullptr && length > 0) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    // RAND_bytes takes an int, so a larger length is refused before the cast could change it. A
    // length of 0 skips the generator and succeeds, even with a null buffer.
    if (length > INT_MAX || (length > 0 && RAND_bytes(out, static_cast<int>(length)) != 1)) {
        return CKR_FUNCTION_FAILED;
    }
    return CKR_OK;
}

CK_RV P11CryptoCalls::seedRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR seed, CK_ULONG length) {
    if (seed == nullptr && length > 0) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    return CKR_RANDOM_SEED_NOT_SUPPORTED;
}

}  // namespace ukeysim::p11
