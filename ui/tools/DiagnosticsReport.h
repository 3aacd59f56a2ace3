// The plain-text report a help desk reads: versions, operating system and browser, the
// PKCS#11 module with its slots, and per plugged key its state and certificates. It holds no
// PIN and no key material: only what the window shows anyway, plus the module's own info.
//
// The report is in English whatever the window's language, so that every help desk reads
// the same lines.
#pragma once

#include <QString>

#include <ctime>
#include <string>

class CMivraTokenItem;
class CMivraTokenList;
class QTextStream;

class DiagnosticsReport {
public:
    // The report of `keys` (null: no list yet) at `now`.
    static QString make(const CMivraTokenList* keys, std::time_t now);

private:
    static void writeEnvironment(QTextStream& out, std::time_t now);
    static void writeModule(QTextStream& out);
    // Why the module is not loaded, as ": ..." after "not loaded"; empty when not known.
    static std::string loadProblem();
    static void writeKeys(QTextStream& out, const CMivraTokenList* keys, std::time_t now);
    static void writeKey(QTextStream& out, const CMivraTokenItem& key, std::time_t now);
    static void writeCertificates(QTextStream& out, const CMivraTokenItem& key, std::time_t now);
};
