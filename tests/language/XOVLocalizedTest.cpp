#include "contract/XOVLocalized.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "sim/language/XOVTextTable.h"

namespace {

// Language ids are decimal strings here; queryLangId() is expected to return the same digits as a
// number.
const QString kChinese = QStringLiteral("2052");
const QString kEnglish = QStringLiteral("1033");

// Every text key the tool's screens, dialogs and messages name.
const char* const kRequiredKeys[] = {
    // main window
    "MivraTools_Windows_Caption", "Vorudiv_Windows_KEY_Opreation", "MivraTools_Windows_Refresh",
    "Certificate_Windows_View_Cert", "Certificate_Windows_Delete_Cert",
    "Vorudiv_Windows_Verify_Key_Pin", "Vorudiv_Windows_Change_Password", "InitPin_Windows_Caption",
    "Vorudiv_Windows_Change_Label", "Vorudiv_Windows_View_Key_Info",
    "Certificate_Windows_Clear_Key", "Vorudiv_Windows_Quick_login", "Vorudiv_Windows_State_Check",
    "Vorudiv_Windows_CHECK", "MivraTools_Windows_Exit", "MivraTools_Windows_Select_Key",
    "MivraTools_Windows_Select_Language", "STR_ID_A_CORP", "STR_ID_A_VERSION", "STR_ID_A_COPYRITHT",
    "STR_ID_U_SHIELD", "STR_ID_CERTIFICATE", "STR_ID_ABOUT", "STR_ID_CLIST_OWNER",
    "STR_ID_CLIST_ISSUE", "STR_ID_CLIST_STARTTIME", "STR_ID_CLIST_ENDTIME", "TABLE_UKEY",
    "TABLE_CERT", "TABLE_ABOUT", "CertSubject", "CertIssuer", "CertStartTime", "CertEndTime", "OK",
    "Cancel",
    // PIN operations and outcomes
    "STR_ID_VERIFYPIN", "STR_ID_SETPIN", "STR_ID_CHANGEPIN", "STR_ID_SUCCESS", "STR_ID_FAIL",
    "STR_ID_CANCEL", "PAD_USE_TYPE_CHECKPIN", "PinRemainTimes", "PinBlocked",
    "InitPin_Windows_Prompt",
    // certificates, clearing, label, key information
    "STD_ID_CLISR_CERTID", "STR_ID_C_DELCERT", "STR_ID_C_DELCERT_WARNING_1",
    "STR_ID_C_DELCERT_WARNING_2", "STR_ID_C_DEL_CORKEY", "STR_ID_CHANGELABEL",
    "ChangeLabel_Windows_Caption", "ChangeLabel_Windows_New_Label", "ChangeLabel_Windows_OK",
    "ChangeLabel_Windows_Cancel", "U_Windows_Caption", "U_Windows_Key_Info", "U_Windows_Key_Label",
    "U_Windows_Serial_Number", "U_Windows_Capacity", "U_Windows_Pin_Retry_Count", "U_Windows_OK",
    // quick login, system check, repair
    "Dlg_Quick_Login_Title", "Dlg_Quick_login_Ok", "Dlg_Quick_login_Cancel",
    "Dlg_Quick_login_State", "Dlg_Quick_Login_Tip", "Dlg_Quick_login_Open", "Dlg_Quick_login_Close",
    "STR_ID_SYS_DETECT", "STR_CHECK_LIST_COLUMN1", "STR_CHECK_LIST_COLUMN2", "STR_CHECK_LIST_ITEM1",
    "STR_CHECK_LIST_ITEM2", "STR_CHECK_LIST_ITEM3", "STR_CHECK_LIST_ITEM4", "STR_CHECK_LIST_ITEM5",
    "STR_CHECK_LIST_ITEM6", "Dlg_SysCheck_value1", "Dlg_SysCheck_value3", "Dlg_SysCheck_value5",
    "Dlg_SysCheck_Success", "STR_ID_REPAIE_COMM"};

// The key has its own row with a text in lang, and the framework answers with that text.
bool HasText(const QString& key, const QString& lang) {
    const auto languages = XOVLanguages();
    for (const XOVTextEntry& entry : XOVTextTable()) {
        if (key != QLatin1String(entry.key)) {
            continue;
        }
        // The texts of a row run parallel to XOVLanguages(): the index at which the id matches is
        // also the index of the text.
        for (std::size_t i = 0; i < languages.size(); ++i) {
            if (lang == QLatin1String(languages[i].id)) {
                const QString text = QString::fromUtf8(entry.texts[i]);
                // A text of nothing but white space counts as missing. The comparison with the
                // table matters because a lookup that fails hands back the key, which is not blank
                // either.
                return !text.trimmed().isEmpty() &&
                       XOVLocalized::localizedStringForKey(key, lang) == text;
            }
        }
    }
    // Reached when no row has the key or when `lang` is not among the table's languages.
    return false;
}

// Keys written as literals where the code fetches or hands on a text.
std::set<std::string> KeysUsedInCode() {
    // The optional middle group steps over one wrapper call, so both localizedStringForKey("OK")
    // and localizedStringForKey(QStringLiteral("OK"), lang) capture OK. A key passed in a variable
    // has no literal to match and is not collected; wrapping its literal in XOV_KEY(...) where it
    // is written brings it into the scan.
    static const std::regex use(
        R"re((?:localizedStringForKey|XOV_KEY)\s*\(\s*(?:[\w:]+\s*\(\s*)?u?"([^"]*)")re");
    std::set<std::string> keys;
    for (const char* dir : {"app", "token", "cert", "ui", "sim/pinpad"}) {
        const std::filesystem::path root = std::filesystem::path(UKEY_SOURCE_DIR) / dir;
        // A folder that does not exist is passed over without an error, so a wrong UKEY_SOURCE_DIR
        // shows up as an empty set.
        if (!std::filesystem::exists(root)) {
            continue;
        }
        for (const auto& file : std::filesystem::recursive_directory_iterator(root)) {
            const auto ext = file.path().extension();
            if (ext != ".cpp" && ext != ".h") {
                continue;
            }
            // Reads the file whole instead of line by line, because the white space in the pattern
            // may include the line break of a wrapped call.
            std::ifstream in(file.path());
            std::stringstream content;
            content << in.rdbuf();
            // The match iterators point into this string, so it needs a name and must live through
            // the loop.
            const std::string text = content.str();
            for (auto it = std::sregex_iterator(text.begin(), text.end(), use);
                 it != std::sregex_iterator(); ++it) {
                keys.insert((*it)[1].str());
            }
        }
    }
    return keys;
}

TEST(XOVLocalizedTest, EveryKeyTheToolNamesHasTextsInBothLanguages) {
    for (const char* key : kRequiredKeys) {
        EXPECT_TRUE(HasText(QLatin1String(key), kChinese)) << key;
        EXPECT_TRUE(HasText(QLatin1String(key), kEnglish)) << key;
    }
}

TEST(XOVLocalizedTest, EveryKeyUsedInTheCodeHasTextsInBothLanguages) {
    const std::set<std::string> used = KeysUsedInCode();
    // Needs one key known to be in the code. Without this check an empty set would skip the loop
    // below and the test would pass having compared nothing.
    ASSERT_TRUE(used.count("PAD_PIN")) << "the scan found nothing";
    for (const std::string& key : used) {
        EXPECT_TRUE(HasText(QString::fromStdString(key), kChinese)) << key;
        EXPECT_TRUE(HasText(QString::fromStdString(key), kEnglish)) << key;
    }
}

// Formats are filled with QString::arg: both languages take the same %N and no table text
// carries a printf conversion.
TEST(XOVLocalizedTest, TablesAreCompleteWithMatchingPlaceholders) {
    static const QRegularExpression argument(QStringLiteral("%\\d"));
    static const QRegularExpression printf(QStringLiteral("%(?!\\d)"));
    QSet<QString> seen;
    for (const XOVTextEntry& entry : XOVTextTable()) {
        const QString key = QLatin1String(entry.key);
        EXPECT_FALSE(seen.contains(key)) << entry.key << " twice";
        seen.insert(key);
        std::set<QString> placeholders[2];
        for (std::size_t i = 0; i < XOVLanguages().size(); ++i) {
            const QString text = QString::fromUtf8(entry.texts[i]);
            EXPECT_FALSE(text.trimmed().isEmpty()) << entry.key << " " << XOVLanguages()[i].id;
            EXPECT_FALSE(printf.match(text).hasMatch()) << entry.key;
            for (const auto& m : argument.globalMatch(text)) {
                placeholders[i].insert(m.captured());
            }
        }
        EXPECT_EQ(placeholders[0], placeholders[1]) << entry.key;
    }
    EXPECT_EQ(
        XOVLocalized::localizedStringForKey(QStringLiteral("PinRemainTimes"), kEnglish).arg(2),
        QStringLiteral("Wrong PIN. Attempts left: 2."));
    EXPECT_EQ(XOVLocalized::localizedStringForKey(QStringLiteral("STR_ID_A_VERSION"), kChinese)
                  .arg(QStringLiteral("1.0.0")),
              QStringLiteral("版本：1.0.0"));
}

// Position ties the two lists together: the first name belongs to the first id. Since list
// comparison respects order, swapping the languages in just one list fails here.
TEST(XOVLocalizedTest, LanguagesComeAsParallelLists) {
    EXPECT_EQ(XOVLocalized::languages(QStringLiteral("LanguageId")),
              QStringList({kChinese, kEnglish}));
    EXPECT_EQ(XOVLocalized::languages(QStringLiteral("LanguageName")),
              QStringList({QStringLiteral("简体中文"), QStringLiteral("English")}));
    EXPECT_TRUE(XOVLocalized::languages(QStringLiteral("Other")).isEmpty());
    EXPECT_EQ(XOVLocalized::queryLangId(kChinese), 2052u);
    EXPECT_EQ(XOVLocalized::queryLangId(kEnglish), 1033u);
    // 0 is the answer for text that is not a number.
    EXPECT_EQ(XOVLocalized::queryLangId(QStringLiteral("zh")), 0u);
}

TEST(XOVLocalizedTest, UnknownLanguageReadsTheEnglishTexts) {
    // Covers a number without texts of its own, an empty id and an id that is not a number.
    for (const char* lang : {"1041", "", "abc"}) {
        EXPECT_EQ(XOVLocalized::localizedStringForKey(QStringLiteral("STR_ID_SETPIN"),
                                                      QLatin1String(lang)),
                  QStringLiteral("Set PIN"));
    }
    // A known language must still get its own text, which rules out a lookup that answers in
    // English whatever it is asked.
    EXPECT_EQ(XOVLocalized::localizedStringForKey(QStringLiteral("STR_ID_SETPIN"), kChinese),
              QStringLiteral("设置密码"));
}

TEST(XOVLocalizedTest, MissingKeyComesBackAsItselfAndIsTracedOnce) {
    // Capturing has to begin before the first lookup, since that is the one expected to write the
    // trace.
    testing::internal::CaptureStdout();
    // Three rounds in two languages make six lookups of one key, yet a single trace is expected:
    // neither repetition nor a change of language may add another.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(XOVLocalized::localizedStringForKey(QStringLiteral("NO_SUCH_KEY_1"), kEnglish),
                  QStringLiteral("NO_SUCH_KEY_1"));
        EXPECT_EQ(XOVLocalized::localizedStringForKey(QStringLiteral("NO_SUCH_KEY_1"), kChinese),
                  QStringLiteral("NO_SUCH_KEY_1"));
    }
    const std::string trace = testing::internal::GetCapturedStdout();
    std::size_t lines = 0;
    // Counts occurrences of the key rather than line breaks, so a trace that named the key twice
    // would count as two.
    for (std::size_t at = trace.find("NO_SUCH_KEY_1"); at != std::string::npos;
         at = trace.find("NO_SUCH_KEY_1", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << trace;
}

// Each probe run is a separate start of the program on the same user settings.
class LanguageStoreTest : public ::testing::Test {
protected:
    QString Probe(const QStringList& args, const QString& locale = QStringLiteral("C")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Sends the settings into the test's temporary folder, so the user's own stored language
        // is neither read nor overwritten.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        // LC_ALL takes precedence over LANG; setting both keeps the locale of the calling shell
        // out of the result.
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.insert(QStringLiteral("LANG"), locale);
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(LANGUAGE_PROBE), args);
        // These checks are non-fatal because the ASSERT macros return without a value and so
        // cannot be used in a function that returns a QString.
        EXPECT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitCode(), 0);
        // Trimming removes the line end the probe prints after the id; a "set" run prints nothing
        // and gives an empty string.
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    }

    // googletest makes a new fixture object for each test, so the runs of one test share this
    // folder and a language stored by one test does not reach the next.
    QTemporaryDir m_config;
};

TEST_F(LanguageStoreTest, StoredLanguageSurvivesARestart) {
    ASSERT_TRUE(m_config.isValid());
    // Each id is read back under an English and a Chinese locale, so at least one of them
    // disagrees with it and the stored value has to win. "1041" has no texts in the table but must
    // come back unchanged: storing does not replace an id the table lacks.
    for (const QString& lang : {kEnglish, kChinese, QStringLiteral("1041")}) {
        EXPECT_EQ(Probe({QStringLiteral("set"), lang}), QString());
        EXPECT_EQ(Probe({QStringLiteral("get")}, QStringLiteral("en_US.UTF-8")), lang);
        EXPECT_EQ(Probe({QStringLiteral("get")}, QStringLiteral("zh_CN.UTF-8")), lang);
    }
}

TEST_F(LanguageStoreTest, WithoutStoredLanguageTheSystemLocaleDecides) {
    ASSERT_TRUE(m_config.isValid());
    // No run in this test may store a language, not even "get": if this first one saved its 2052,
    // the en_US run below would read that back instead of following its locale. Both Chinese
    // locales lead to the one Chinese text set, and the remaining ones, "C" included, to English.
    EXPECT_EQ(Probe({QStringLiteral("get")}, QStringLiteral("zh_CN.UTF-8")), kChinese);
    EXPECT_EQ(Probe({QStringLiteral("get")}, QStringLiteral("zh_TW.UTF-8")), kChinese);
    EXPECT_EQ(Probe({QStringLiteral("get")}, QStringLiteral("en_US.UTF-8")), kEnglish);
    EXPECT_EQ(Probe({QStringLiteral("get")}, QStringLiteral("de_DE.UTF-8")), kEnglish);
    EXPECT_EQ(Probe({QStringLiteral("get")}, QStringLiteral("C")), kEnglish);
}

}  // namespace
