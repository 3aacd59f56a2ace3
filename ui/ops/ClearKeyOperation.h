// Clears the chosen key of the containers that hold keys but no certificate, without asking
// first; the deletions ask for the PIN on the PIN pad. Entries with a certificate are never
// handed to a deletion.
#pragma once

#include <cstddef>
#include <cstdint>

class CMivraTokenItem;
class KeyOperationContext;
class PadMessage;

class ClearKeyOperation {
public:
    // Bytes of container entries one dual-certificate request carries.
    static constexpr size_t kContainersSize = 4096;

    explicit ClearKeyOperation(KeyOperationContext& context) : m_context(context) {}

    void btnClearKeyInfo();

    // Deletes item's entries without certificate in position order: one DeleteCert each, or
    // (multiCert) in dual-certificate requests, as many as they need. Stops at the first
    // failure and answers its result; 0 when everything went.
    static uint32_t clearContainers(const CMivraTokenItem& item, bool multiCert);

private:
    static uint32_t deleteOneByOne(const CMivraTokenItem& item, bool onlyOutside);
    static uint32_t deleteInRequests(const CMivraTokenItem& item);
    void report(uint32_t result, PadMessage& message);

    KeyOperationContext& m_context;
};
