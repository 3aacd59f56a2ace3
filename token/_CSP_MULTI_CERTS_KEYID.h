// Request record of a dual-certificate deletion (CMivraTokenItem::DeleteSm2Cert). The caller
// zeroes it and fills the named fields.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct _CSP_MULTI_CERTS_KEYID {
    uint32_t dwSlotID;
    uint8_t* pbContainers;  // entries of a length byte and that many name bytes
    uint32_t dwContainersLen;
    uint8_t reserved16[12];
    uint8_t* pbVendorBytes;  // one vendor byte per container, then a 0 byte
    uint8_t* pbKeySpecs;     // one key spec per container
    uint8_t reserved44[28];
};

#pragma pack(pop)

static_assert(sizeof(_CSP_MULTI_CERTS_KEYID) == 72);
static_assert(offsetof(_CSP_MULTI_CERTS_KEYID, pbVendorBytes) == 28);
