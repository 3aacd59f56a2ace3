// Stands for one run of the tool: "set ID" stores the language, "get" prints the current one.
#include <cstdio>
#include <cstring>

#include "contract/XOVLocalized.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "set") == 0) {
        XOVLocalized::SetValue(QString::fromLocal8Bit(argv[2]), QStringLiteral("langId"), true);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "get") == 0) {
        std::puts(XOVLocalized::GetLanguage(QStringLiteral("langId")).toUtf8().constData());
        return 0;
    }
    return 64;
}
