// The environment that gives a door's pty line the modem lines of a serial
// port (tests/support/preload/fake_modem.cpp, preloaded into the door):
// DCD up or down, DSR and CTS up, and each change of DTR noted in a file.
#pragma once

#include <string>
#include <vector>

// Entries for DoorRun::start: the preloaded library, the carrier, the file
// the DTR changes go to, and the device when it is not the one DOOR_SERIAL
// names.  A door built with AddressSanitizer is told to take the preloaded
// library before its runtime.
std::vector<std::string> fake_modem_env(bool carrier, const std::string &dtr_log,
                                        const std::string &device = "");
