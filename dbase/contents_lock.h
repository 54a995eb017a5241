#pragma once

// Waiting for the lock on what a table's data file holds (File::TryLockContents):
// readers share it while they are open, a commit holds it alone while it
// writes a change into the files. Internal to the engine.

#include "dbase/file_layer.h"

namespace korvel::dbase {

// Tries the lock until it is had or 10 seconds have passed; false then.
bool WaitForContentsLock(File& dataFile, bool exclusive);

}  // namespace korvel::dbase
