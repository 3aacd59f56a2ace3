// The CKA_LABEL of each certificate object on a key, read afresh in a read-only session.
// Browsers name a key's certificate by its token's label and its own: two certificates of
// one key with the same label get one name, and a browser offers only one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CertificateLabels {
public:
    static constexpr unsigned long kMaxCertificates = 256;
    static constexpr unsigned long kMaxLabelBytes = 1024;

    // The labels of the key in slotID (the key model's numbering); none when it cannot be
    // read. A label longer than kMaxLabelBytes is left out; zero bytes and blanks at a
    // label's end are not part of it.
    static std::vector<std::string> of(uint32_t slotID);
};
