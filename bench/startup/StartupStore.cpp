// Makes a key store for the start-up pairs and the storms, with English as the tool's
// language, and prints its folder (UKEYSIM_HOME for the runs). Usage:
//   startup_store KEYS CERTS PLUGGED   keys key0 ... with CERTS certificates each; the first
//                                      PLUGGED are plugged, in order (key0 in slot 1)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract/XOVLocalized.h"
#include "tests/sim_support/TempStore.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: startup_store KEYS CERTS PLUGGED\n");
        return 2;
    }
    const int keys = std::atoi(argv[1]);
    const int certificates = std::atoi(argv[2]);
    const int plugged = std::atoi(argv[3]);
    // Kept: the folder outlives this process.
    auto* store = new ukeysim::testing::TempStore;
    for (int key = 0; key < keys; ++key) {
        const std::string name = "key" + std::to_string(key);
        store->createKey(name, key < plugged);
        for (int cert = 0; cert < certificates; ++cert) {
            store->addRsaContainer(name, "cert-" + std::to_string(cert), 1, true);
        }
    }
    XOVLocalized::SetValue(QStringLiteral("1033"), QStringLiteral("langId"), true);
    std::printf("%s\n", store->path().c_str());
    return 0;
}
