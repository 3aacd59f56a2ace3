// Keys already parsed from key files, by the files' exact text. The token service and the
// PKCS#11 module of one process read the same key files again and again; comparing a file's
// text costs little beside parsing every object of the key anew.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sim/store/VirtualKey.h"

namespace ukeysim {

class KeyFileMemo {
public:
    // The key that `text`, read from `file`, holds: as KeyFile::fromJson gives it, which
    // runs only for a text not seen last time for that file. Throws as fromJson does; a
    // text that fails is not kept.
    static VirtualKey parse(const std::filesystem::path& file, const std::string& text,
                            std::string_view source);
};

}  // namespace ukeysim
