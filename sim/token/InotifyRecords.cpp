#include "sim/token/InotifyRecords.h"

#include <sys/inotify.h>

#include <cstring>

namespace ukeysim::token {

void InotifyRecords::forEach(std::span<const char> buffer, const Visitor& visit) {
    const size_t end = buffer.size();
    for (size_t offset = 0; offset + sizeof(inotify_event) <= end;) {
        inotify_event header{};
        std::memcpy(&header, buffer.data() + offset, sizeof header);
        const size_t nameOffset = offset + sizeof header;
        if (header.len > end - nameOffset) {
            return;  // not a whole record: nothing after it can be trusted
        }
        const char* name = buffer.data() + nameOffset;
        const void* nul = std::memchr(name, '\0', header.len);
        const size_t nameLength =
            nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - name) : header.len;
        visit(header.wd, header.mask, std::string_view(name, nameLength));
        offset = nameOffset + header.len;
    }
}

}  // namespace ukeysim::token
