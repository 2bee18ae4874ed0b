// The launcher's GUI part, carried inside the launcher itself: the bytes of
// libvantor-launcher-alert.so as built, in a section of the executable file
// that is not loaded (platform/embedded_module.h). The start of a launcher
// that hands over to its runtime is therefore exactly what it was without
// it; the bytes are read from the executable's file only when the alert has
// to be shown (MissingRuntimeAlert.cpp).
#include "MissingRuntimeAlert.h"

#ifndef VANTOR_LAUNCHER_ALERT_MODULE
#error "VANTOR_LAUNCHER_ALERT_MODULE must name the built alert module"
#endif

asm(".section .vantor_launcher_alert,\"\",@progbits\n"
    ".incbin \"" VANTOR_LAUNCHER_ALERT_MODULE "\"\n"
    ".previous\n");
