# The command of a JavaScript test in a tree configured without node: it fails, naming the cure.
message(FATAL_ERROR "node was not found when this tree was configured; scripts/bootstrap installs "
                    "it (Debian package nodejs), then configure the tree again")
