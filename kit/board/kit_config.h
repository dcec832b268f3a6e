// The kit's configuration over the start of the call: the moments at which
// what the keywords left (kit_settings) takes effect, before the
// configuration file, after it, after the door information file, and the
// settings the start of the call asks for later.
#pragma once

#include <cstdint>

// Called before the configuration file is read: fills the keyword tables,
// notes today's weekday for the paging hours, remembers the command line's
// forced rate and port.
void kit_config_begin(void);
// Called when the configuration file has been read: closes the custom door
// information file and, when one was opened, makes 0 minutes into 60 and a
// port of -1 into a local call.
void kit_config_end(void);
// True while a custom door information file opened by CustomFileName is in
// force (its values stand; no standard drop file is searched).
bool kit_config_custom_file(void);
// Settles od_control.od_node: TASK, else the Node keyword, else -N, else 1.
void kit_config_settle_node(void);
// Start-up defaults (paging hours, inactivity, colours still 0, buffers).
void kit_config_defaults(void);
// Forced rate and port (LockedBPS/SerialPort, else -B/-P) for a remote call.
void kit_config_apply_line_overrides(void);
// Held-back settings: paging hours, InactivityTimeout, SysopName, SystemName,
// PageDuration, and last the change to DoorDir.  False when DoorDir names
// a directory that could not be entered (the process stays where it is).
bool kit_config_apply_held_back(void);
// The SysopName keyword's value, or null when none was given.
const char *kit_config_sysop_name(void);
// The SystemName keyword's value, or null when none was given.
const char *kit_config_system_name(void);
// The personality chosen by the Personality keyword (upper-cased name):
// "STANDARD", "REMOTEACCESS", "WILDCAT" or "PCBOARD".
const char *kit_config_personality(void);
// True when the terminal on standard input is the sysop's own, as the
// SysopConsole keyword or the -SYSOPCONSOLE option says (the call then
// takes the sysop's keys there).
bool kit_config_sysop_console(void);
// False when the NoCarrierDetect keyword says the serial line has no
// carrier signal to watch.
bool kit_config_carrier_detect(void);
// The 16550 FIFO control value for the configured trigger level, 0 when the
// FIFO is switched off.
uint8_t kit_config_fifo_control(void);
