/*
 * Packs container entries into three parallel buffers and keeps a record that points into them.
 * The buffers get their full size in the constructor and are not resized afterwards, so the
 * record's pointers stay valid as entries are appended.
 */
#include "ui/ops/MultiCertRequest.h"

#include <algorithm>
#include <cstring>

#include "token/CMivraCertItem.h"

namespace {

constexpr size_t kByteBufferSize = 100;

}  // namespace

MultiCertRequest::MultiCertRequest(uint32_t slotID, size_t containersSize)
    : m_containers(containersSize, 0),
      m_vendorBytes(kByteBufferSize, 0),
      m_keySpecs(kByteBufferSize, 0) {
    m_record.dwSlotID = slotID;
    m_record.pbContainers = m_containers.data();
    m_record.pbVendorBytes = m_vendorBytes.data();
    m_record.pbKeySpecs = m_keySpecs.data();
}

bool MultiCertRequest::append(const CMivraCertItem& item) {
    // strnlen stops at the array's size, so a name that fills m_szName without a terminator is not
    // read past its end.
    const size_t nameLength = strnlen(item.m_szName, sizeof(item.m_szName));
    const size_t used = m_record.dwContainersLen;
    if (nameLength == 0 || nameLength > UINT8_MAX || m_count >= kMaxEntries ||
        used + 1 + nameLength > m_containers.size()) {
        return false;
    }
    // Each name follows its length byte: "ABC" in an empty buffer gives 3, A, B, C and a used
    // length of 4, so the next length byte goes to index 4.
    m_containers[used] = static_cast<uint8_t>(nameLength);
    std::copy_n(reinterpret_cast<const uint8_t*>(item.m_szName), nameLength,
                m_containers.begin() + static_cast<std::ptrdiff_t>(used + 1));
    m_vendorBytes[m_count] = static_cast<uint8_t>(item.m_vendorByte);
    m_keySpecs[m_count] = static_cast<uint8_t>(item.m_keySpec);
    ++m_count;
    m_record.dwContainersLen = static_cast<uint32_t>(used + 1 + nameLength);
    return true;
}
