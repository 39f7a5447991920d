/* What the suite's recording bus services share: owning a well-known name on the session bus
 * (the sandbox's private one), serving one object there, and saying "ready" on standard output
 * once the name is theirs. */
#pragma once

#include <gio/gio.h>

/* Serves every interface of `introspection` at `path` under the name `name` with `vtable`
 * until the process ends. Exits with status 1 when the XML does not parse, the object cannot be
 * registered or the name is lost (another owner, or no bus). */
int run_bus_service(const char* name, const char* path, const char* introspection,
                    const GDBusInterfaceVTable* vtable);
