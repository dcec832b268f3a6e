// The notices' settings (notice_settings.h).
#include "notice/notice_settings.h"

char JamName[JAM_NAME_SIZE];
char Origin[ORIGIN_SIZE];
char Address[ADDRESS_SIZE];
