// The PKCS#11 modules registered with p11-kit: the "module:" of each module file in the
// folders p11-kit reads (the packages', the administrator's, the user's). Only the files are
// read; no module is loaded. They are outside input: only so many files, each up to a size.
#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

class P11KitModules {
public:
    static constexpr size_t kMaxFiles = 256;
    static constexpr size_t kMaxFileBytes = 64 * 1024;

    struct Module {
        std::string name;  // the file's name without ".module"
        std::filesystem::path library;
    };

    // The folders of this system for the user whose home is `home`.
    static std::vector<std::filesystem::path> folders(const std::filesystem::path& home);
    static std::vector<Module> registered(const std::vector<std::filesystem::path>& folders);
    // Whether one of `modules` is the module file `library`.
    static bool lists(const std::vector<Module>& modules, const std::filesystem::path& library);
    // The library of one module file's text; a relative name lies in p11-kit's module folder.
    static std::filesystem::path libraryOf(std::istream& text);
};
