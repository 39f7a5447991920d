// Whether updates are configured: exactly when the configuration holds a non-blank update public
// key and at least one endpoint. Worked out anew at every use.
#pragma once

#include "context/app_configuration.h"
#include "shell/app.h"

namespace vostrel::app_updater {

// What "/plugins/updater/pubkey" and "/plugins/updater/endpoints" name in the configuration's
// JSON form: the key must be a string that is not blank once trimmed of White_Space (anything
// else counts as empty), the endpoints an array with at least one element, whatever the
// elements. False, as for a configuration without a JSON form, when one of its paths is not
// UTF-8. Read from the records themselves, without building that JSON form, since every status
// event asks; the paths are walked only once the key and the endpoints are there. Takes no lock.
bool updater_enabled(const context::AppConfiguration& configuration);
bool updater_enabled(const shell::AppHandle& app);

}  // namespace vostrel::app_updater
