// The verdicts of the status check on one key: whether it answers, its PIN state, each
// certificate's validity, certificates that share a label and key pairs left without a
// certificate, each with what to do.
// Never a PIN: the key reports only its PIN's state.
#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>
#include <string>
#include <vector>

#include "contract/TokenService.h"

class KeyStatusCheck {
public:
    enum class Level { Ok, Warning, Problem };
    struct Finding {
        Level level;
        QString item;
        QString finding;
        QString advice;
    };
    struct KeyState {
        // Whether the slot answered with the chosen key just now.
        bool answers = false;
        _S_DEV_CONFIG config{};
        // The DER of each certificate shown for the key.
        std::vector<QByteArray> certificates;
        bool keyPairsWithoutCertificate = false;
        // The label of each certificate object on the key.
        std::vector<std::string> certificateLabels;
    };

    static std::vector<Finding> check(const KeyState& key, std::time_t now, int warningDays,
                                      const QString& lang);

private:
    KeyStatusCheck(const QString& lang) : m_lang(lang) {}

    QString text(const char* key) const;
    void add(Level level, const char* itemKey, const QString& finding, const char* adviceKey);
    void checkPin(const _S_DEV_CONFIG& config);
    QString triesFinding(uint8_t tries) const;
    void checkCertificate(const QByteArray& der, std::time_t now, int warningDays);
    void checkLabels(const std::vector<std::string>& labels);

    QString m_lang;
    std::vector<Finding> m_findings;
};
