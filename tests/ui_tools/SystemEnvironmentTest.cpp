/*
 * Feeds desktop entry texts from memory to the parser and checks the name and command it extracts,
 * then asks the running system for its name.
 */
#include "ui/tools/SystemEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

SystemEnvironment::DesktopEntry read(const char* text) {
    QBuffer file;
    // Set before opening, since QBuffer ignores new data while it is open.
    file.setData(text);
    file.open(QIODevice::ReadOnly);
    return SystemEnvironment::readDesktopEntry(file);
}

TEST(SystemEnvironment, DesktopEntryNameAndExecComeFromTheMainGroupUntranslated) {
    const SystemEnvironment::DesktopEntry entry = read(
        "# a comment\n"
        "[Desktop Entry]\n"
        "Name[zh_CN]=火狐\n"
        "Name=Firefox ESR\n"
        "Exec=/usr/lib/firefox-esr/firefox-esr %u\n"
        "[Desktop Action new-window]\n"
        "Name=New Window\n"
        "Exec=/usr/lib/firefox-esr/firefox-esr --new-window %u\n");
    // The translated name stands before the plain one and the action group's after it, so taking
    // either the first or the last match would fail.
    EXPECT_EQ(entry.name, QStringLiteral("Firefox ESR"));
    EXPECT_EQ(entry.exec, QStringLiteral("/usr/lib/firefox-esr/firefox-esr %u"));
}

TEST(SystemEnvironment, FileWithoutMainGroupGivesNothing) {
    const SystemEnvironment::DesktopEntry entry = read("[Other]\nName=x\nExec=y\n");
    EXPECT_TRUE(entry.name.isEmpty());
    EXPECT_TRUE(entry.exec.isEmpty());
}

TEST(SystemEnvironment, OperatingSystemHasAName) {
    EXPECT_FALSE(SystemEnvironment::GetSystemsVersion().isEmpty());
}

}  // namespace
