/*
 * Runs a private pcscd, its virtual reader and a simulated card for tests, and queries them with
 * pkcs11-tool. startService writes a reader configuration for a newly chosen port pair and starts
 * pcscd on it; insert then starts the card on the first of those ports, so the service has to come
 * first. Starting the service and inserting or pulling the card count as done only once the effect
 * shows, polled through waitFor: the socket file for pcscd, the slot list for the card. The
 * processes keep their files in one temporary folder.
 */
#include "VirtualCard.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(50);
constexpr int kWaitSteps = 200;  // ten seconds

// Whether the TCP port on the loopback address is free to listen on now.
bool portFree(int port) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The address stays zero, which is INADDR_ANY, so a port in use on a single interface counts
    // as taken too.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound =
        probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) {
        close(probe);
    }
    return bound;
}

// vpcd listens on two ports, one per reader it offers: a free port and the next one, below
// the range the system hands out to outgoing connections.
int freePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The remainder runs from 0 to 11999, so the pair lies between 20000/20001 and
        // 31999/32000. The 0 returned after 50 vain attempts makes startService fail.
        const int port = 20000 + static_cast<int>(std::rand() % 12000);
        if (portFree(port) && portFree(port + 1)) {
            return port;
        }
    }
    return 0;
}

template <typename Condition>
bool waitFor(Condition condition) {
    // The pauses alone add up to 200 times 50 ms; the condition's own running time comes on top,
    // which counts when it starts pkcs11-tool at every step.
    for (int step = 0; step < kWaitSteps; ++step) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
    return false;
}

}  // namespace

VirtualCard& VirtualCard::shared() {
    static VirtualCard card;
    return card;
}

VirtualCard::VirtualCard() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ukey-card-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        m_folder = pattern;
    }
    // Seeded with the process ID so that test programs running side by side try different ports.
    std::srand(static_cast<unsigned>(getpid()));
    std::filesystem::create_directories(path("run/pcscd"));
    std::filesystem::create_directories(path("readers"));
    std::filesystem::create_directories(path("no-readers"));
    setenv("PCSCLITE_CSOCK_NAME", path("run/pcscd/pcscd.comm").c_str(), 1);
}

VirtualCard::~VirtualCard() {
    // pcscd keeps its socket in the folder, so it is stopped before the folder goes.
    stopService();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

bool VirtualCard::startService(bool withReader) {
    stopService();
    m_port = freePortPair();
    std::ofstream(path("readers/vpcd")) << "FRIENDLYNAME \"Virtual PCD\"\n"
                                        << "DEVICENAME /dev/null:" << m_port << "\n"
                                        << "LIBPATH " VPCD_DRIVER_PATH "\n";
    // The folder stands for /run in pcscd's namespace; the script's paths are arguments.
    // pcscd ends with the test program, should that end without its fixture (a crash).
    const std::string script =
        "mount --bind \"$0\" /run && exec setpriv --pdeathsig TERM "
        "pcscd --foreground -c \"$1\"";
    // With sh -c the first argument after the script is $0, the folder to mount, and the next is
    // $1, the reader configuration. unshare, sh and setpriv each exec their successor, so the
    // process started here becomes pcscd itself. Private propagation keeps the mount over /run out
    // of the host's view.
    const bool started =
        m_port != 0 && m_service.start({"unshare", "--mount", "--propagation", "private", "sh",
                                        "-c", script, path("run").string(),
                                        path(withReader ? "readers" : "no-readers").string()},
                                       path("pcscd.log").string());
    return started &&
           waitFor([this] { return std::filesystem::exists(path("run/pcscd/pcscd.comm")); });
}

void VirtualCard::stopService() {
    m_card.stop();
    m_service.stop();
    std::error_code ignored;
    // A socket file left behind would satisfy startService's wait before the new pcscd has made
    // its own.
    std::filesystem::remove(path("run/pcscd/pcscd.comm"), ignored);
    std::filesystem::remove(path("run/pcscd/pcscd.pid"), ignored);
}

bool VirtualCard::startCard() {
    return m_card.start(
               {PYTHON3_PATH, OPENPGP_CARD_SCRIPT, "--port", std::to_string(m_port), "--state",
                path("card.json").string(), "--user-pin", kUserPin, "--admin-pin", kAdminPin},
               path("card.log").string()) &&
           waitForToken(true);
}

bool VirtualCard::insert() {
    // The card in the reader leaves first, as pcscd sees it, so that every client notices
    // the change.
    if (m_card.running() && !pull()) {
        return false;
    }
    std::error_code error;
    // The copy is made only once personalisation has succeeded, so after a failed one the next
    // insert starts over without a card.json.
    if (!std::filesystem::exists(path("personalised.json"))) {
        // The card as personalisation leaves it is the one every later insert starts from.
        std::filesystem::remove(path("card.json"), error);
        return startCard() &&
               ToolRun::run(
                   {"sh", PERSONALISE_SCRIPT, m_folder.string(), OPENSC_MODULE_PATH, kAdminPin})
                       .status == 0 &&
               std::filesystem::copy_file(path("card.json"), path("personalised.json"), error);
    }
    std::filesystem::copy_file(path("personalised.json"), path("card.json"),
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error && startCard();
}

bool VirtualCard::pull() {
    m_card.stop();
    return waitForToken(false);
}

bool VirtualCard::waitForToken(bool present) const {
    return waitFor([present] {
        const ToolRun slots = client({"--list-token-slots"});
        return (slots.output.find("token label") != std::string::npos) == present;
    });
}

ToolRun VirtualCard::client(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"pkcs11-tool", "--module", OPENSC_MODULE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ToolRun::run(argv);
}

std::string VirtualCard::clientObjects(const std::string& pin) {
    const ToolRun listed = client({"--login", "--pin", pin, "--list-objects"});
    return listed.status == 0 ? listed.output : std::string();
}

bool VirtualCard::clientLogsIn(const std::string& pin) {
    return client({"--login", "--pin", pin, "--list-objects"}).status == 0;
}

std::string VirtualCard::clientTokenFlags() {
    const std::string slots = client({"--list-token-slots"}).output;
    const std::size_t start = slots.find("token flags");
    // Without a newline after the flags, find gives npos and substr cuts the huge count to the
    // rest of the text.
    return start == std::string::npos ? std::string()
                                      : slots.substr(start, slots.find('\n', start) - start);
}
