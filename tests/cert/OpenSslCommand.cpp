/*
 * Runs the openssl program as a child process and turns its printed text into the strings the
 * certificate tests compare with. describe() gets the raw bytes from run(), then walks the lines
 * while remembering the current section, so that an indented line can be credited to the subject
 * or the issuer. prefixFor() supplies the prefix of each subject part before the parts are joined
 * with commas. A failed run reaches the caller as nullopt.
 */
#include "OpenSslCommand.h"

#include <QProcess>

std::optional<QByteArray> OpenSslCommand::run(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is also false when the program could not be started. The exit status comes
    // before the exit code, because the code means something only after a normal exit.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

QString OpenSslCommand::prefixFor(const QString& shortName) {
    static const QStringList kPrefixed{"CN", "C", "L", "O", "OU"};
    if (kPrefixed.contains(shortName)) {
        return shortName + '=';
    }
    if (shortName == QLatin1String("ST")) {
        return QStringLiteral("S=");
    }
    if (shortName == QLatin1String("title")) {
        return QStringLiteral("T=");
    }
    // A key without a rule gets no prefix, so its value stands bare in the joined name.
    return {};
}

// Output of "-nameopt utf8,sname,sep_multiline": "subject=" then one indented line per RDN,
// the values of a multi-valued RDN joined by " + "; no escaping.
std::optional<OpenSslCertText> OpenSslCommand::describe(const QString& path,
                                                        const QString& inform) {
    const auto output =
        run({"x509", "-in", path, "-inform", inform, "-noout", "-subject", "-issuer", "-dates",
             "-nameopt", "utf8,sname,sep_multiline", "-dateopt", "iso_8601"});
    if (!output) {
        return std::nullopt;
    }
    OpenSslCertText text;
    QStringList dnParts;
    QString section;
    for (const QString& line : QString::fromUtf8(*output).split('\n')) {
        if (!line.startsWith(QLatin1String("    "))) {
            section = line.section('=', 0, 0);
            // Cuts at the first '=' and keeps later ones in the value: "notBefore=2024-05-01
            // 00:00:00Z" gives the key and a value that still ends in "Z".
            const QString value = line.section('=', 1);
            if (section == QLatin1String("notBefore")) {
                text.notBefore = value.chopped(1);  // "Z"
            } else if (section == QLatin1String("notAfter")) {
                text.notAfter = value.chopped(1);
            }
            continue;
        }
        for (const QString& entry : line.mid(4).split(QStringLiteral(" + "))) {
            const QString key = entry.section('=', 0, 0);
            const QString value = entry.section('=', 1);
            QString& commonName =
                section == QLatin1String("subject") ? text.subjectCN : text.issuerCN;
            // With several CN entries the first non-empty one stays.
            if (key == QLatin1String("CN") && commonName.isEmpty()) {
                commonName = value;
            }
            if (section == QLatin1String("subject")) {
                dnParts << prefixFor(key) + value;
            }
        }
    }
    text.dn = dnParts.join(',');
    return text;
}
