#pragma once

// What korvel-batch takes from the system it runs on, the one part of the
// tool that differs by system.

#include <filesystem>

namespace korvel::batch {

// The folder of the running executable: the program folder when no --folder
// is given; the current folder when the system does not say.
std::filesystem::path ExecutableFolder();

// The decimal separator of the user's settings, "." when they give none
// that is one plain character. The number rules themselves never read them.
char SystemDecimalSeparator();

}  // namespace korvel::batch
