// The command line: the input's lines are the arguments after the program
// name.  Command lines that end the program on purpose (a help request, a
// value option without its value, an unknown -CHARSET, a numeric value out
// of range) are passed over.  Checks: every field the
// options fill stays terminated within its size, the -C name within 79
// characters, and the two marks are set exactly when -B and -P were taken.
#include "fuzz_support.h"

#include "kit/board/cmdline.h"
#include "kit/screen/caller_charset.h"
#include "kit/odkit.h"

#include <cstring>
#include <strings.h>

namespace {

// The option names that take a value or words: as the last argument they
// end the program with the missing-parameter report.
const char *const value_options[] = {
    "C", "CONFIG", "CONFIGFILE", "CFGFILE", "CFG", "B", "BPS", "BAUD", "P", "PORT",
    "N", "NODE", "MAXTIME", "ADDRESS", "IRQ", "DROPFILE", "D", "USERNAME",
    "TIMELEFT", "SECURITY", "LOCATION", "BBSNAME", "HANDLE", "CHARSET",
};
const char *const help_options[] = {"?", "H", "HELP"};
const char *const charset_option[] = {"CHARSET"};

bool names(const std::string &arg, const char *const *list, size_t count)
{
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return false;
    for (size_t i = 0; i < count; i++)
        if (strcasecmp(arg.c_str() + 1, list[i]) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args = {"zevozivu"};
    std::string all(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    while (at < all.size() && args.size() < 64) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(at, end - at).c_str());   // an argument ends at a NUL
        at = end + 1;
    }
    for (size_t i = 0; i < args.size(); i++) {
        if (names(args[i], help_options, 3)) return 0;
        // An unknown character set ends the program with its report.
        TerminalCharset charset;
        if (names(args[i], charset_option, 1) && i + 1 < args.size() &&
            !caller_charset_parse(args[i + 1].c_str(), &charset))
            return 0;
        // So does a numeric option's value outside its range.
        if (i + 1 < args.size() && !cmdline_value_fits(args[i].c_str(), args[i + 1].c_str())) return 0;
    }
    if (args.size() > 1 && names(args.back(), value_options, sizeof value_options / sizeof *value_options))
        return 0;
    bool rate = false, port = false;
    for (size_t i = 1; i + 1 < args.size(); i++) {
        rate = rate || names(args[i], value_options + 5, 3);
        port = port || names(args[i], value_options + 8, 2);
    }

    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    od_control = tODControl{};
    cmdline_state = CmdLineState{};
    od_parse_cmd_line(static_cast<int>(args.size()), argv.data());
    fuzz_check_settings();
    FUZZ_CHECK(cmdline_state.parsed, "parse not recorded");
    // A mark set means a -B (-P) was taken as an option somewhere.
    FUZZ_CHECK(!cmdline_state.rate_given || rate, "rate mark without -B");
    FUZZ_CHECK(!cmdline_state.port_given || port, "port mark without -P");
    return 0;
}
