/*
 * Runs the privileged script runner and the repair tool against a fake launcher, a shell script
 * that saves its arguments and exits with a given status. The tests check how that status becomes
 * an outcome and which arguments arrive. The last test runs the real repair script directly,
 * without a launcher.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QProcess>
#include <utility>

#include "FakeLauncher.h"
#include "ui/tools/PrivilegedScript.h"
#include "ui/tools/RepairTool.h"

using Outcome = PrivilegedScript::Outcome;

TEST(PrivilegedScriptTest, LauncherStatusDecidesTheOutcome) {
    struct Case {
        int exitStatus;
        Outcome outcome;
    };
    const Case cases[] = {
        {0, Outcome::Success},
        {126, Outcome::Cancelled},  // dismissed or not authorised
        {127, Outcome::Failed},     // no authentication agent, or an error
        {1, Outcome::Failed},
    };
    for (const Case& c : cases) {
        // A new launcher per case has its own temporary folder, so no arguments carry over.
        FakeLauncher launcher(c.exitStatus);
        const PrivilegedScript::Result result =
            PrivilegedScript(launcher.path()).Run(QStringLiteral("/x.sh"));
        EXPECT_EQ(result.outcome, c.outcome) << c.exitStatus;
        EXPECT_EQ(result.status, c.exitStatus);
    }
}

TEST(PrivilegedScriptTest, ScriptPathStaysOneArgumentWhateverItHolds) {
    // Holds a blank, a semicolon, a command substitution and both quotes; if a shell parsed the
    // path again, it would no longer arrive as one unchanged argument.
    const QString hostile = QStringLiteral("/tmp/a b;$(touch /tmp/pwned)'\".sh");
    // From the build tree the shell runs the script; installed, the script is the program.
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("/bin/sh"), {QStringLiteral("/bin/sh"), hostile}},
        {QString(), {hostile}},
    };
    // With an interpreter the launcher gets two arguments, the shell and the path; with an empty
    // one it gets the path alone.
    for (const auto& [interpreter, arguments] : cases) {
        FakeLauncher launcher(0);
        PrivilegedScript(launcher.path(), interpreter).Run(hostile);
        EXPECT_EQ(launcher.arguments(), arguments) << interpreter.toStdString();
    }
}

TEST(PrivilegedScriptTest, MissingLauncherFails) {
    const PrivilegedScript script(QStringLiteral("/nonexistent/launcher"));
    EXPECT_FALSE(script.IsLauncherAvailable());
    const PrivilegedScript::Result result = script.Run(QStringLiteral("/x.sh"));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    // No process ran, so there is no exit status; -1 lies outside the 0 to 255 a script can
    // return.
    EXPECT_EQ(result.status, -1);
}

TEST(RepairToolTest, OnlyACancelledPasswordRequestClosesTheWindow) {
    struct Case {
        int exitStatus;
        bool closes;
    };
    for (const Case& c : {Case{0, false}, Case{126, true}, Case{1, false}, Case{127, false}}) {
        FakeLauncher launcher(c.exitStatus);
        QMainWindow window;
        // Shown first, because a window that was never visible would look closed in each case.
        window.show();
        testing::internal::CaptureStdout();
        RepairTool(launcher.path()).btnRepair(&window);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(window.isVisible(), !c.closes) << c.exitStatus;
        // rfind with position 0 can match just at the start, so this tests for a prefix.
        EXPECT_EQ(out.rfind("uninstall tool <sh = ", 0), 0u) << out;
        // Fatal, because at(1) below needs two entries.
        ASSERT_EQ(launcher.arguments().size(), 2);
        EXPECT_TRUE(
            launcher.arguments().at(1).endsWith(QStringLiteral("/share/ukeytool/script.sh")));
    }
}

// The second run meets whatever the first one left behind and must still exit with 0.
TEST(RepairScriptTest, RunsCleanlyAndAgain) {
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(
            QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral(REPAIR_SCRIPT_PATH)}), 0);
    }
}
