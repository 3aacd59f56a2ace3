// A dual-certificate deletion request: container names, vendor bytes and key specs of the
// containers one DeleteSm2Cert call removes, in the buffers the request points to. The
// buffers are bounded (the name buffer's size is given, at most 99 entries because the vendor
// bytes end at their first zero), so append refuses what no longer fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "token/_CSP_MULTI_CERTS_KEYID.h"

class CMivraCertItem;

class MultiCertRequest {
public:
    static constexpr size_t kMaxEntries = 99;

    MultiCertRequest(uint32_t slotID, size_t containersSize);
    MultiCertRequest(const MultiCertRequest&) = delete;
    MultiCertRequest& operator=(const MultiCertRequest&) = delete;

    // Appends the entry of a container; false, with nothing appended, when it does not fit
    // (or its name is empty or longer than a length byte can say).
    bool append(const CMivraCertItem& item);
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // The record for DeleteSm2Cert; valid while this request lives.
    const _CSP_MULTI_CERTS_KEYID* record() const { return &m_record; }

private:
    std::vector<uint8_t> m_containers;
    // One byte more than entries, so the vendor bytes always end with a zero.
    std::vector<uint8_t> m_vendorBytes;
    std::vector<uint8_t> m_keySpecs;
    size_t m_count = 0;
    _CSP_MULTI_CERTS_KEYID m_record = {};
};
