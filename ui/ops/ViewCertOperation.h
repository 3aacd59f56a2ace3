// Shows a certificate of the chosen key: an RSA certificate in our certificate viewer, any
// other (SM2) in the five-row certificate dialog. The display runs after the event that
// asked for it.
#pragma once

#include "ui/common/KeyOperationContext.h"

class ViewCertOperation {
public:
    explicit ViewCertOperation(KeyOperationContext& context) : m_context(context) {}

    // The certificate chosen in the table.
    void btnViewCert();
    // The certificate of a double-clicked row; a click outside the rows does nothing.
    void CertDoubleClick(int clickedRow);

private:
    void queueDisplay(KeyOperationContext::CertItem cert);
    void display(const CMivraCertItem& cert);
    void showRsaCertificate(const CMivraCertItem& cert);
    void showSm2Certificate(const CMivraCertItem& cert);

    KeyOperationContext& m_context;
};
