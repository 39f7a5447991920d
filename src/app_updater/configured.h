// Whether updates are configured: exactly when the configuration holds a non-blank update public
// key and at least one endpoint. Worked out anew at every use.
#pragma once

#include "context/app_configuration.h"
#include "shell/app.h"

namespace vostrel::app_updater {

// Serialises the whole configuration and reads "/plugins/updater/pubkey" (a string, trimmed of
// White_Space; anything else counts as empty) and "/plugins/updater/endpoints" (an array with
// at least one element, whatever the elements). False when the configuration cannot be
// serialised. Takes no lock.
bool updater_enabled(const context::AppConfiguration& configuration);
bool updater_enabled(const shell::AppHandle& app);

}  // namespace vostrel::app_updater
