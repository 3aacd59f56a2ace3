// Deletes the certificate chosen in the table, with its container, after a warning; the
// PIN is asked for by the key model through the PIN pad where the key needs it.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/common/KeyOperationContext.h"

class DeleteCertWarningWindowController;
class PadMessage;

class DeleteCertOperation {
public:
    explicit DeleteCertOperation(KeyOperationContext& context);
    ~DeleteCertOperation();

    void btnDeleteCert();

private:
    // The key and the certificate named for the warning: issued to, issued by, valid to.
    QString describe(const CMivraTokenItem& key, const CMivraCertItem& cert) const;
    bool warn(uint32_t slotID, const QString& certificateText);
    static uint32_t deleteCertificate(const CMivraTokenItem& key, const CMivraCertItem& cert,
                                      uint32_t slotID, uint32_t multiCertMode);
    void report(uint32_t result, uint32_t slotID, PadMessage& message);

    KeyOperationContext& m_context;
    // Kept for later deletions once made.
    std::unique_ptr<DeleteCertWarningWindowController> mDeleteCertWarningViewController;
};
