// The fake modem's environment; see fake_modem_env.h.
#include "tests/support/fake_modem_env.h"

#include <cstdlib>

std::vector<std::string> fake_modem_env(bool carrier, const std::string &dtr_log, const std::string &device)
{
    const char *asan = getenv("ASAN_OPTIONS");
    // Options already set are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0".
    std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + FAKE_MODEM_LIB,
        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0",
        std::string("FAKE_MODEM_DCD=") + (carrier ? "1" : "0"),
        "FAKE_MODEM_LOG=" + dtr_log,
    };
    // An empty entry would still count as set and match no device; without one, the library falls
    // back to DOOR_SERIAL.
    if (!device.empty()) env.push_back("FAKE_MODEM_DEVICE=" + device);
    return env;
}
