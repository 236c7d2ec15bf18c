#pragma once

#include "app/AppAlerts.h"

// The update check of "Check for Updates…". The program is updated by the
// system's package manager, so checking says so; this is where a real
// update feed would plug in. Made on the first check and kept for the run.
class Updater {
public:
    explicit Updater(AppAlerts::Ask ask);
    // Shows the outcome of a check (application-modal).
    void check();

private:
    AppAlerts::Ask m_ask;
};
