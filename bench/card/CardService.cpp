// The virtual smart card of the card tests (pcscd, vsmartcard's reader, an OpenPGP card read
// by OpenSC) for the start-up bench: starts the service with the card inserted, prints the
// socket clients reach it through (PCSCLITE_CSOCK_NAME) and keeps both until its standard
// input closes. Usage: card_service
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "VirtualCard.h"

int main() {
    VirtualCard& card = VirtualCard::shared();
    if (!card.startService() || !card.insert()) {
        std::fprintf(stderr, "card_service: the card did not come up\n");
        return 1;
    }
    std::printf("%s\n", std::getenv("PCSCLITE_CSOCK_NAME"));
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    card.pull();
    card.stopService();
    return 0;
}
