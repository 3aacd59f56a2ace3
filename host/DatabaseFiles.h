// The files of an NSS database folder in sql: format, and what the file system says of them
// before NSS opens them: whether they exist, whether another program holds SQLite's write
// lock on them (a browser in the middle of writing), and whether they can be written.
#pragma once

#include <filesystem>

class DatabaseFiles {
public:
    explicit DatabaseFiles(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    // The certificate database exists: the folder holds a database, not only a place for one.
    bool exists() const;
    // Another process holds a write lock on the certificate or key database.
    bool isLocked() const;
    // The folder and its database files may be written by this process.
    bool isWritable() const;

private:
    std::filesystem::path m_folder;
};
