#include "picker/pick_files.h"

// Placeholder until the picker lands: every pick is cancelled.
std::string PickFiles(int, bool) { return ""; }
